#!/usr/bin/env bash
# Builds and runs the benchmark (optimised, offscreen unless a video driver is set), by case name:
# tools/bench/run.sh [quads] [frames] [quads]   the renderer and drawing cases (also with no name)
# tools/bench/run.sh sound [seconds]            the sound cases, beside SDL_mixer
# tools/bench/run.sh bitmaps [N]                bitmap decode, get, worker-thread and memory cases
# tools/bench/run.sh fontgen [rounds]           font generation, save, read-back and atlas
# tools/bench/run.sh text [glyphs] [frames]     glyphs drawn and measured a second
# tools/bench/run.sh resize [rounds]            image resizing beside a plain loop (also with no name)
set -euo pipefail
cd "$(dirname "$0")/../.."
tools/install-deps.sh
build=build/bench
launcher=()
command -v ccache >/dev/null && launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DZN_BUILD_TESTS=OFF "${launcher[@]}" >/dev/null
cmake --build "$build" -j"$(nproc)" --target zanth_bench demo
export SDL_VIDEODRIVER=${SDL_VIDEODRIVER:-offscreen}
"$build/tools/bench/zanth_bench" "$@"
if [ $# -eq 0 ]; then "$build/tools/bench/zanth_bench" resize; fi
"$build/tools/bench/zanth_bench" --peer 3 "$build/bench_minimal/zanthrun"
