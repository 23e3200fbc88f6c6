#!/usr/bin/env bash
# The Windows leg (run by `scripts/dev.sh windows`, which installs the packages first): builds
# IonLog for 64-bit Windows with mingw-w64 and runs its tests under Wine.
#   - GoogleTest (Debian's /usr/src/googletest), libxlsxwriter and libpq (the sources of Debian's
#     packages) built for Windows into build-win/deps, once;
#   - ionlog-tool for Linux in build-win/host (the windows-host preset), to compare its files with
#     the .exe's;
#   - the core, ionlog-tool.exe and the tests; with a Qt for Windows (find_windows_qt below) also
#     ionlog.exe, ionlog-demo.exe with the chart window and the GUI tests (offscreen, with the
#     fonts tests/CMakeLists.txt gives them), then the setup program and the .zip;
#   - CTest under Wine with one wine server kept alive for the whole run, and a PostgreSQL server
#     (Linux, on 127.0.0.1) for the mirror's tests, both stopped at the end.
# IonLog's own builds are the presets windows-host, windows (with the Qt for Windows, named to the
# preset by IONLOG_QT_MINGW) and windows-core (without it) of CMakePresets.json.
set -euo pipefail
cd "$(dirname "$0")/.."

JOBS=${IONLOG_JOBS:-$(nproc)}
mkdir -p build-win
WIN_BUILD_DIR=$PWD/build-win
DEPS=$WIN_BUILD_DIR/deps
TOOLCHAIN=$PWD/cmake/mingw-w64-x86_64.cmake
LAUNCHERS=()
if command -v ccache >/dev/null; then
  LAUNCHERS=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
  # The presets' first configure takes its compiler launchers from here.
  export CMAKE_C_COMPILER_LAUNCHER=ccache CMAKE_CXX_COMPILER_LAUNCHER=ccache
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

# The source of a Debian package, fetched with apt-get into $DEPS/src through a state of its own
# (its own source list with deb-src), so the machine's apt configuration is left as it is. The
# package lists are read once per build folder.
fetch_debian_source() {
  local package=$1 apt=$DEPS/apt
  mkdir -p "$apt/lists/partial" "$apt/cache/archives/partial" "$DEPS/src"
  echo "deb-src [signed-by=/usr/share/keyrings/debian-archive-keyring.gpg]" \
    "http://deb.debian.org/debian bookworm main" >"$apt/sources.list"
  local options=(-o "Dir::Etc::SourceList=$apt/sources.list" -o "Dir::Etc::SourceParts=/nonexistent"
                 -o "Dir::State::Lists=$apt/lists" -o "Dir::Cache=$apt/cache"
                 -o "APT::Sandbox::User=root")
  if ! compgen -G "$apt/lists/*Sources*" >/dev/null; then
    apt-get -q "${options[@]}" update >/dev/null
  fi
  (cd "$DEPS/src" && apt-get -q "${options[@]}" source --download-only "$package" >/dev/null)
}

# libxlsxwriter opens the workbook with fopen, which reads the name in the ANSI code page;
# cmake/windows/utf8_fopen.h, forced into each of its files, opens it by its UTF-8 name. The stamp
# rebuilds a library built before that.
build_xlsxwriter() {
  local stamp=$DEPS/lib/libxlsxwriter.utf8-names
  [ -f "$DEPS/lib/libxlsxwriter.a" ] && [ -f "$stamp" ] && return
  echo "libxlsxwriter for Windows"
  rm -rf "$DEPS/build/xlsxwriter"
  fetch_debian_source libxlsxwriter
  tar -xzf "$DEPS"/src/libxlsxwriter_*.orig.tar.gz -C "$DEPS/src"
  local source
  source=$(ls -d "$DEPS"/src/libxlsxwriter-*/ | head -1)
  cmake -S "$source" -B "$DEPS/build/xlsxwriter" -G Ninja "${LAUNCHERS[@]}" \
    -DCMAKE_TOOLCHAIN_FILE="$TOOLCHAIN" -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_INSTALL_PREFIX="$DEPS" -DCMAKE_C_FLAGS="-include $PWD/cmake/windows/utf8_fopen.h" \
    >/dev/null
  cmake --build "$DEPS/build/xlsxwriter" -j "$JOBS" >/dev/null
  cmake --install "$DEPS/build/xlsxwriter" >/dev/null
  touch "$stamp"
}

# libpq, the client library only, from the source of Debian's PostgreSQL package: no OpenSSL,
# no zlib, no GSSAPI. Its objects go with those of src/common and src/port into one static
# libpq.a, so the programs stay single .exe files; libpq.pc says what else to link.
build_libpq() {
  [ -f "$DEPS/lib/libpq.a" ] && return
  echo "libpq for Windows"
  local started=$SECONDS
  fetch_debian_source postgresql-15
  tar -xjf "$DEPS"/src/postgresql-15_*.orig.tar.bz2 -C "$DEPS/src"
  local source
  source=$(ls -d "$DEPS"/src/postgresql-15*/ | head -1)
  echo "  fetched in $((SECONDS - started)) s"; started=$SECONDS
  mkdir -p "$DEPS/build"
  local cc=x86_64-w64-mingw32-gcc-posix
  [ ${#LAUNCHERS[@]} -eq 0 ] || cc="ccache $cc"
  (cd "$source" && ./configure --host=x86_64-w64-mingw32 --without-readline --without-zlib \
     --without-icu --without-openssl --without-gssapi --disable-nls \
     CC="$cc" >"$DEPS/build/libpq-configure.log" 2>&1)
  echo "  configured in $((SECONDS - started)) s"; started=$SECONDS
  # Only what the static library takes: src/common's and src/port's variants for libpq (not the
  # programs' nor the server's) and libpq's objects, without its DLL (whose link would build
  # every variant).
  local log=$DEPS/build/libpq-make.log libpq=$source/src/interfaces/libpq objects
  make -j "$JOBS" -C "$source/src/include" >>"$log" 2>&1
  make -j "$JOBS" -C "$source/src/common" libpgcommon_shlib.a >>"$log" 2>&1
  make -j "$JOBS" -C "$source/src/port" libpgport_shlib.a >>"$log" 2>&1
  objects=$(make -s -C "$libpq" -f Makefile -f - print-objects <<<$'print-objects:\n\t@echo $(OBJS)')
  # shellcheck disable=SC2086  # the list of objects
  make -j "$JOBS" -C "$libpq" $objects >>"$log" 2>&1
  local object paths=()
  for object in $objects; do paths+=("$libpq/$object"); done
  mkdir -p "$DEPS/lib/pkgconfig" "$DEPS/include"
  rm -f "$DEPS/lib/libpq.a"
  x86_64-w64-mingw32-ar rcs "$DEPS/lib/libpq.a" "${paths[@]}"
  local library
  for library in "$source/src/common/libpgcommon_shlib.a" "$source/src/port/libpgport_shlib.a"; do
    printf 'ADDLIB %s\n' "$library"
  done | (echo "OPEN $DEPS/lib/libpq.a"; cat; echo "SAVE"; echo "END") | x86_64-w64-mingw32-ar -M
  # libpq brings its own small pthread functions for Windows (pthread-win32.c, over its own
  # types); renamed, they keep out of the way of winpthreads, which the programs' threads use.
  x86_64-w64-mingw32-nm --defined-only "$libpq/pthread-win32.o" |
    awk '$2 == "T" { print $3, "pq_" $3 }' >"$DEPS/build/libpq-pthread.syms"
  x86_64-w64-mingw32-objcopy --redefine-syms="$DEPS/build/libpq-pthread.syms" "$DEPS/lib/libpq.a"
  cp "$libpq/libpq-fe.h" "$source/src/include/postgres_ext.h" \
     "$source/src/include/pg_config_ext.h" "$DEPS/include/"
  cat >"$DEPS/lib/pkgconfig/libpq.pc" <<PC
prefix=$DEPS
Name: libpq
Description: PostgreSQL client library (static, for Windows)
Version: $(basename "$source" | sed 's/^postgresql-//')
Cflags: -I\${prefix}/include
Libs: -L\${prefix}/lib -lpq -lws2_32 -lsecur32 -ladvapi32 -lshell32 -lwldap32
PC
  echo "  built in $((SECONDS - started)) s"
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
build_libpq

echo "ionlog-tool for Linux, to compare with"
cmake --preset windows-host >/dev/null
cmake --build --preset windows-host -j "$JOBS"

QT=$(find_windows_qt)
# The mirror is built with the libpq above (found through its libpq.pc); the chart window with
# the Qt Charts and Qt SVG of the Windows Qt.
if [ -n "$QT" ]; then
  echo "Windows Qt found at $QT: building ionlog.exe, ionlog-demo.exe and the GUI tests"
  export IONLOG_QT_MINGW=$QT
  PRESET=windows
else
  echo "No Qt for Windows (IONLOG_QT_MINGW or ../shared/qt6-mingw): building without the GUI"
  PRESET=windows-core
fi

echo "IonLog for Windows"
cmake --preset "$PRESET" >/dev/null
cmake --build --preset "$PRESET" -j "$JOBS"

# The setup program ionlog-<version>-setup.exe and the portable ionlog-<version>-win64.zip.
if [ -n "$QT" ]; then
  echo "The setup program and the .zip"
  rm -f "$WIN_BUILD_DIR"/ionlog-*-setup.exe "$WIN_BUILD_DIR"/ionlog-*-win64.zip
  cpack --preset windows >/dev/null
  ls -l "$WIN_BUILD_DIR"/ionlog-*-setup.exe "$WIN_BUILD_DIR"/ionlog-*-win64.zip
fi

# Serial lines for the SystemSerialPort tests: socat joins two pseudo-terminals (COM5 and COM6), and
# gives a third (COM7) a far end that goes away after the first byte it gets. Wine maps COM ports
# to them through its registry, which it reads when its server starts.
SERIAL=$WIN_BUILD_DIR/serial
SOCATS=()
PG=$WIN_BUILD_DIR/pg
stop_all() {
  "$WINESERVER" -k 2>/dev/null || true
  [ ${#SOCATS[@]} -eq 0 ] || kill "${SOCATS[@]}" 2>/dev/null || true
  [ ! -x "$PG/control" ] || "$PG/control" stop >/dev/null 2>&1 || true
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

# The mirror's tests under Wine: a throw-away PostgreSQL server (Linux) made fresh in $PG and
# listening on 127.0.0.1 at a free port, which Wine's programs reach over TCP. $PG/control (start
# or stop) is what the tests run, through Wine, to stop it and start it again; the superuser is
# trusted, the role with a password must give it (scram-sha-256).
start_pg_server() {
  local bin started=$SECONDS
  bin=$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -1)
  if [ -z "$bin" ]; then
    echo "No PostgreSQL server programs (Debian: postgresql): the mirror's tests skip"
    return
  fi
  local as_postgres=()
  [ "$(id -u)" != 0 ] || as_postgres=(/usr/sbin/runuser -u postgres --)
  [ ! -x "$PG/control" ] || "$PG/control" stop  # left running by a run that was killed
  rm -rf "$PG" && mkdir -p "$PG"
  [ "$(id -u)" != 0 ] || chown postgres: "$PG"
  "${as_postgres[@]}" "$bin/initdb" -D "$PG/data" -U postgres -A trust -E UTF8 --locale=C \
    --no-sync >"$PG/initdb.log"
  printf '%s\n' "host all ionlog_pw 127.0.0.1/32 scram-sha-256" "host all all 127.0.0.1/32 trust" \
    "local all all trust" >"$PG/data/pg_hba.conf"
  local port
  for _ in $(seq 20); do
    port=$((20000 + RANDOM % 30000))
    {
      echo '#!/bin/bash'
      echo "# start | stop: the mirror tests' server (made by scripts/windows.sh), waiting until done."
      printf 'PG=%q BIN=%q PORT=%q\n' "$PG" "$bin" "$port"
      printf 'AS_POSTGRES=(%s)\n' "${as_postgres[*]}"
      cat <<'CONTROL'
# Wine hands a Linux program the descriptors of the test that runs it, and CTest waits for the
# test's output until every holder has closed it: nothing of them stays open here, nor in the
# server. Wine does not wait for a Linux program either: one run at a time (the lock), so that a
# start follows the stop before it.
exec </dev/null >>"$PG/control.log" 2>&1
for fd in /proc/$$/fd/*; do
  fd=${fd##*/}
  [ "$fd" -le 2 ] || eval "exec $fd>&-"
done
PATH=/usr/sbin:/usr/bin:/sbin:/bin
exec 9>"$PG/control.lock"
flock 9
run() { "${AS_POSTGRES[@]}" "$BIN/pg_ctl" -D "$PG/data" "$@" 9>&-; }
echo "$(date +%T.%N) $1"
case "$1" in
  start) run status >/dev/null || run -l "$PG/server.log" -w \
           -o "-k $PG -c listen_addresses=127.0.0.1 -c fsync=off -p $PORT" start ;;
  stop) ! run status >/dev/null || run -m fast -w stop ;;
  *) echo "usage: $0 start|stop" >&2; exit 2 ;;
esac
CONTROL
    } >"$PG/control"
    chmod +x "$PG/control"
    if "$PG/control" start >/dev/null 2>&1; then
      export IONLOG_TEST_PG_HOST=127.0.0.1 IONLOG_TEST_PG_PORT=$port IONLOG_TEST_PG_CTL=$PG/control
      echo "PostgreSQL for the mirror's tests on 127.0.0.1:$port ($((SECONDS - started)) s)"
      return
    fi
  done
  echo "The mirror tests' server did not start; see $PG/server.log" >&2
  return 1
}
start_pg_server

# One wine server for every test program (each start then takes a fraction of a second), stopped
# however this script ends.
"$WINESERVER" -p
# Wine's own services start with the first program; started here, they do not hold on to the
# output of the first test (which CTest would wait for).
"$WINE" wineboot >/dev/null 2>&1 </dev/null || true
ctest --preset "$PRESET" -j "$JOBS"

# The program itself under Wine on a display of its own (scripts/windows_gui_check.py), where the
# GUI was built; IONLOG_WINDOWS_GUI_CHECK=0 leaves it out.
if [ -n "$QT" ] && [ "${IONLOG_WINDOWS_GUI_CHECK:-1}" != 0 ]; then
  python3 scripts/windows_gui_check.py "$WIN_BUILD_DIR"
fi

# The setup program installed, used and removed in a Wine prefix of its own
# (scripts/windows_install_check.py); IONLOG_WINDOWS_INSTALL_CHECK=0 leaves it out.
if [ -n "$QT" ] && [ "${IONLOG_WINDOWS_INSTALL_CHECK:-1}" != 0 ]; then
  python3 scripts/windows_install_check.py "$WIN_BUILD_DIR"
fi
