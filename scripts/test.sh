#!/usr/bin/env bash
# Installs what is missing, builds everything and runs the whole test suite.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
source scripts/ccache-env.sh
BUILD_DIR="${BUILD_DIR:-build}"
cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=CI -DCMAKE_CXX_FLAGS="-O0"
cmake --build "$BUILD_DIR"
export LC_ALL=C
# GUI and GL tests need an X server; xvfb-run gives them one.
if command -v xvfb-run >/dev/null 2>&1 && [ -z "${DISPLAY:-}" ]; then
  xvfb-run -a ctest --test-dir "$BUILD_DIR" --output-on-failure -j"$(nproc)"
else
  ctest --test-dir "$BUILD_DIR" --output-on-failure -j"$(nproc)"
fi
