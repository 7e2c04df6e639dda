#!/bin/bash
# Runs the end-to-end tests under a private X server and D-Bus session.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
export HMR_EXE="${HMR_EXE:-$here/../../build/halvenmoor}"
export HMR_SILENT_EXE="${HMR_SILENT_EXE:-$(dirname "$HMR_EXE")/halvenmoor_silent}"
export NO_AT_BRIDGE=1
exec xvfb-run -a -s "-screen 0 1920x1080x24" dbus-run-session -- \
  python3 -m unittest discover -s "$here" -p 'test_*.py' -v "$@"
