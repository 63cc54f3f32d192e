#!/usr/bin/env bash
# Builds the Debian packages: tessal (the desktop program and tessal-cli with their menu
# entry, icon, manual pages and completion) and, where MPI is found, tessal-mpi. Their
# Depends come from the binaries (dpkg-shlibdeps). Usage:
#   bash scripts/package.sh [BUILD_DIR]     (default: build, the Release build of run.sh)
# The packages are left in BUILD_DIR/packages; install with  apt install ./tessal_*.deb
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
bash scripts/install-deps.sh
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTESSAL_SANITIZE=OFF \
  -DTESSAL_BUILD_GUI=ON >/dev/null
cmake --build "$build" -j "$(nproc)"
rm -rf "$build/packages"
# fakeroot: the files in the packages belong to root whoever builds them.
(cd "$build" && fakeroot cpack -G DEB -B "$PWD/packages" >/dev/null)
rm -rf "$build/packages/_CPack_Packages"
ls "$build"/packages/*.deb
