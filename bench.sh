#!/usr/bin/env bash
# Builds ORVELA's benchmark suite (Release, in build-bench/, without the
# tests) and runs it headless. The large database and collector file are
# generated once into bench-data/ and kept between runs; the table of figures
# is printed and also written to bench-data/latest.md.
#
# Usage: ./bench.sh [--products N] [--movements N] [--runs N] [--only GROUP,...]
#                   [--engine postgresql [--connection LIBPQ-KEYWORDS]]
# (default: 100,000 products, 1,000,000 movements, 5 runs a row; groups:
# open, movements, reports, accountant, inventory, counting, window, glance,
# datalayer, migration, server)
#
# With --engine postgresql the groups migration and server run on the server
# --connection names (one on which databases may be created); without
# --connection a throwaway server is started here on a Unix socket, writing
# to disk as a shop's server does, and stopped at the end.
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
cd "$root"
# shellcheck source=scripts/install-deps.sh
source "$root/scripts/install-deps.sh"

export QT_QPA_PLATFORM=offscreen

orvela_install_deps
orvela_configure build-bench Release -DORVELA_BUILD_TESTS=OFF -DORVELA_BUILD_BENCH=ON
cmake --build build-bench -j"$(nproc)" --target orvela_bench

mkdir -p bench-data
args=("$@")
if [[ " $* " == *" --engine postgresql "* && " $* " != *" --connection "* ]]; then
    # shellcheck source=scripts/postgres-test-server.sh
    source "$root/scripts/postgres-test-server.sh"
    ORVELA_POSTGRES_DURABLE=1 orvela_postgres_start
    args+=(--connection "$ORVELA_TEST_POSTGRES")
fi
status=0
"$root/build-bench/bench/orvela_bench" --dir "$root/bench-data" \
    --markdown "$root/bench-data/latest.md" "${args[@]}" || status=$?
exit "$status"
