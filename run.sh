#!/usr/bin/env bash
# Builds ORVELA (Release, in build/) and starts it in the directory that holds
# the user's database: the repository root, or $ORVELA_DATA_DIR when set.
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
cd "$root"
# shellcheck source=scripts/install-deps.sh
source "$root/scripts/install-deps.sh"

orvela_install_deps
orvela_configure build Release -DORVELA_BUILD_TESTS=OFF
cmake --build build -j"$(nproc)"

data_dir=${ORVELA_DATA_DIR:-$root}
if [[ ! -d $data_dir ]]; then
    echo "error: ORVELA_DATA_DIR is not a directory: $data_dir" >&2
    exit 1
fi

if [[ -z ${DISPLAY:-} && -z ${WAYLAND_DISPLAY:-} && -z ${QT_QPA_PLATFORM:-} ]]; then
    echo "No graphical display found (DISPLAY/WAYLAND_DISPLAY unset); run it as: xvfb-run ./run.sh" >&2
    exit 1
fi

cd "$data_dir"
exec "$root/build/orvela" "$@"
