#!/usr/bin/env bash
# Builds ORVELA with its tests (Debug, in build-tests/) and runs them with
# ctest, headless. Exits with ctest's status.
#
#   ./test.sh              the suite
#   ./test.sh --sanitize   the same suite built in build-sanitize/ under
#                          AddressSanitizer and UndefinedBehaviorSanitizer;
#                          any report fails the test that caused it
# Further arguments go to ctest (for example -L reliability).
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
cd "$root"
# shellcheck source=scripts/install-deps.sh
source "$root/scripts/install-deps.sh"

sanitize=0
if [[ ${1:-} == --sanitize ]]; then
    sanitize=1
    shift
fi

# Headless throughout: the build itself runs the test programs to list their
# tests, and the widget tests create a QApplication.
export QT_QPA_PLATFORM=offscreen

orvela_install_deps
if ((sanitize)); then
    build=build-sanitize
    flags="-fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer"
    # A report stops the program with a failure status; leaks count too.
    export ASAN_OPTIONS=detect_leaks=1:abort_on_error=0:strict_string_checks=1:detect_stack_use_after_return=1
    export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
    orvela_configure "$build" Debug -DORVELA_BUILD_TESTS=ON -DORVELA_BUILD_BENCH=OFF \
        -DCMAKE_CXX_FLAGS="$flags" -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=address,undefined"
else
    build=build-tests
    orvela_configure "$build" Debug -DORVELA_BUILD_TESTS=ON
fi
cmake --build "$build" -j"$(nproc)"

# A throwaway PostgreSQL server for the tests labelled postgresql, stopped
# when this script ends; a server that cannot start fails the run.
# shellcheck source=scripts/postgres-test-server.sh
source "$root/scripts/postgres-test-server.sh"
if ! orvela_postgres_start; then
    echo "test.sh: the test PostgreSQL server did not start" >&2
    exit 1
fi

status=0
# A test with no limit of its own that waits on a box fails after 5 minutes
# instead of holding the run.
ctest --test-dir "$build" --output-on-failure -j"$(nproc)" --timeout 300 "$@" || status=$?
exit "$status"
