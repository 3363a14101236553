#!/usr/bin/env bash
# Installs with apt-get the Debian packages that building, testing and running
# ORVELA need, only those that are missing. Source it and call
# orvela_install_deps, or run it directly.

orvela_packages=(
    g++
    cmake
    pkg-config
    qt6-base-dev
    qt6-svg-dev
    qt6-charts-dev
    libqt6opengl6-dev
    libzint-dev
    libsqlite3-dev
    libpq-dev
    postgresql
    libgtest-dev
    libbenchmark-dev
    xvfb
    xauth
    openbox
    xdotool
    x11-utils
    poppler-utils
    zbar-tools
    desktop-file-utils
    dpkg-dev
    file
    qt6-translations-l10n
    ccache
    ninja-build
    libxlsxwriter-dev
)

# Only ./fuzz.sh needs these (clang with libFuzzer); CI does not fuzz.
orvela_fuzz_packages=(
    clang-14
    libclang-rt-14-dev
)

# Only tests/reliability/backup_probes.sh needs these (run by hand).
orvela_probe_packages=(
    sqlite3
)

# True when the package is installed (not merely known or half-removed).
orvela_is_installed() {
    dpkg -s "$1" 2>/dev/null | grep -qx 'Status: install ok installed'
}

orvela_install_deps() {
    local missing=() pkg
    for pkg in "${orvela_packages[@]}"; do
        orvela_is_installed "$pkg" || missing+=("$pkg")
    done
    # Either build tool will do.
    if ! orvela_is_installed make && ! orvela_is_installed ninja-build; then
        missing+=(make)
    fi
    orvela_apt_install "${missing[@]}"
}

orvela_install_fuzz_deps() {
    local missing=() pkg
    for pkg in "${orvela_fuzz_packages[@]}"; do
        orvela_is_installed "$pkg" || missing+=("$pkg")
    done
    orvela_apt_install "${missing[@]}"
}

# Installs the packages given, if any, with apt-get.
orvela_apt_install() {
    local missing=("$@")
    if ((${#missing[@]} == 0)); then
        return 0
    fi

    if ! command -v apt-get >/dev/null 2>&1; then
        echo "error: missing packages (${missing[*]}) and apt-get is not available" >&2
        return 1
    fi
    local sudo=()
    if [[ $(id -u) -ne 0 ]]; then
        if ! command -v sudo >/dev/null 2>&1; then
            echo "error: missing packages (${missing[*]}); run as root or install sudo" >&2
            return 1
        fi
        sudo=(sudo)
    fi

    echo "Installing missing packages: ${missing[*]}"
    "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update
    "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive \
        apt-get install -y --no-install-recommends "${missing[@]}"
}

# Cached objects are named by paths below the checkout, so a fresh clone in
# another folder finds the objects an earlier build of the same sources made.
export CCACHE_BASEDIR=${CCACHE_BASEDIR:-$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)}
export CCACHE_NOHASHDIR=${CCACHE_NOHASHDIR:-true}

# Configures a build directory: orvela_configure DIR BUILD_TYPE [CMAKE_ARGS...].
# A new directory uses Ninja when it is installed; an existing one keeps the
# generator it was configured with.
orvela_configure() {
    local build_dir=$1 build_type=$2
    shift 2
    local generator=() launcher=()
    if [[ ! -f $build_dir/CMakeCache.txt ]] && command -v ninja >/dev/null 2>&1; then
        generator=(-G Ninja)
    fi
    # A compiler cache makes a rebuild in a fresh clone (CI) take minutes, not tens of them.
    if command -v ccache >/dev/null 2>&1; then
        launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
    fi
    cmake -S . -B "$build_dir" "${generator[@]}" "${launcher[@]}" -DCMAKE_BUILD_TYPE="$build_type" "$@"
}

if [[ ${BASH_SOURCE[0]} == "$0" ]]; then
    set -euo pipefail
    orvela_install_deps
fi
