#!/bin/sh
# SPDX-License-Identifier: GPL-3.0-or-later
# Installs what is missing, configures, builds and starts the window.
set -eu
cd "$(dirname "$0")/.."
./scripts/install-deps.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release
cmake --build build --target velkor-decoder -j"$(nproc)"
exec ./build/app/velkor-decoder
