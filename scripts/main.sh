#!/usr/bin/env bash
# The main job: installs what building needs (not what testing needs), builds the plug-ins and
# the tools (no tests, no benchmarks), installs both plug-ins for this user (~/.clap, ~/.lv2,
# ~/.vst3; the tools into ~/.local/bin), writes the Debian package into out/package/ and renders the
# bundled demo session through the plug-ins into out/demo/.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/install-deps.sh build
jobs=$(nproc)

cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release -DZQR_BUILD_TESTS=OFF -DZQR_BUILD_BENCH=OFF
cmake --build build -j "$jobs"
cmake --build build --target install-user
cpack --config build/CPackConfig.cmake -B "$(pwd)/out/package"
./build/tools/zqr-render/zqr-render --demo -o out/demo
