#!/usr/bin/env bash
# Builds ORVELA with its tests (Debug, in build-tests/) and runs them with
# ctest, headless. Exits with ctest's status.
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
cd "$root"
# shellcheck source=scripts/install-deps.sh
source "$root/scripts/install-deps.sh"

# Headless throughout: the build itself runs the test programs to list their
# tests, and the widget tests create a QApplication.
export QT_QPA_PLATFORM=offscreen

orvela_install_deps
orvela_configure build-tests Debug -DORVELA_BUILD_TESTS=ON
cmake --build build-tests -j"$(nproc)"

status=0
ctest --test-dir build-tests --output-on-failure -j"$(nproc)" || status=$?
exit "$status"
