#!/usr/bin/env bash
# Sets up and builds (see setup.sh), then runs every test through CTest; under Xvfb without a
# display. Then builds the unit tests in build-sanitize with the address, leak and
# undefined-behaviour sanitizers and runs them there once more.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
"$root/scripts/setup.sh"

with_display() {
    if [ -n "${DISPLAY:-}" ]; then
        "$@"
    else
        xvfb-run -a -s "-screen 0 1920x1080x24" "$@"
    fi
}

with_display ctest --test-dir "$root/build" --output-on-failure

sanitize="$root/build-sanitize"
cmake -S "$root" -B "$sanitize" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVELMORA_SANITIZE=ON
cmake --build "$sanitize" -j"$(nproc)" --target velmora_unit_tests
ctest --test-dir "$sanitize" -L unit --output-on-failure
