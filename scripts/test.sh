#!/bin/sh
# SPDX-License-Identifier: GPL-3.0-or-later
# Installs what is missing, configures, builds and runs every test.
set -eu
cd "$(dirname "$0")/.."
./scripts/install-deps.sh
# The house style: every tracked C++ file as clang-format writes it.
git ls-files -z '*.cpp' '*.h' | xargs -0 clang-format-14 --dry-run -Werror
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release
cmake --build build -j"$(nproc)"
QT_QPA_PLATFORM=offscreen ctest --test-dir build --output-on-failure -j"$(nproc)"
# The number texts, the forms and velkor-dump again in regions that write a
# decimal comma: each test program takes its locale from the environment.
for locale in de_DE.UTF-8 fr_FR.UTF-8; do
    echo "Tests under LC_ALL=$locale"
    (cd build/tests && LC_ALL=$locale ./core_tests --gtest_brief=1 &&
        LC_ALL=$locale ./forms_tests --gtest_brief=1 &&
        LC_ALL=$locale ./cli_tests --gtest_brief=1)
done
# The unit and form tests, and the threaded code (live reception, velkor-dump,
# submission), again under AddressSanitizer and UndefinedBehaviorSanitizer.
cmake -S . -B build-asan -DVELKOR_SANITIZE=address -DVELKOR_GUI=OFF -DCMAKE_BUILD_TYPE=Debug
cmake --build build-asan -j"$(nproc)" --target core_tests forms_tests live_tests share_tests cli_tests
(cd build-asan/tests && ./core_tests --gtest_brief=1 && ./forms_tests --gtest_brief=1 &&
    ./live_tests --gtest_brief=1 && ./share_tests --gtest_brief=1 && ./cli_tests --gtest_brief=1)
# The threaded code under ThreadSanitizer: live reception, submission,
# velkor-dump and the store's writer and checkpoint threads. GCC's warns
# inside Asio, so warnings stay warnings in this build. The server's tests are
# not among them: Debian's HTTP library is not built with the sanitizer, and
# its pool threads are reported racing inside it with no frame of ours.
cmake -S . -B build-tsan -DVELKOR_SANITIZE=thread -DVELKOR_WERROR=OFF -DVELKOR_GUI=OFF \
    -DCMAKE_BUILD_TYPE=Debug
cmake --build build-tsan -j"$(nproc)" --target live_tests share_tests cli_tests core_tests \
    store_tests
(cd build-tsan/tests && ./live_tests --gtest_brief=1 && ./share_tests --gtest_brief=1 &&
    ./cli_tests --gtest_brief=1 &&
    ./core_tests --gtest_brief=1 --gtest_filter='GrowingFrames.*:TelemetryTable.*' &&
    ./store_tests --gtest_brief=1)
# Each fuzz target for half a minute.
./fuzz/run.sh 30
