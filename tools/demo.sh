#!/usr/bin/env bash
# Builds and starts the demo game: installs what is missing, builds build/demo, and runs
# build/demo/demo/zanthrun in a window, or offscreen when there is no display.
# Arguments go to the game, e.g. tools/demo.sh --frames 300
set -euo pipefail
cd "$(dirname "$0")/.."
tools/install-deps.sh

build=build/demo
launcher=()
command -v ccache >/dev/null && launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZN_BUILD_TESTS=OFF "${launcher[@]}" >/dev/null
if ! cmake --build "$build" -j"$(nproc)" --target demo; then
  echo "demo.sh: the demo could not be built (zanthrun may not be part of this checkout yet)" >&2
  exit 1
fi

# Without a display the engine picks SDL's offscreen driver itself; say so, and keep sound quiet.
if [ -z "${SDL_VIDEODRIVER:-}" ] && [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "demo.sh: no display, running offscreen"
  export SDL_AUDIODRIVER=${SDL_AUDIODRIVER:-dummy}
fi
exec "$build/demo/zanthrun" "$@"
