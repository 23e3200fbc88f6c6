#!/usr/bin/env bash
# The Windows leg (run by `scripts/dev.sh windows`, which installs the packages first): builds
# IonLog for 64-bit Windows with mingw-w64 and runs its tests under Wine.
#   - GoogleTest (Debian's /usr/src/googletest) and libxlsxwriter (the source of Debian's package)
#     built for Windows into $IONLOG_WIN_BUILD_DIR/deps, once;
#   - ionlog-tool for Linux in $IONLOG_WIN_BUILD_DIR/host, to compare its files with the .exe's;
#   - the core, ionlog-tool.exe and the tests; with a Qt for Windows (find_windows_qt below) also
#     ionlog.exe, ionlog-demo.exe and the GUI tests (offscreen, with the fonts tests/CMakeLists.txt
#     gives them);
#   - CTest under Wine with one wine server kept alive for the whole run and stopped at the end.
set -euo pipefail
cd "$(dirname "$0")/.."

WIN_BUILD_DIR=${IONLOG_WIN_BUILD_DIR:-build-win}
JOBS=${IONLOG_JOBS:-$(nproc)}
mkdir -p "$WIN_BUILD_DIR"
WIN_BUILD_DIR=$(cd "$WIN_BUILD_DIR" && pwd)
DEPS=$WIN_BUILD_DIR/deps
TOOLCHAIN=$PWD/cmake/mingw-w64-x86_64.cmake
LAUNCHERS=()
if command -v ccache >/dev/null; then
  LAUNCHERS=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi

# Wine: a prefix of its own inside the build folder, quiet, without the Mono and Gecko installers.
export WINEPREFIX=$WIN_BUILD_DIR/wine WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
export WINEARCH=win64
WINE=/usr/lib/wine/wine64
WINESERVER=/usr/lib/wine/wineserver

build_googletest() {
  [ -f "$DEPS/lib/libgtest.a" ] && return
  echo "GoogleTest for Windows"
  cmake -S /usr/src/googletest -B "$DEPS/build/googletest" -G Ninja "${LAUNCHERS[@]}" \
    -DCMAKE_TOOLCHAIN_FILE="$TOOLCHAIN" -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_INSTALL_PREFIX="$DEPS" >/dev/null
  cmake --build "$DEPS/build/googletest" -j "$JOBS" >/dev/null
  cmake --install "$DEPS/build/googletest" >/dev/null
}

# The source of Debian's libxlsxwriter package, fetched with apt-get through a state of its own
# (its own source list with deb-src), so the machine's apt configuration is left as it is.
build_xlsxwriter() {
  [ -f "$DEPS/lib/libxlsxwriter.a" ] && return
  echo "libxlsxwriter for Windows"
  local apt=$DEPS/apt
  mkdir -p "$apt/lists/partial" "$apt/cache/archives/partial" "$DEPS/src"
  echo "deb-src [signed-by=/usr/share/keyrings/debian-archive-keyring.gpg]" \
    "http://deb.debian.org/debian bookworm main" >"$apt/sources.list"
  local options=(-o "Dir::Etc::SourceList=$apt/sources.list" -o "Dir::Etc::SourceParts=/nonexistent"
                 -o "Dir::State::Lists=$apt/lists" -o "Dir::Cache=$apt/cache"
                 -o "APT::Sandbox::User=root")
  apt-get -q "${options[@]}" update >/dev/null
  (cd "$DEPS/src" && apt-get -q "${options[@]}" source --download-only libxlsxwriter >/dev/null)
  tar -xzf "$DEPS"/src/libxlsxwriter_*.orig.tar.gz -C "$DEPS/src"
  local source
  source=$(ls -d "$DEPS"/src/libxlsxwriter-*/ | head -1)
  cmake -S "$source" -B "$DEPS/build/xlsxwriter" -G Ninja "${LAUNCHERS[@]}" \
    -DCMAKE_TOOLCHAIN_FILE="$TOOLCHAIN" -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_INSTALL_PREFIX="$DEPS" >/dev/null
  cmake --build "$DEPS/build/xlsxwriter" -j "$JOBS" >/dev/null
  cmake --install "$DEPS/build/xlsxwriter" >/dev/null
}

# The Qt for Windows: IONLOG_QT_MINGW, or the shared folder beside the project.
find_windows_qt() {
  local candidate=${IONLOG_QT_MINGW:-$PWD/../shared/qt6-mingw}
  if [ -f "$candidate/lib/cmake/Qt6/Qt6Config.cmake" ]; then
    (cd "$candidate" && pwd)
  fi
}

build_googletest
build_xlsxwriter

echo "ionlog-tool for Linux, to compare with"
cmake -S . -B "$WIN_BUILD_DIR/host" -G Ninja "${LAUNCHERS[@]}" -DCMAKE_BUILD_TYPE=Release \
  -DIONLOG_BUILD_GUI=OFF -DIONLOG_BUILD_TESTS=OFF -DIONLOG_BUILD_BENCH=OFF >/dev/null
cmake --build "$WIN_BUILD_DIR/host" -j "$JOBS" --target ionlog-tool

QT=$(find_windows_qt)
# The mirror needs libpq, which the Windows build does not have.
GUI_OPTIONS=(-DIONLOG_BUILD_GUI=OFF -DIONLOG_BUILD_CHART=OFF -DIONLOG_BUILD_MIRROR=OFF)
if [ -n "$QT" ]; then
  echo "Windows Qt found at $QT: building ionlog.exe, ionlog-demo.exe and the GUI tests"
  # Qt's host tools (moc, rcc, uic) are Debian's own, of the same version.
  GUI_OPTIONS=(-DIONLOG_BUILD_GUI=ON -DIONLOG_BUILD_CHART=ON -DIONLOG_BUILD_MIRROR=OFF
               -DQT_HOST_PATH=/usr -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake)
  PREFIXES="$DEPS;$QT"
else
  echo "No Qt for Windows (IONLOG_QT_MINGW or ../shared/qt6-mingw): building without the GUI"
  PREFIXES=$DEPS
fi

echo "IonLog for Windows"
PKG_CONFIG_LIBDIR=$DEPS/lib/pkgconfig cmake -S . -B "$WIN_BUILD_DIR" -G Ninja "${LAUNCHERS[@]}" \
  -DCMAKE_TOOLCHAIN_FILE="$TOOLCHAIN" -DCMAKE_BUILD_TYPE=Release -DIONLOG_BUILD_BENCH=OFF \
  -DCMAKE_PREFIX_PATH="$PREFIXES" -DIONLOG_HOST_TOOL="$WIN_BUILD_DIR/host/ionlog-tool" \
  "${GUI_OPTIONS[@]}" >/dev/null
cmake --build "$WIN_BUILD_DIR" -j "$JOBS"

# The setup program ionlog-<version>-setup.exe and the portable ionlog-<version>-win64.zip.
if [ -n "$QT" ]; then
  echo "The setup program and the .zip"
  rm -f "$WIN_BUILD_DIR"/ionlog-*-setup.exe "$WIN_BUILD_DIR"/ionlog-*-win64.zip
  (cd "$WIN_BUILD_DIR" && cpack >/dev/null)
  ls -l "$WIN_BUILD_DIR"/ionlog-*-setup.exe "$WIN_BUILD_DIR"/ionlog-*-win64.zip
fi

# Serial lines for the WinSerialPort tests: socat joins two pseudo-terminals (COM5 and COM6), and
# gives a third (COM7) a far end that goes away after the first byte it gets. Wine maps COM ports
# to them through its registry, which it reads when its server starts.
SERIAL=$WIN_BUILD_DIR/serial
SOCATS=()
stop_all() {
  "$WINESERVER" -k 2>/dev/null || true
  [ ${#SOCATS[@]} -eq 0 ] || kill "${SOCATS[@]}" 2>/dev/null || true
}
trap stop_all EXIT
"$WINESERVER" -k 2>/dev/null || true
rm -rf "$SERIAL" && mkdir -p "$SERIAL"
socat "PTY,link=$SERIAL/a,raw,echo=0" "PTY,link=$SERIAL/b,raw,echo=0" </dev/null >/dev/null 2>&1 &
SOCATS+=($!)
socat "PTY,link=$SERIAL/c,raw,echo=0" SYSTEM:'head -c 1 >/dev/null' </dev/null >/dev/null 2>&1 &
SOCATS+=($!)
for _ in $(seq 50); do
  [ -L "$SERIAL/a" ] && [ -L "$SERIAL/b" ] && [ -L "$SERIAL/c" ] && break
  sleep 0.1
done
"$WINE" wineboot -i >/dev/null 2>&1 || true
# The windows ask for Arial, which Wine lacks: its metric twin stands in, so that tests and
# pictures see the sizes of Windows rather than a serif fallback.
"$WINE" reg add 'HKCU\Software\Wine\Fonts\Replacements' /v Arial /d 'Liberation Sans' /f >/dev/null
for mapping in "COM5 a" "COM6 b" "COM7 c"; do
  set -- $mapping
  "$WINE" reg add 'HKLM\Software\Wine\Ports' /v "$1" /d "$(readlink "$SERIAL/$2")" /f >/dev/null
done
"$WINESERVER" -k 2>/dev/null || true
"$WINESERVER" -w
export IONLOG_TEST_COM_PORT=COM5 IONLOG_TEST_COM_PEER=COM6 IONLOG_TEST_GONE_PORT=COM7

# One wine server for every test program (each start then takes a fraction of a second), stopped
# however this script ends.
"$WINESERVER" -p
# Wine's own services start with the first program; started here, they do not hold on to the
# output of the first test (which CTest would wait for).
"$WINE" wineboot >/dev/null 2>&1 </dev/null || true
ctest --test-dir "$WIN_BUILD_DIR" --output-on-failure -j "$JOBS"

# The program itself under Wine on a display of its own (scripts/windows_gui_check.sh), where the
# GUI was built; IONLOG_WINDOWS_GUI_CHECK=0 leaves it out.
if [ -n "$QT" ] && [ "${IONLOG_WINDOWS_GUI_CHECK:-1}" != 0 ]; then
  bash scripts/windows_gui_check.sh "$WIN_BUILD_DIR"
fi

# The setup program installed, used and removed in a Wine prefix of its own
# (scripts/windows_install_check.py); IONLOG_WINDOWS_INSTALL_CHECK=0 leaves it out.
if [ -n "$QT" ] && [ "${IONLOG_WINDOWS_INSTALL_CHECK:-1}" != 0 ]; then
  python3 scripts/windows_install_check.py "$WIN_BUILD_DIR"
fi
