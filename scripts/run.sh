#!/usr/bin/env bash
# Installs what is missing, builds tessal (Release) and starts the desktop program.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release -DTESSAL_SANITIZE=OFF \
  -DTESSAL_BUILD_GUI=ON -DTESSAL_BUILD_TESTS=ON -DTESSAL_BUILD_BENCH=ON >/dev/null
cmake --build build
if [ -x build/ui/tessal ]; then
  if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
    echo "run: no display; starting tessal under xvfb-run (nothing will be visible)" >&2
    exec xvfb-run -a build/ui/tessal "$@"
  fi
  exec build/ui/tessal "$@"
fi
# Without the desktop program: the first puzzle up to its first solution.
exec build/tessal-cli --puzzle 1 --max-solutions 1 "$@"
