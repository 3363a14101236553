#!/usr/bin/env bash
# Probes of the day's copy and of the start-up refusals with the real program,
# run by hand (they take minutes, not for CI); docs/RELIABILITY.md has the
# figures of the last run.
#
#   tests/reliability/backup_probes.sh build-tests/orvela [runs]
#
# 1. Two copies of the program started 0-0.8 s apart on a file of 50 MB or
#    more, every other run with the second one killed 0.1-0.9 s after its
#    start, while another writer posts a movement every 50 ms: the day's
#    copy, when there is one, passes integrity_check and holds every row
#    there was before the programs started (and no more than after); no copy
#    of the program shows a backup error.
# 2. Every start-up refusal (foreign file, view-only file, wrong columns,
#    read-only folder, full disk, not a database) prints a Portuguese message
#    naming the file on stderr, exits non-zero and leaves the file
#    byte-identical.
set -uo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
# shellcheck source=scripts/install-deps.sh
source "$root/scripts/install-deps.sh"
missing=()
for pkg in "${orvela_probe_packages[@]}"; do
    orvela_is_installed "$pkg" || missing+=("$pkg")
done
orvela_apt_install "${missing[@]}" || exit 1

program=$(realpath "${1:?path to the orvela program}")
runs=${2:-20}
export QT_QPA_PLATFORM=offscreen LC_ALL=C.UTF-8
work=$(mktemp -d /tmp/orvela-probes.XXXXXX)
chmod 755 "$work"
today=$(date +%F)
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# A database made by the program, grown with SQLite alone to 50 MB or more.
big=$work/big
mkdir -p "$big"
(cd "$big" && timeout 5 "$program" >/dev/null 2>&1)
sqlite3 "$big/ORVELA.mdb" >/dev/null <<'SQL'
WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 160000)
INSERT INTO EST250 (CODPRO, SEQMOV, DATMOV, ENTSAI, TIPMOV, QTDMOV, VLRMOV, PREMED, ESTATU, DOCORI, SEQDOC)
SELECT 'P' || (i % 500), i, date('2026-01-01', '+' || (i % 300) || ' days'), 'Entrada', 'Movimento',
       1, 2, 2, i, printf('%.280c', 'd'), 1 FROM n;
PRAGMA wal_checkpoint(TRUNCATE);
SQL
size=$(stat -c %s "$big/ORVELA.mdb")
rows=$(sqlite3 "$big/ORVELA.mdb" 'SELECT count(*) FROM EST250')
echo "file: $((size / 1024 / 1024)) MB, $rows movements"
posted=0

made=0 none=0 errors=0 killed=0
for ((run = 1; run <= runs; run++)); do
    rm -rf "$big/Backup"
    # Posts go on meanwhile, one every 50 ms, as another user's would.
    before=$(sqlite3 "$big/ORVELA.mdb" 'SELECT count(*) FROM EST250')
    (
        for ((i = 1; ; i++)); do
            sqlite3 -cmd '.timeout 5000' "$big/ORVELA.mdb" \
                "INSERT INTO EST250 (CODPRO, SEQMOV, DATMOV) VALUES ('POST', $run * 100000 + $i, '$today')" || exit
            sleep 0.05
        done
    ) &
    poster=$!
    gap=$(awk -v s=$RANDOM 'BEGIN { srand(s); printf "%.2f", rand() * 0.8 }')
    (cd "$big" && exec "$program" 2>"$work/a.err") &
    a=$!
    sleep "$gap"
    (cd "$big" && exec "$program" 2>"$work/b.err") &
    b=$!
    # Every other run one of them is killed 0.1-0.9 s after the second
    # started: the second one, or the first, which most often holds the copy.
    victim=
    if ((run % 4 == 2)); then victim=$b; elif ((run % 4 == 0)); then victim=$a; fi
    if [[ -n $victim ]]; then
        sleep "$(awk -v s=$RANDOM 'BEGIN { srand(s); printf "%.2f", 0.1 + rand() * 0.8 }')"
        kill -9 "$victim" 2>/dev/null && killed=$((killed + 1))
    fi
    # Done when no copy holds the lock any more and no temporary file is left.
    # (A copy killed half-way leaves its temporary file for the next start.)
    for ((t = 0; t < 600; t++)); do
        sleep 0.1
        [[ -e $big/Backup/.ORVELA.mdb.lock ]] || continue
        flock -n "$big/Backup/.ORVELA.mdb.lock" true || continue
        [[ -e $big/Backup/ORVELA-$today.mdb ]] && break
        ((t > 50)) && break
    done
    sleep 0.3
    kill $a $b $poster 2>/dev/null
    wait $a $b $poster 2>/dev/null
    after=$(sqlite3 "$big/ORVELA.mdb" 'SELECT count(*) FROM EST250')
    copy=$big/Backup/ORVELA-$today.mdb
    if grep -q "cópia de segurança" "$work/a.err" "$work/b.err"; then
        errors=$((errors + 1))
        fail "run $run: backup error shown: $(cat "$work/a.err" "$work/b.err")"
    fi
    if [[ -e $copy ]]; then
        made=$((made + 1))
        check=$(sqlite3 -readonly "$copy" 'PRAGMA integrity_check')
        got=$(sqlite3 -readonly "$copy" 'SELECT count(*) FROM EST250')
        [[ $check == ok ]] || fail "run $run: copy integrity: $check"
        ((got >= before && got <= after)) || fail "run $run: copy holds $got rows, $before before and $after after"
        compgen -G "$copy-*" >/dev/null && fail "run $run: journal files beside the copy"
    else
        none=$((none + 1))
    fi
    posted=$((posted + after - before))
    echo "run $run: $((after - before)) posts meanwhile, copy holds $( [[ -e $copy ]] && echo "$got of $before..$after" || echo -), gap ${gap}s$( ((run % 4 == 2)) && echo ', second killed')$( ((run % 4 == 0)) && echo ', first killed'): $( [[ -e $copy ]] && echo copy made || echo no copy)"
done
echo "two copies: $runs runs ($killed with one killed): $made copies made, all checked; $none runs without a copy; $errors runs with a backup error shown; $posted posts made meanwhile"

# ---- Start-up refusals ----------------------------------------------------------
refuse() { # name dir expected-text [runner...]
    local name=$1 dir=$2 expected=$3
    shift 3
    local before after status err
    before=$(sha256sum "$dir/ORVELA.mdb" | cut -d' ' -f1)
    err=$(cd "$dir" && timeout 20 "$@" "$program" 2>&1 >/dev/null)
    status=$?
    after=$(sha256sum "$dir/ORVELA.mdb" | cut -d' ' -f1)
    local verdict=ok
    [[ $status -ne 0 && $status -ne 124 ]] || verdict="exit $status"
    [[ $err == *"$dir/ORVELA.mdb"* ]] || verdict="file not named"
    [[ $err == *"$expected"* ]] || verdict="unexpected text"
    [[ $before == "$after" ]] || verdict="file changed"
    [[ $verdict == ok ]] || fail "$name: $verdict"
    echo "refusal $name: exit $status, sha256 $([[ $before == "$after" ]] && echo unchanged || echo CHANGED): ${err//$'\n'/ }"
}
fresh() { rm -rf "$work/$1" && mkdir -p "$work/$1" && chmod 777 "$work/$1" && echo "$work/$1"; }

d=$(fresh foreign) && sqlite3 "$d/ORVELA.mdb" "CREATE TABLE clientes (nome TEXT); INSERT INTO clientes VALUES ('a')"
refuse "foreign file" "$d" "não é um banco de dados do ORVELA"
d=$(fresh view) && sqlite3 "$d/ORVELA.mdb" "CREATE VIEW v AS SELECT 1 AS x; PRAGMA user_version=42"
refuse "view-only file" "$d" "não é um banco de dados do ORVELA"
d=$(fresh columns) && sqlite3 "$d/ORVELA.mdb" "$(for t in EMP001 GRU075 PRO075 EST200 EST250 EST260 EST262 EST265; do echo "CREATE TABLE $t (X TEXT);"; done)"
refuse "wrong columns" "$d" "não tem a coluna CNPCPF"
d=$(fresh notdb) && head -c 65536 /dev/urandom >"$d/ORVELA.mdb"
refuse "not a database" "$d" "não é um banco de dados do ORVELA"
d=$(fresh readonly) && cp "$big/ORVELA.mdb" "$d/" && chown nobody "$d/ORVELA.mdb" && chmod 555 "$d"
refuse "read-only folder" "$d" "Sem permissão" runuser -u nobody --
d=$(fresh full) && cp "$big/Backup/ORVELA-$today.mdb" "$d/ORVELA.mdb" 2>/dev/null || (cd "$d" && timeout 5 "$program" >/dev/null 2>&1)
if unshare -m true 2>/dev/null; then
    before=$(sha256sum "$d/ORVELA.mdb" | cut -d' ' -f1)
    out=$(unshare -m bash -c "
        mount -t tmpfs -o size=\$(( $(stat -c %s "$d/ORVELA.mdb") + 8192 )) tmpfs /mnt &&
        cp '$d/ORVELA.mdb' /mnt/ && sha=\$(sha256sum /mnt/ORVELA.mdb | cut -d' ' -f1) &&
        head -c 100000000 /dev/zero >/mnt/filler 2>/dev/null; cd /mnt && timeout 20 '$program' 2>&1 >/dev/null; echo \"status \$?\";
        [[ \$(sha256sum /mnt/ORVELA.mdb | cut -d' ' -f1) == \$sha ]] && echo same || echo CHANGED")
    echo "refusal full disk: ${out//$'\n'/ }"
    [[ $out == *"Disco cheio"* && $out == *"/mnt/ORVELA.mdb"* && $out == *same* && $out != *"status 0"* ]] || fail "full disk"
else
    echo "refusal full disk: skipped (no mount namespace)"
fi

echo "failures: $failures (files in $work)"
exit $((failures > 0))
