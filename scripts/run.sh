#!/usr/bin/env bash
# Sets up and builds (see setup.sh), then starts the application; under Xvfb without a display.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
"$root/scripts/setup.sh"
if [ -n "${DISPLAY:-}" ]; then
    exec "$root/build/velmora"
fi
exec xvfb-run -a -s "-screen 0 1920x1080x24" "$root/build/velmora"
