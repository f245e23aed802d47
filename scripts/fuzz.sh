#!/usr/bin/env bash
# Builds the libFuzzer targets with clang into build-fuzz/ and runs them, one after another.
#   scripts/fuzz.sh [TARGET] [SECONDS]
# TARGET is a source name in fuzz/ (literal_reader, coerce_list, ...) or "all" (the default);
# SECONDS is each target's run time (default 120). Each run starts from the committed seeds in
# fuzz/corpus/TARGET and grows its corpus in build-fuzz/corpus/TARGET; a crashing input is written
# to build-fuzz/artifacts/TARGET/. Extra libFuzzer flags can be passed in FUZZ_FLAGS.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
target=${1:-all}
seconds=${2:-120}
build="$root/build-fuzz"

"$root/scripts/install_packages.sh" "$root/deps/debian-packages-fuzz.txt"

cmake -S "$root" -B "$build" -DVELMORA_FUZZ=ON -DCMAKE_CXX_COMPILER=clang++ \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null

if [ "$target" = all ]; then
    targets=()
    for source in "$root"/fuzz/*.cpp; do targets+=("$(basename "$source" .cpp)"); done
else
    [ -f "$root/fuzz/$target.cpp" ] || { echo "No fuzz target $target in fuzz/" >&2; exit 2; }
    targets=("$target")
fi
cmake --build "$build" -j2 --target "${targets[@]/#/fuzz_}"

export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
for name in "${targets[@]}"; do
    corpus="$build/corpus/$name"
    artifacts="$build/artifacts/$name/"
    mkdir -p "$corpus" "$artifacts" "$root/fuzz/corpus/$name"
    echo "== $name: ${seconds}s"
    # shellcheck disable=SC2086 # FUZZ_FLAGS is a list of flags
    "$build/fuzz_$name" -max_total_time="$seconds" -max_len=4096 \
        -timeout=10 -rss_limit_mb=2048 -artifact_prefix="$artifacts" ${FUZZ_FLAGS:-} \
        "$corpus" "$root/fuzz/corpus/$name"
done
