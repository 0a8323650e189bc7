#!/usr/bin/env bash
# Builds the libFuzzer targets with clang under ASan+UBSan and runs one for N seconds, seeded from
# the test fixtures' writers: tools/fuzz/run.sh <target|all> [seconds]
# Targets: the names of tools/fuzz/fuzz_<name>.cpp. "all" runs each in turn.
set -euo pipefail
cd "$(dirname "$0")/../.."
target=${1:-}
seconds=${2:-60}
if [ -z "$target" ]; then
  echo "usage: tools/fuzz/run.sh <target|all> [seconds]; targets:" \
       $(ls tools/fuzz/fuzz_*.cpp | sed 's|.*/fuzz_||; s|\.cpp$||') >&2
  exit 2
fi
tools/install-deps.sh

build=build/fuzz
export CCACHE_BASEDIR=$PWD CCACHE_NOHASHDIR=1
launcher=()
command -v ccache >/dev/null && launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ "${launcher[@]}" \
  -DCMAKE_C_FLAGS=-fsanitize=fuzzer-no-link -DCMAKE_CXX_FLAGS=-fsanitize=fuzzer-no-link \
  -DZN_SANITIZE=address,undefined -DZN_BUILD_TESTS=OFF -DZN_FUZZ=ON >/dev/null
cmake --build "$build" -j"$(nproc)"

if [ "$target" = all ]; then
  targets=$(ls tools/fuzz/fuzz_*.cpp | sed 's|.*/fuzz_||; s|\.cpp$||')
else
  targets=$target
fi
export SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
for t in $targets; do
  seeds=$build/seeds/$t
  corpus=$build/corpus/$t
  rm -rf "$seeds"
  mkdir -p "$seeds" "$corpus" "$build/artifacts/$t"
  "$build/tools/fuzz/fuzz_seeds" "$t" "$seeds"
  echo "=== fuzz $t for $seconds s"
  # A target's leak suppressions, for leaks inside a library that nothing outside it can free.
  lsan=${LSAN_OPTIONS:-}
  if [ -f "tools/fuzz/fuzz_$t.supp" ]; then lsan="$lsan${lsan:+:}suppressions=$PWD/tools/fuzz/fuzz_$t.supp"; fi
  LSAN_OPTIONS=$lsan "$build/tools/fuzz/fuzz_$t" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
    -artifact_prefix="$build/artifacts/$t/" "$corpus" "$seeds"
done
