#!/bin/sh
# Installs what is missing, configures, builds and runs every test.
set -eu
cd "$(dirname "$0")/.."
./scripts/install-deps.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release
cmake --build build -j"$(nproc)"
QT_QPA_PLATFORM=offscreen ctest --test-dir build --output-on-failure -j"$(nproc)"
# The unit and form tests again under AddressSanitizer and UndefinedBehaviorSanitizer.
cmake -S . -B build-asan -DVELKOR_SANITIZE=ON -DVELKOR_GUI=OFF -DCMAKE_BUILD_TYPE=Debug
cmake --build build-asan -j"$(nproc)" --target core_tests forms_tests
(cd build-asan/tests && ./core_tests --gtest_brief=1 && ./forms_tests --gtest_brief=1)
# Each fuzz target for half a minute.
./fuzz/run.sh 30
