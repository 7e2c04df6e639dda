#!/bin/bash
# Installs what is needed, builds, and starts the viewer on the given paths.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
bash "$root/scripts/install-deps.sh"
bash "$root/scripts/build.sh" >/dev/null
exec "$root/build/halvenmoor" "$@"
