#!/usr/bin/env bash
# Installs what is missing (Debian packages, pinned npm packages) and builds into build/.
# The build also makes the sample data in build/data when it is absent.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)

node=()
command -v npm >/dev/null 2>&1 || node=(nodejs npm)
"$root/scripts/install_packages.sh" "$root/deps/debian-packages.txt" "${node[@]}"

# npm ci starts from scratch, so it runs only when the lock file changed since the last install.
stamp="$root/deps/node_modules/.velmora-lock"
if ! cmp -s "$root/deps/package-lock.json" "$stamp" 2>/dev/null; then
    (cd "$root/deps" && npm ci --ignore-scripts --no-audit --no-fund)
    cp "$root/deps/package-lock.json" "$stamp"
fi

cmake -S "$root" -B "$root/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build "$root/build" -j"$(nproc)"
