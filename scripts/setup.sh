#!/usr/bin/env bash
# Installs what is missing (Debian packages, pinned npm packages) and builds into build/.
# The build also makes the sample data in build/data when it is absent.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)

as_root() { if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi; }

missing=()
while read -r package; do
    case "$package" in ''|'#'*) continue ;; esac
    dpkg -s "$package" >/dev/null 2>&1 || missing+=("$package")
done < "$root/deps/debian-packages.txt"
command -v npm >/dev/null 2>&1 || missing+=(nodejs npm)
if [ ${#missing[@]} -gt 0 ]; then
    echo "Installing Debian packages: ${missing[*]}"
    as_root apt-get update
    as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends "${missing[@]}"
fi

# npm ci starts from scratch, so it runs only when the lock file changed since the last install.
stamp="$root/deps/node_modules/.velmora-lock"
if ! cmp -s "$root/deps/package-lock.json" "$stamp" 2>/dev/null; then
    (cd "$root/deps" && npm ci --ignore-scripts --no-audit --no-fund)
    cp "$root/deps/package-lock.json" "$stamp"
fi

cmake -S "$root" -B "$root/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build "$root/build" -j"$(nproc)"
