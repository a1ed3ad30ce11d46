#!/usr/bin/env bash
# The main job: installs dependencies, builds, installs both plug-ins into ~/.clap (CLAP),
# ~/.lv2 (LV2) and ~/.vst3 (VST3) and renders the bundled demo session through them into
# out/demo/.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/install-deps.sh
jobs=$(nproc)

cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release
cmake --build build -j "$jobs"
cmake --build build --target install-clap install-formats
./build/tools/zqr-render/zqr-render --demo -o out/demo
