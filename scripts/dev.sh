#!/usr/bin/env bash
# Sets up a Debian 12 machine for IonLog and builds it.
#   scripts/dev.sh run        install what is missing, build, start the program
#   scripts/dev.sh demo       the same, but start ionlog-demo (simulated meter)
#   scripts/dev.sh test       install what is missing, build, run every test (frame ones: Xvfb)
#   scripts/dev.sh sanitize   all tests under ASan+UBSan, core tests under TSan, then the fuzz run
#   scripts/dev.sh bench      build and run the benchmarks
#   scripts/dev.sh package    build the Debian package build/ionlog_<version>_<arch>.deb and check it
#   scripts/dev.sh install-test   package, install, run as an ordinary user, remove (as root)
#   scripts/dev.sh windows    build for Windows (mingw-w64) and run the tests under Wine
# Each build is a preset of CMakePresets.json (its folder and options); IONLOG_JOBS sets how many
# jobs build and test at once.
set -euo pipefail
cd "$(dirname "$0")/.."

JOBS=${IONLOG_JOBS:-$(nproc)}

# DejaVu shows every character of the name tables; Liberation is metric-compatible with Arial.
# Qt's Russian texts (qtbase_ru.qm) speak for the file dialogs and the message boxes.
RUNTIME_PACKAGES=(qt6-base-dev qt6-qpa-plugins fonts-dejavu-core fonts-liberation2
                  qt6-translations-l10n)
# libxlsxwriter writes the .xlsx export; python3's XML parser and openpyxl check the exported
# workbooks in the tests, poppler's pdftotext, pdfinfo and pdfimages the chart's PDF report. Qt
# Charts and Qt SVG draw the chart window (its CMake files need the OpenGL module's). libpq is the
# PostgreSQL mirror's client library; the mirror's tests start a throw-away server of Debian's
# postgresql. libssl-dev gives the audit trail's SHA-256 (libcrypto).
BUILD_PACKAGES=(build-essential cmake ninja-build pkg-config libgl-dev libxlsxwriter-dev
                qt6-charts-dev qt6-svg-dev libqt6opengl6-dev libpq-dev postgresql libssl-dev
                googletest libgtest-dev libgmock-dev libbenchmark-dev python3 python3-openpyxl
                python3-pandas poppler-utils)
CHECK_PACKAGES=(clang-14 libclang-rt-14-dev python3 python3-dbfread xvfb xauth imagemagick)
# A display with a window manager for the window tests that need a real frame, and real pointer
# and key events for them.
FRAME_PACKAGES=(xvfb xauth openbox xdotool)
# The package build and its checks: dpkg-shlibdeps, the icon renderer and the validators.
PACKAGE_PACKAGES=(dpkg-dev lintian appstream librsvg2-bin desktop-file-utils)
# The whole-process measurements of bench/disk_speed.sh.
BENCH_PACKAGES=(hyperfine time)
# The installed demo driven on a display of its own (scripts/install_test.py): its controls found
# through the accessibility bus (AT-SPI) of a D-Bus session of its own.
INSTALL_TEST_PACKAGES=(python3 xvfb xauth openbox xdotool dbus-daemon at-spi2-core
                       python3-pyatspi)

# The Windows build: the cross compiler, Wine to run the tests, socat for a serial line, zlib for
# libxlsxwriter, make and bzip2 for libpq's source, the host's Qt tools (moc, rcc, uic) for the
# Windows Qt, a display for the program with Wine's own fonts (its Tahoma for Wine's dialogs) and
# Liberation Sans (standing in for Arial, which the windows ask for), the fonts that the GUI tests
# under Wine read (tests/CMakeLists.txt), the PostgreSQL server for the mirror's tests, makensis
# for the setup program and groff for the manual pages as text; libssl-dev for the Linux tool
# built beside it (the Windows build hashes with CNG); Qt's Russian texts, which the Windows
# programs carry beside them.
WINDOWS_PACKAGES=(g++-mingw-w64-x86-64-posix wine wine64 socat libz-mingw-w64-dev googletest
                  cmake ninja-build pkg-config python3 libxlsxwriter-dev libssl-dev qt6-base-dev
                  qt6-base-dev-tools xvfb xauth openbox xdotool imagemagick make bzip2
                  postgresql fonts-wine fonts-dejavu-core fonts-liberation2 nsis groff-base
                  qt6-translations-l10n)

as_root() {
  if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi
}

install_packages() {
  local missing=()
  for p in "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  if [ ${#missing[@]} -gt 0 ]; then
    echo "Installing: ${missing[*]}"
    as_root apt-get update -q
    as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "${missing[@]}"
  fi
}

configure_and_build() {
  cmake --preset "$1"
  cmake --build --preset "$1" -j "$JOBS"
}

# The window tests that need a real frame (they skip offscreen) on a display of their own under
# openbox, which starts them once it manages the screen; a skip means no frame, so it fails here.
run_frame_tests() {
  local binary=$1 out
  out=$(mktemp -d)
  echo "Window tests of $binary under Xvfb with openbox"
  xvfb-run -a -s "-screen 0 1280x1024x24" \
    openbox --startup "bash $PWD/scripts/dev.sh frame-tests-inside $binary $out" >/dev/null 2>&1 || true
  cat "$out/log" 2>/dev/null || echo "openbox did not start the tests"
  local status
  status=$(cat "$out/status" 2>/dev/null || echo 1)
  if grep -q "SKIPPED \]" "$out/log" 2>/dev/null; then status=1; fi
  rm -rf "$out"
  return "$status"
}

# The package from a Release-like build in build/ (tests and benchmarks are not built, which
# changes no compile flag of the rest, so the test build in the same folder is reused), then the
# checks: desktop entries, AppStream metainfo and lintian; an error in any of them fails.
build_package() {
  install_packages "${RUNTIME_PACKAGES[@]}" "${BUILD_PACKAGES[@]}" "${PACKAGE_PACKAGES[@]}"
  configure_and_build package
  rm -f build/ionlog_*.deb
  cpack --preset deb
  local deb
  deb=$(ls build/ionlog_*.deb)
  echo "Checking the desktop entries"
  desktop-file-validate packaging/ionlog.desktop packaging/ionlog-demo.desktop
  echo "Checking the AppStream metainfo"
  local status=0
  appstreamcli validate --no-net build/packaging/ionlog.metainfo.xml ||
    { echo "The metainfo is not valid"; status=1; }
  echo "Checking $deb with lintian"
  lintian --fail-on error "$deb" || { echo "lintian found errors"; status=1; }
  [ "$status" -eq 0 ] && echo "Package: $deb"
  return "$status"
}

case "${1:-}" in
  frame-tests-inside)
    # Run by openbox on the test display: the tests, their result, then openbox ends.
    status=0
    QT_QPA_PLATFORM=xcb "$2" --gtest_filter='*UnderAWindowManager*' >"$3/log" 2>&1 || status=$?
    echo "$status" >"$3/status"
    openbox --exit
    ;;
  run|demo)
    install_packages "${RUNTIME_PACKAGES[@]}" "${BUILD_PACKAGES[@]}"
    configure_and_build run
    program=ionlog
    [ "$1" = demo ] && program=ionlog-demo
    exec "build/$program" "${@:2}"
    ;;
  test)
    install_packages "${RUNTIME_PACKAGES[@]}" "${BUILD_PACKAGES[@]}" "${FRAME_PACKAGES[@]}"
    configure_and_build test
    ctest --preset test -j "$JOBS"
    run_frame_tests build/tests/app_ui_settings_ui_test
    run_frame_tests build/tests/app_ui_mode_ui_test
    ;;
  sanitize)
    install_packages "${RUNTIME_PACKAGES[@]}" "${BUILD_PACKAGES[@]}" "${CHECK_PACKAGES[@]}" \
      "${FRAME_PACKAGES[@]}"
    # Every test, the offscreen GUI ones included, under ASan+UBSan; fontconfig's own caches
    # are the only leaks suppressed.
    configure_and_build asan
    ctest --preset asan -j "$JOBS"
    # On the X display the system's xcb libraries are loaded, which the suppressions do not cover;
    # the same binary's leaks are checked offscreen above.
    ASAN_OPTIONS=detect_leaks=0 run_frame_tests build-asan/tests/app_ui_settings_ui_test
    ASAN_OPTIONS=detect_leaks=0 run_frame_tests build-asan/tests/app_ui_mode_ui_test
    # The core's threaded code under TSan (the system's Qt is not instrumented for it).
    configure_and_build tsan
    ctest --preset tsan -j "$JOBS"
    if ls fuzz/*_fuzz.cpp >/dev/null 2>&1; then
      configure_and_build fuzz
      for fuzzer in build-fuzz/fuzz/fuzz_*; do
        name=$(basename "$fuzzer"); name=${name#fuzz_}
        rm -rf "build-fuzz/corpus-$name"; mkdir -p "build-fuzz/corpus-$name"
        echo "Fuzzing $name for ${IONLOG_FUZZ_SECONDS:-60} s"
        "$fuzzer" -max_total_time="${IONLOG_FUZZ_SECONDS:-60}" -max_len=65536 -rss_limit_mb=2048 \
          -artifact_prefix="build-fuzz/" "build-fuzz/corpus-$name" "fuzz/corpus/$name"
      done
    fi
    ;;
  bench)
    install_packages "${RUNTIME_PACKAGES[@]}" "${BUILD_PACKAGES[@]}" "${CHECK_PACKAGES[@]}" \
      "${BENCH_PACKAGES[@]}"
    configure_and_build bench
    for b in build-bench/bench/bench_*; do "$b"; done
    ;;
  package)
    build_package
    ;;
  install-test)
    build_package
    install_packages "${INSTALL_TEST_PACKAGES[@]}"
    python3 scripts/install_test.py build
    ;;
  windows)
    install_packages "${WINDOWS_PACKAGES[@]}"
    exec bash scripts/windows.sh
    ;;
  *)
    sed -n '2,10p' "$0"; exit 2 ;;
esac
