#!/usr/bin/env bash
# Builds and runs every test. --sanitize: AddressSanitizer + UndefinedBehaviorSanitizer.
# --tsan: ThreadSanitizer over the thread tests (suites whose name ends in MT).
set -euo pipefail
cd "$(dirname "$0")/.."
tools/install-deps.sh

build=build/test
cmake_flags=(-DZN_WERROR=ON)
ctest_flags=()
case "${1:-}" in
  "") ;;
  --sanitize) build=build/asan; cmake_flags+=(-DZN_SANITIZE=address,undefined) ;;
  --tsan) build=build/tsan; cmake_flags+=(-DZN_SANITIZE=thread); ctest_flags+=(-R 'MT\.') ;;
  *) echo "usage: tools/test.sh [--sanitize|--tsan]" >&2; exit 2 ;;
esac

jobs=${ZN_JOBS:-$(nproc)}
# Relative paths in the cache keys, so a fresh clone reuses what another checkout compiled.
export CCACHE_BASEDIR=$PWD CCACHE_NOHASHDIR=1
launcher=()
command -v ccache >/dev/null && launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "${launcher[@]}" "${cmake_flags[@]}" >/dev/null
# The thread run needs only the executables that hold thread suites: each is found from the
# object its source compiles to (<dir>/CMakeFiles/<exe>.dir/<file>.o or CMakeFiles/<exe>.dir/<path>.o).
targets=()
if [ "${1:-}" = --tsan ]; then
  objects=$(ninja -C "$build" -t targets all | grep -o '^[^:]*\.cpp\.o')
  for file in $(grep -lE '^TEST(_F|_P)?\([A-Za-z0-9_]*MT,' tests/*/*.cpp); do
    exe=$(printf '%s\n' "$objects" |
      sed -n "s|^$(dirname "$file")/CMakeFiles/\([^/]*\)\.dir/$(basename "$file")\.o\$|\1|p;
              s|^CMakeFiles/\([^/]*\)\.dir/$file\.o\$|\1|p" | head -n 1)
    # A source no executable compiles here: build everything rather than miss its suites.
    if [ -z "$exe" ]; then targets=(); break; fi
    targets+=(--target "$exe")
  done
fi
cmake --build "$build" -j"$jobs" "${targets[@]}"
# The built zanthrun carries no test control (the thread run may not build it).
if [ -f "$build/zanthrun" ]; then tools/check-layers.sh "$build/zanthrun"; fi

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=0}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
export TSAN_OPTIONS=${TSAN_OPTIONS:-halt_on_error=1:second_deadlock_stack=1}
ctest --test-dir "$build" -j"$jobs" --output-on-failure "${ctest_flags[@]}"
