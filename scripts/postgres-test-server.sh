#!/usr/bin/env bash
# A throwaway PostgreSQL server for the tests labelled postgresql: a new
# cluster in a temporary folder, served on a Unix socket there only (no TCP
# port, so it never meets another server on the machine). Source it, then
#
#   orvela_postgres_start   starts it, exports ORVELA_TEST_POSTGRES (a libpq
#                           connection to a database the tests may use to
#                           create and drop their own) and stops it on exit
#   orvela_postgres_stop    stops it and removes the folder
#
# initdb refuses to run as root: as root the server runs as the postgres user.

orvela_postgres_start() {
    local bindir
    bindir=$(find /usr/lib/postgresql -maxdepth 2 -name bin -type d 2>/dev/null | sort -V | tail -n 1)
    if [[ -z $bindir || ! -x $bindir/initdb || ! -x $bindir/pg_ctl ]]; then
        echo "PostgreSQL server programs not found under /usr/lib/postgresql" >&2
        return 1
    fi
    ORVELA_POSTGRES_DIR=$(mktemp -d /tmp/orvela-postgres.XXXXXX)
    chmod 755 "$ORVELA_POSTGRES_DIR"
    ORVELA_POSTGRES_AS=()
    if [[ $(id -u) == 0 ]]; then
        chown postgres: "$ORVELA_POSTGRES_DIR"
        ORVELA_POSTGRES_AS=(runuser -u postgres --)
    fi
    ORVELA_POSTGRES_CTL=$bindir/pg_ctl
    trap orvela_postgres_stop EXIT
    if ! "${ORVELA_POSTGRES_AS[@]}" "$bindir/initdb" -D "$ORVELA_POSTGRES_DIR/data" -A trust \
        -U orvela -E UTF8 --locale=C.UTF-8 >"$ORVELA_POSTGRES_DIR/initdb.log" 2>&1; then
        cat "$ORVELA_POSTGRES_DIR/initdb.log" >&2
        return 1
    fi
    # Durability is not under test here: the cluster is thrown away. The
    # benchmarks ask for a server that writes as a shop's does
    # (ORVELA_POSTGRES_DURABLE=1).
    local options="-k $ORVELA_POSTGRES_DIR -c listen_addresses='' -c max_connections=300"
    if [[ ${ORVELA_POSTGRES_DURABLE:-0} != 1 ]]; then
        options+=" -c fsync=off -c synchronous_commit=off -c full_page_writes=off"
    fi
    if ! "${ORVELA_POSTGRES_AS[@]}" "$ORVELA_POSTGRES_CTL" -D "$ORVELA_POSTGRES_DIR/data" \
        -l "$ORVELA_POSTGRES_DIR/server.log" -w -t 60 -o "$options" start >/dev/null; then
        cat "$ORVELA_POSTGRES_DIR/server.log" >&2
        return 1
    fi
    export ORVELA_TEST_POSTGRES="host=$ORVELA_POSTGRES_DIR user=orvela dbname=postgres"
    # How a test restarts the server under working desks (pg_ctl keeps the
    # options it was started with).
    export ORVELA_TEST_PG_RESTART="${ORVELA_POSTGRES_AS[*]} $ORVELA_POSTGRES_CTL -D $ORVELA_POSTGRES_DIR/data -w -t 60 -m fast restart >/dev/null"
}

orvela_postgres_stop() {
    if [[ -n ${ORVELA_POSTGRES_DIR:-} && -d $ORVELA_POSTGRES_DIR ]]; then
        "${ORVELA_POSTGRES_AS[@]}" "$ORVELA_POSTGRES_CTL" -D "$ORVELA_POSTGRES_DIR/data" \
            -m immediate stop >/dev/null 2>&1 || true
        rm -rf "$ORVELA_POSTGRES_DIR"
    fi
    ORVELA_POSTGRES_DIR=
}

if [[ ${BASH_SOURCE[0]} == "$0" ]]; then
    # Run directly: start one and wait, for working by hand.
    set -euo pipefail
    orvela_postgres_start
    echo "ORVELA_TEST_POSTGRES='$ORVELA_TEST_POSTGRES' (Ctrl-C stops it)"
    sleep infinity
fi
