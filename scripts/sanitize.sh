#!/usr/bin/env bash
# Builds the whole tree with AddressSanitizer and UndefinedBehaviorSanitizer
# in its own build folder, runs the whole test suite under them, then runs
# every fuzz target for a long while. With clang and its libFuzzer runtime the
# fuzz targets are libFuzzer programs; otherwise they use our own
# deterministic mutation driver.
# Usage: sanitize.sh [seconds per fuzz target, default 120]
# Environment: BUILD_DIR (build-sanitize), JOBS (3), SKIP_BUILD=1, SKIP_TESTS=1.
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT="$PWD"
FUZZ_SECONDS="${1:-120}"
BUILD_DIR="${BUILD_DIR:-build-sanitize}"
JOBS="${JOBS:-3}"

bash scripts/install-deps.sh
# clang's libFuzzer runtime is needed here only, not by the normal build.
if ! dpkg-query -W -f='${Status}' libclang-rt-dev 2>/dev/null | grep -q "install ok installed"; then
  SUDO=""; [ "$(id -u)" -ne 0 ] && SUDO="sudo"
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get -o DPkg::Lock::Timeout=600 install -y -q \
    --no-install-recommends clang libclang-rt-dev || echo "no clang: the fuzz targets use the mutation driver"
fi
source scripts/ccache-env.sh

# clang's "function" check is left out: plug-ins are called by name through
# the host's generic export type (void pointers), which it would flag at
# every call.
SAN="-fsanitize=address,undefined,float-cast-overflow -fno-sanitize=function -fno-sanitize-recover=undefined,float-cast-overflow"
FUZZ_MODE=driver
COMPILER=()
probe="$(mktemp -d)"
echo 'extern "C" int LLVMFuzzerTestOneInput(const unsigned char*, unsigned long) { return 0; }' > "$probe/p.cpp"
if command -v clang++ >/dev/null && clang++ -fsanitize=fuzzer,address "$probe/p.cpp" -o "$probe/p" 2>/dev/null; then
  FUZZ_MODE=libfuzzer
  COMPILER=(-DCMAKE_CXX_COMPILER=clang++ -DCMAKE_C_COMPILER=clang)
  # Coverage for libFuzzer in every library the targets drive.
  SAN="$SAN -fsanitize=fuzzer-no-link"
fi
rm -rf "$probe"

if [ -z "${SKIP_BUILD:-}" ]; then
  cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=CI "${COMPILER[@]}" \
    -DCMAKE_CXX_FLAGS="-O1 -g1 -fno-omit-frame-pointer $SAN" \
    -DCMAKE_EXE_LINKER_FLAGS="$SAN" -DCMAKE_SHARED_LINKER_FLAGS="$SAN" -DCMAKE_MODULE_LINKER_FLAGS="$SAN" \
    -DCORVANE_FUZZ_ENGINE="$FUZZ_MODE" -DCORVANE_BUILD_BENCHMARKS=OFF
  cmake --build "$BUILD_DIR" -j"$JOBS"
fi

export LC_ALL=C
# Leak checking is off by default: boost abandons the object it was reading
# through a pointer when a damaged archive fails half-way, and the suite reads
# many damaged archives on purpose. SANITIZE_LEAKS=1 turns it on, with the
# system libraries' own process-lifetime caches left out.
export LSAN_OPTIONS="suppressions=$ROOT/scripts/lsan-suppressions.txt:print_suppressions=0"
export ASAN_OPTIONS="detect_leaks=${SANITIZE_LEAKS:-0}:abort_on_error=1:strict_string_checks=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"

# A finding fails the run, but the fuzz targets still run after a failing
# suite so that one run shows everything.
status=0
if [ -z "${SKIP_TESTS:-}" ]; then
  runner=()
  if command -v xvfb-run >/dev/null 2>&1 && [ -z "${DISPLAY:-}" ]; then
    runner=(xvfb-run -a)
  fi
  if ! "${runner[@]}" ctest --test-dir "$BUILD_DIR" --output-on-failure -j2 --timeout 3000; then
    echo "the sanitized test suite has failures"; status=1
  fi
fi

# The long fuzz run: each target from its seed files, in a scratch corpus.
# FuzzCadReader imports each input through a reading child process, as the
# program does: a few inputs a second; its seeds need occt-misc and netgen-doc.
WORK="$BUILD_DIR/fuzz-run"
mkdir -p "$WORK"
# Findings of an earlier run would fail this one.
rm -f "$WORK"/*crash-* "$WORK"/*leak-* "$WORK"/*timeout-* "$WORK"/*oom-*
for target in "$BUILD_DIR"/fuzz/Fuzz*; do
  [ -f "$target" ] && [ -x "$target" ] || continue
  name="$(basename "$target")"
  corpus="$WORK/$name"; mkdir -p "$corpus"
  echo "== $name ($FUZZ_MODE, ${FUZZ_SECONDS}s)"
  seeds="$BUILD_DIR/fuzz/$name-seeds"
  log="$WORK/$name.log"
  rc=0
  if [ "$FUZZ_MODE" = libfuzzer ]; then
    # shellcheck disable=SC2046
    "$target" -seed=1 -max_total_time="$FUZZ_SECONDS" -rss_limit_mb=2048 -timeout=30 -print_final_stats=1 \
      $(cat "$BUILD_DIR/fuzz/$name.options" 2>/dev/null) \
      -artifact_prefix="$WORK/$name-" "$corpus" "$seeds" >"$log" 2>&1 || rc=$?
    grep -E "^stat::number_of_executed_units|^Done|ERROR|SUMMARY|artifact" "$log" || true
  else
    "$target" --seed 1 --seconds "$FUZZ_SECONDS" --artifacts "$WORK" "$seeds" >"$log" 2>&1 || rc=$?
    tail -n 5 "$log"
  fi
  if [ "$rc" -ne 0 ]; then
    echo "$name ended with status $rc: see $log"; status=1
  fi
done
# Anything a fuzz target left behind is a finding.
if ls "$WORK"/*crash-* "$WORK"/*leak-* "$WORK"/*timeout-* "$WORK"/*oom-* >/dev/null 2>&1; then
  echo "fuzzing found inputs that fail, in $WORK"; status=1
fi
exit $status
