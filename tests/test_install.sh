#!/usr/bin/env bash
# Installs the build into a temporary prefix, moves the installed folder elsewhere and starts the
# program from a third folder: it has to find its library and its data by its own location.
# Usage: test_install.sh CMAKE BUILD_DIR
set -euo pipefail
cmake=$1
build=$2
work=$(mktemp -d)
pid=
cleanup() {
    if [ -n "$pid" ]; then kill "$pid" 2>/dev/null || true; fi
    rm -rf "$work"
}
trap cleanup EXIT
fail() {
    echo "FAIL: $*" >&2
    exit 1
}

"$cmake" --install "$build" --prefix "$work/prefix" >/dev/null
mv "$work/prefix" "$work/moved"
app=$(cd "$work/moved" && pwd -P)

for file in bin/velmora bin/data/geo_data_slim.parquet bin/data/us_states_territories.geojson \
    bin/data/icons/F_NB.png lib/libduckdb.so share/applications/velmora.desktop \
    share/icons/hicolor/scalable/apps/velmora.svg bin/velmora-import \
    share/velmora/mitigation_knowledge_base.json share/velmora/counties-10m.json; do
    [ -f "$app/$file" ] || fail "$file is not installed"
done
[ -x "$app/bin/velmora" ] || fail "bin/velmora is not executable"

# The library is found relative to the program, never in the build tree.
runpath=$(readelf -d "$app/bin/velmora" | sed -n 's/.*(RUNPATH).*\[\(.*\)\]$/\1/p')
[ "$runpath" = '$ORIGIN/../lib' ] || fail "run path is '$runpath'"
libraries=$(ldd "$app/bin/velmora")
if grep -q "not found" <<<"$libraries"; then fail "missing: $(grep "not found" <<<"$libraries")"; fi
duckdb=$(sed -n 's/^\s*libduckdb\.so => \(.*\) (0x.*/\1/p' <<<"$libraries")
[ -n "$duckdb" ] && [ "$(realpath "$duckdb")" = "$app/lib/libduckdb.so" ] ||
    fail "libduckdb.so is not the installed one but '$duckdb'"

# The importer, run from the moved folder, writes a data folder from a small NRI table.
hazards="AVLN CFLD CWAV DRGT ERQK HAIL HWAV HRCN ISTM LNDS LTNG RFLD SWND TRND TSUN VLCN WFIR WNTW"
{
    printf 'TRACTFIPS,STATEABBRV,COUNTY,COUNTYTYPE,STCOFIPS,NRI_VER,EAL_SCORE'
    for h in $hazards; do printf ',%s_EALS' "$h"; done
    printf '\r\n'
    for t in 1 2 3; do
        printf '24001000%s00,MD,Allegany,County,24001,March 2023,12.5' "$t"
        k=0
        for h in $hazards; do k=$((k + 1)); printf ',%s' $(((t * 7 + k * k * 13) % 100)); done
        printf '\r\n'
    done
} >"$work/nri.csv"
"$app/bin/velmora-import" "$work/imported" --nri "$work/nri.csv" >"$work/import-out" ||
    fail "velmora-import failed: $(cat "$work/import-out")"
for file in geo_data_slim.parquet us_states_territories.geojson icons/F_NB.png import-report.md; do
    [ -f "$work/imported/$file" ] || fail "velmora-import wrote no $file"
done

desktop-file-validate "$app/share/applications/velmora.desktop" ||
    fail "the desktop entry does not validate"

# Started from another folder, with a temporary folder of its own, on the display of the test
# run (or none): it loads the installed data and writes both pages.
mkdir "$work/elsewhere" "$work/tmp"
cd "$work/elsewhere"
[ -n "${DISPLAY:-}" ] || export QT_QPA_PLATFORM=offscreen
TMPDIR="$work/tmp" "$app/bin/velmora" >"$work/out" 2>"$work/err" &
pid=$!
cache="$work/tmp/ostrel_cache"
for _ in $(seq 600); do
    if grep -q "Loaded slim Parquet" "$work/out" && [ -s "$cache/map_plotly.html" ] &&
        [ -s "$cache/radar.html" ]; then
        break
    fi
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.2
done
kill -0 "$pid" 2>/dev/null || fail "the program ended early: $(cat "$work/err")"
kill -TERM "$pid"
status=0
wait "$pid" || status=$?
pid=
[ "$status" -eq 143 ] || fail "the program ended with status $status on SIGTERM"

grep -q "Loaded slim Parquet" "$work/out" || fail "no load line on standard output"
[ -s "$cache/map_plotly.html" ] && [ -s "$cache/radar.html" ] || fail "the pages were not written"
first_line=$(head -n 1 "$cache/debug_twins.txt")
[ "$first_line" = "Using slim_parquet: $app/bin/data/geo_data_slim.parquet" ] ||
    fail "debug log starts with '$first_line'"
echo "installed, moved and started: $app"
