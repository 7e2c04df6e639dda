#!/bin/bash
# Builds the page into $HMR_WEB_OUT. Installs the locked packages first when
# node_modules is missing or older than the lockfile.
set -euo pipefail
cd "$(dirname "$0")"
if [ ! -f node_modules/.package-lock.json ] || [ package-lock.json -nt node_modules/.package-lock.json ]; then
  npm ci --no-audit --no-fund
fi
npx vite build --logLevel warn
