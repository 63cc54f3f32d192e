#!/usr/bin/env bash
# Installs what is missing, checks the formatting, builds everything and runs every test:
# the whole suite on a Release build; the long-run and engine tests under ThreadSanitizer, in
# a build without Qt; the core tests again in a clang build under AddressSanitizer and UBSan,
# whose board and checkpoint readers are then fuzzed for a bounded time; the core and its
# tests cross-compiled for 64-bit ARM and run under qemu; and the Release build installed
# into a folder, validated and packaged. Each stage prints how long it took.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
jobs=$(nproc)

stage() {
  local name=$1
  shift
  local start=$SECONDS
  echo "== $name"
  "$@"
  echo "== $name: $((SECONDS - start)) s"
}

release() {
  cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release -DTESSAL_SANITIZE=OFF \
    -DTESSAL_BUILD_GUI=ON -DTESSAL_BUILD_TESTS=ON -DTESSAL_BUILD_BENCH=ON -DTESSAL_LEAN_TEST_BUILD=ON >/dev/null
  cmake --build build -j "$jobs"
  QT_QPA_PLATFORM=offscreen ctest --test-dir build --output-on-failure -j "$jobs"
}

# Every process writes what ThreadSanitizer finds to a file of its own: tessal-cli runs as a
# child of the long-run tests, and a report there must fail the stage too. Built as for a
# cluster node without graphics libraries: Qt counts as absent, so tessal-cli is made
# without pictures, and the packaging tests check that it refuses them plainly.
thread_sanitizer() {
  cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTESSAL_SANITIZE_THREAD=ON \
    -DCMAKE_DISABLE_FIND_PACKAGE_Qt6=ON -DTESSAL_BUILD_GUI=OFF -DTESSAL_BUILD_BENCH=OFF >/dev/null
  cmake --build build-tsan -j "$jobs" --target tessal-cli longrun_cli_test tessal-engine-tests \
    tessal-fastengine-tests packaging_test
  local reports=build-tsan/tsan-reports
  rm -rf "$reports" && mkdir -p "$reports"
  # The threads live in the long runs; the rest of the engine runs on one. Under the
  # sanitizer the long-run tests take minutes each, so a few that reach every kind of
  # hand-over between threads (subtrees, merges, stops, resumes) stand for them.
  local selected='^(SameOnAnyThreads[.](BuiltInPuzzlesOnABudget|SearchesKeptCloseToTheFirstUnit)|InterruptAndResume[.](AsSoonAsItStarts|AgainAndAgain|Terminated)'
  selected+='|RefusedResume[.]|Continuation[.]StoppedAndResumed|MoveLimit[.]|Refresh[.]|Boards/SmallBoardExactness[.]'
  selected+='|Search/BothVariants[.](StopAfterEvery|SolverServes|RefreshShows)|Pictures[.]RefusedByABuildWithoutThem)'
  local status=0
  TSAN_OPTIONS="log_path=$PWD/$reports/report second_deadlock_stack=1" \
    ctest --test-dir build-tsan --output-on-failure -j "$jobs" --no-tests=error -R "$selected" || status=$?
  if compgen -G "$reports/report*" >/dev/null; then
    cat "$reports"/report*
    echo "ThreadSanitizer reported the races above" >&2
    status=1
  fi
  return "$status"
}

# One clang build serves three checks: everything instrumented with AddressSanitizer and UBSan
# (and libFuzzer's coverage), the core tests run under them, and the board and checkpoint
# readers fuzzed from their seeds for a bounded time, keeping what they find in the build tree
# only. The identity tables of long runs, which start tessal-cli hundreds of times over the
# same code, run in the Release stage (and a few under ThreadSanitizer); here the in-process
# long-run tests and one of each kind of stop, resume and file handling stand for them. The
# periodic-checkpoint test waits out its interval whatever the build; the Release stage runs it.
clang_sanitizers() {
  local long_tables='^(LongRunCliTest[.]PeriodicCheckpointAfterAKill|SameOnAnyThreads[.](Rectangles|ShapesWithWallsAndHoles|BuiltInPuzzlesWithLimitsAnywhere|RandomBoardsUnderRandomLimits)'
  long_tables+='|InterruptAndResume[.](RightAfterASolution|AfterADelay|FromACheckpointOfThePreviousFormat))$'
  CXX=clang++ cmake -S . -B build-clang -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS="-O1 -g" \
    -DTESSAL_FUZZ=ON -DTESSAL_BUILD_TESTS=ON -DTESSAL_BUILD_GUI=OFF -DTESSAL_BUILD_BENCH=OFF \
    -DTESSAL_LEAN_TEST_BUILD=ON >/dev/null
  cmake --build build-clang -j "$jobs"
  ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
    ctest --test-dir build-clang --output-on-failure -j "$jobs" -L core -E "$long_tables"
  local target
  for target in boardtext checkpoint; do
    local found=build-clang/corpus-$target log=build-clang/$target.log
    mkdir -p "$found"
    local options=(-max_total_time=20 -timeout=10 -rss_limit_mb=2048 -print_final_stats=1
      -artifact_prefix="build-clang/$target-")
    [ -f "tests/fuzz/$target.dict" ] && options+=(-dict="tests/fuzz/$target.dict")
    if ! "build-clang/tests/fuzz/${target}_fuzz" "${options[@]}" "$found" "tests/fuzz/corpus/$target" >"$log" 2>&1; then
      cat "$log"
      echo "fuzzing the $target reader failed; the input is kept as build-clang/$target-*" >&2
      return 1
    fi
    grep -E '^(Done|stat::number_of_executed_units|stat::new_units_added)' "$log"
  done
}

# Cross-compiled for aarch64 with GoogleTest built from Debian's sources; ctest runs every
# test program through qemu (the toolchain file's emulator), with the long exactness runs on
# a lighter budget.
aarch64() {
  cmake -S . -B build-aarch64 -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_TOOLCHAIN_FILE=scripts/aarch64-linux-gnu.cmake -DTESSAL_GTEST_SOURCE=/usr/src/googletest \
    -DTESSAL_BUILD_GUI=OFF -DTESSAL_BUILD_BENCH=OFF >/dev/null
  cmake --build build-aarch64 -j "$jobs"
  ctest --test-dir build-aarch64 --output-on-failure -j "$jobs" -L core
}

# The Release build installed into a folder as a package would install it, the desktop entry
# and the software-centre description checked by their validators, the installed tessal-cli
# run, and the Debian packages built and compared with the installed files.
install_and_package() {
  local root=$PWD/build/install-root
  rm -rf "$root"
  DESTDIR=$root cmake --install build --prefix /usr >/dev/null
  desktop-file-validate "$root"/usr/share/applications/io.github.tessal.desktop
  appstreamcli validate --no-net "$root"/usr/share/metainfo/io.github.tessal.metainfo.xml
  local page
  for page in "$root"/usr/share/man/man1/*.1.gz; do
    [ -z "$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -E UTF-8 -l "$page" 2>&1 >/dev/null)" ] ||
      { echo "$page: troff warnings" >&2; return 1; }
  done
  "$root"/usr/bin/tessal-cli --version
  "$root"/usr/bin/tessal --version
  "$root"/usr/bin/tessal-cli --puzzle 4 --max-solutions 1 --quiet | grep -qx 'solutions: 1'
  bash scripts/package.sh build
  # Every installed file is in exactly one package, and the packages hold nothing else.
  local installed packaged deb
  installed=$(cd "$root" && find . -type f -o -type l | sort)
  packaged=$(for deb in build/packages/*.deb; do dpkg-deb -c "$deb"; done |
    awk '$1 !~ /^d/ { print $6 }' | sort)
  if [ "$installed" != "$packaged" ]; then
    diff <(echo "$installed") <(echo "$packaged") >&2
    echo "the packages do not hold exactly the installed files" >&2
    return 1
  fi
  echo "$(echo "$packaged" | wc -l) files in $(ls build/packages/*.deb | wc -l) packages"
  for deb in build/packages/*.deb; do
    echo "$(basename "$deb"): $(dpkg-deb -f "$deb" Depends)"
  done
  dpkg-deb -f build/packages/tessal_*.deb Depends | grep -q 'libqt6gui6'
  if [ -f build/tessal-mpi ]; then
    dpkg-deb -f build/packages/tessal-mpi_*.deb Depends | grep -q 'openmpi-bin'
  fi
}

# Every C++ file as .clang-format lays it out; a file that is not fails the run and shows how.
formatting() {
  local files
  mapfile -t files < <(git ls-files '*.cpp' '*.h' 2>/dev/null || find model solver render ui cli tests bench -name '*.cpp' -o -name '*.h')
  clang-format --dry-run --Werror "${files[@]}"
  echo "${#files[@]} files formatted as .clang-format says"
}

total=$SECONDS
stage "formatting" formatting
stage "release build and all tests" release
stage "ThreadSanitizer: long-run and engine tests" thread_sanitizer
stage "clang, AddressSanitizer and UBSan: core tests, fuzzing" clang_sanitizers
stage "aarch64 cross build, core tests under qemu" aarch64
stage "install into a folder, validate, Debian packages" install_and_package
echo "== all stages: $((SECONDS - total)) s"
