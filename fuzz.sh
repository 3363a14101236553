#!/usr/bin/env bash
# Builds the libFuzzer targets of fuzz/ with clang (in build-fuzz/) and runs
# each for a bounded time, starting from the seed corpus kept in fuzz/corpus/.
#
#   ./fuzz.sh [-t SECONDS] [-k] [TARGET...]
#
#   -t SECONDS  time per target (default 60, or $ORVELA_FUZZ_SECONDS)
#   -k          keep going after a finding (libFuzzer's fork mode), so that
#               one known fault does not hide the others
#   TARGET      number, date, sql, ... (default: every fuzz/*.cpp)
#
# ORVELA_FUZZ_SKIP_KNOWN=1 leaves out the known findings (number: shown texts
# next to the largest double refused, messages cut at a NUL; sql: "@", "$",
# "?" and non-ASCII names read otherwise by SQLite), so that the targets can
# look further while their fix is pending.
#
# New inputs go to build-fuzz/corpus/TARGET, findings to build-fuzz/findings/.
# Exits non-zero when a target found a crash or a broken property.
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
cd "$root"
# shellcheck source=scripts/install-deps.sh
source "$root/scripts/install-deps.sh"

seconds=${ORVELA_FUZZ_SECONDS:-60}
keep_going=0
while getopts "t:kh" opt; do
    case $opt in
    t) seconds=$OPTARG ;;
    k) keep_going=1 ;;
    *)
        sed -n "2,18p" "$0"
        exit 2
        ;;
    esac
done
shift $((OPTIND - 1))

targets=("$@")
if ((${#targets[@]} == 0)); then
    for source in fuzz/*.cpp; do
        target=$(basename "$source" .cpp)
        # The collector file's reader comes with the inventory.
        if [[ $target == collector && ! -f src/inventory/core/collector_file.h ]]; then
            echo "fuzz_collector left out: src/inventory/core/collector_file.h is not there"
            continue
        fi
        targets+=("$target")
    done
fi

orvela_install_deps
orvela_install_fuzz_deps

build=build-fuzz
generator=()
if [[ ! -f $build/CMakeCache.txt ]] && command -v ninja >/dev/null 2>&1; then
    generator=(-G Ninja)
fi
cmake -S fuzz -B "$build" "${generator[@]}" -DCMAKE_BUILD_TYPE=Debug \
    -DCMAKE_CXX_COMPILER=clang++-14 >/dev/null
cmake --build "$build" -j"$(nproc)" --target "${targets[@]/#/fuzz_}"

export QT_QPA_PLATFORM=offscreen LC_ALL=C.UTF-8
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
mkdir -p "$build/findings"
status=0
summary=()
for target in "${targets[@]}"; do
    corpus=$build/corpus/$target
    mkdir -p "$corpus"
    log=$build/findings/$target.log
    args=(-max_total_time="$seconds" -max_len=4096 -timeout=5 -rss_limit_mb=2048
        -print_final_stats=1 -artifact_prefix="$build/findings/$target-")
    if ((keep_going)); then
        args+=(-fork=1 -ignore_crashes=1 -ignore_ooms=1 -ignore_timeouts=1)
    fi
    echo "== fuzz_$target for ${seconds}s"
    rc=0
    "$build/fuzz_$target" "${args[@]}" "$corpus" "fuzz/corpus/$target" >"$log" 2>&1 || rc=$?
    if ((keep_going)); then
        # Fork mode prints "#RUNS: cov: ..." lines; the last one is the total.
        runs=$(grep -o '^#[0-9]*' "$log" | tr -d '#' | sort -n | tail -1 || true)
    else
        runs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$log" | grep -o '[0-9]*$' |
            awk '{s+=$1} END {print s+0}' || true)
    fi
    found=$(find "$build/findings" -maxdepth 1 -name "$target-*" -type f | wc -l)
    line="fuzz_$target: ${runs:-0} executions in ${seconds}s, $found finding(s), exit $rc"
    summary+=("$line")
    echo "$line (log: $log)"
    if ((rc != 0 || found > 0)); then
        status=1
        grep -m3 -E 'property failed|ERROR: |runtime error' "$log" || true
    fi
done

echo
printf '%s\n' "${summary[@]}"
exit "$status"
