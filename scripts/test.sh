#!/usr/bin/env bash
# Sets up and builds (see setup.sh), then runs every test through CTest; under Xvfb without a
# display.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
"$root/scripts/setup.sh"
run_tests=(ctest --test-dir "$root/build" --output-on-failure)
if [ -n "${DISPLAY:-}" ]; then
    exec "${run_tests[@]}"
fi
exec xvfb-run -a -s "-screen 0 1920x1080x24" "${run_tests[@]}"
