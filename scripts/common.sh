# Shared set-up for the project's commands: packages, builds and the Wine session.
# Sourced by scripts/test, scripts/run and scripts/bench.

ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
BUILD="$ROOT/build"
JOBS=$(nproc 2>/dev/null || echo 2)

# Installs the Debian packages that are missing; when not root, names the command to run.
ensure_packages() {
    local missing=()
    local package
    for package in "$@"; do
        dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed' ||
            missing+=("$package")
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    local command="apt-get update && DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends ${missing[*]}"
    if [ "$(id -u)" -ne 0 ]; then
        echo "missing packages; run as root: $command" >&2
        exit 1
    fi
    echo "installing: ${missing[*]}"
    apt-get update -q >/dev/null &&
        DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "${missing[@]}" >/dev/null ||
        { echo "package install failed: ${missing[*]}" >&2; exit 1; }
}

source "$ROOT/scripts/codecs.sh"
# cjpeg and cwebp make the photos of the memory test; libtiff's tiff2rgba draws the reference
# of its own test pictures.
BUILD_PACKAGES=(cmake ninja-build g++ googletest zlib1g-dev g++-mingw-w64-x86-64-posix python3
    libjpeg-turbo-progs webp libtiff-tools "${CODEC_BUILD_PACKAGES[@]}"
    "${CODEC_NATIVE_PACKAGES[@]}")
# Wine's own fonts (Marlett for the caption buttons, MS Sans Serif) and the metric-compatible
# twins of Arial and Courier New that the windows' designs name.
WINE_PACKAGES=(wine wine64 xvfb xauth fonts-wine fonts-liberation)
# The sanitizer build and the fuzzers.
CLANG_PACKAGES=(clang libclang-rt-14-dev)
# The rendering checks: real browsers, a font with the full-block character and the metrics of
# Courier New (Liberation Mono), one of Chinese, Japanese and Korean characters, and colour emoji
# as every desktop has them.
BROWSER_PACKAGES=(chromium firefox-esr fonts-dejavu-core fonts-liberation fonts-wqy-zenhei
    fonts-noto-color-emoji)

build_native() {
    cmake -S "$ROOT" -B "$BUILD/native" -G Ninja "$@" >/dev/null &&
        cmake --build "$BUILD/native" -j "$JOBS"
}

build_sanitized() {
    CC=clang CXX=clang++ cmake -S "$ROOT" -B "$BUILD/sanitize" -G Ninja -DKROMATEX_SANITIZE=ON >/dev/null &&
        cmake --build "$BUILD/sanitize" -j "$JOBS" --target core_tests codecs_tests
}

build_fuzzers() {
    CC=clang CXX=clang++ cmake -S "$ROOT" -B "$BUILD/fuzz" -G Ninja -DKROMATEX_FUZZ=ON >/dev/null &&
        cmake --build "$BUILD/fuzz" -j "$JOBS" --target ConversionFuzz FormatsFuzz CodecsFuzz
}

# Runs each fuzz target for the given seconds, keeping its corpus in the build folder; the
# codecs' and the header readers' corpora start from the pictures of tests/fixtures, libtiff's
# test pictures and the BMP suite.
run_fuzzers() {
    local seconds=$1 target status=0
    for target in ConversionFuzz FormatsFuzz CodecsFuzz; do
        mkdir -p "$BUILD/fuzz/corpus/$target"
        [ "$target" != ConversionFuzz ] && cp -n \
            "$ROOT/tests/fixtures"/*.{webp,heic,avif,jxl,jpg,png,icc,gif,tif,bmp,ico} \
            "$BUILD/fuzz/corpus/$target/" 2>/dev/null || true
        [ "$target" != ConversionFuzz ] && cp -n "$CODECS/src/tiff/tree/test/images"/*.tif* \
            "$BUILD/suites/pillow/tree/Tests/images/bmp"/[gqb]/*.bmp \
            "$BUILD/suites/pillow/tree/Tests/images"/*.gif "$CODECS/src/giflib/tree/pic"/*.gif \
            "$BUILD/fuzz/corpus/$target/" 2>/dev/null || true
        echo "fuzzing $target for ${seconds}s"
        (cd "$BUILD/fuzz" && LSAN_OPTIONS="suppressions=$ROOT/fuzz/leaks.supp" \
            "./fuzz/$target" -max_total_time="$seconds" -print_final_stats=1 \
            "corpus/$target" >"$BUILD/fuzz/$target.log" 2>&1) ||
            { status=1; tail -40 "$BUILD/fuzz/$target.log"; }
        grep -E '^stat::number_of_executed_units' "$BUILD/fuzz/$target.log" || true
    done
    return $status
}

build_windows() {
    build_codecs &&
    cmake -S "$ROOT" -B "$BUILD/windows" -G Ninja \
        -DCMAKE_TOOLCHAIN_FILE="$ROOT/cmake/mingw-w64.cmake" \
        -DKROMATEX_CODECS_PREFIX="$CODECS_PREFIX" \
        -DKROMATEX_HIGH_DPI_PREFIX="$HIGH_DPI_PREFIX" \
        -DKROMATEX_JXL_PICTURE="$BUILD/native/tests/jxl-picture" >/dev/null &&
        cmake --build "$BUILD/windows" -j "$JOBS"
}

# Wine keeps all its state inside the build folder, with its debug output and its Mono and
# Gecko installers off.
export WINEPREFIX="$BUILD/wine-prefix"
# A second prefix whose system runs at 144 dpi, for the tests that depend on the size.
HIGH_DPI_PREFIX="$BUILD/wine-prefix-144"
export WINEARCH=win64
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree=;mshtml="

XVFB_PID=
# Starts a persistent wineserver on a private Xvfb display (or, with --use-display, on the
# display already set), making the prefix on first use.
start_wine_session() {
    if [ "${1:-}" != --use-display ] || [ -z "${DISPLAY:-}" ]; then
        local displayFile
        displayFile=$(mktemp)
        Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$displayFile" >/dev/null 2>&1 &
        XVFB_PID=$!
        local tries=0
        until [ -s "$displayFile" ] || [ $tries -ge 100 ]; do sleep 0.1; tries=$((tries + 1)); done
        export DISPLAY=":$(cat "$displayFile")"
        rm -f "$displayFile"
    fi
    trap stop_wine_session EXIT
    mkdir -p "$WINEPREFIX"
    wineserver -p >/dev/null 2>&1
    if [ ! -f "$WINEPREFIX/.kromatex-ready" ]; then
        echo "making the Wine prefix in build/wine-prefix (once; about a minute)"
        wine wineboot --init >/dev/null 2>&1
        # No window manager runs in Xvfb: unmanaged windows hide and close at once.
        wine reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f >/dev/null 2>&1
        # Pages are handed on to the Linux side's browser, as on a desktop.
        wine reg add 'HKCR\.html' /ve /d htmlfile /f >/dev/null 2>&1
        wine reg add 'HKCR\.htm' /ve /d htmlfile /f >/dev/null 2>&1
        # Debian's Wine does not read its own fonts from where fonts-wine puts them: install them
        # into the prefix's Fonts folder, as fonts are installed on Windows.
        cp /usr/share/wine/fonts/*.ttf /usr/share/wine/fonts/*.fon "$WINEPREFIX/drive_c/windows/Fonts/"
        touch "$WINEPREFIX/.kromatex-ready"
    fi
    # Wine's background services start with the first program and keep its output open: start
    # them here, away from any pipe that a test runner reads.
    wine wineboot >/dev/null 2>&1 </dev/null
}

# The 144 dpi prefix: a copy of the first with its system dpi set, read when its wineserver
# starts, which then stays for the run like the first one.
start_high_dpi_session() {
    if [ ! -f "$HIGH_DPI_PREFIX/.kromatex-ready" ]; then
        rm -rf "$HIGH_DPI_PREFIX"
        # The first prefix's registry is whole on disk once its server has ended.
        wineserver -k >/dev/null 2>&1 || true
        wineserver -w
        cp -a "$WINEPREFIX" "$HIGH_DPI_PREFIX"
        wineserver -p >/dev/null 2>&1
        wine wineboot >/dev/null 2>&1 </dev/null
        WINEPREFIX="$HIGH_DPI_PREFIX" wineserver -p >/dev/null 2>&1
        WINEPREFIX="$HIGH_DPI_PREFIX" wine reg add 'HKCU\Control Panel\Desktop' /v LogPixels \
            /t REG_DWORD /d 144 /f >/dev/null 2>&1
        WINEPREFIX="$HIGH_DPI_PREFIX" wineserver -k >/dev/null 2>&1 || true
        WINEPREFIX="$HIGH_DPI_PREFIX" wineserver -w
        touch "$HIGH_DPI_PREFIX/.kromatex-ready"
    fi
    WINEPREFIX="$HIGH_DPI_PREFIX" wineserver -p >/dev/null 2>&1
    WINEPREFIX="$HIGH_DPI_PREFIX" wine wineboot >/dev/null 2>&1 </dev/null
}

# A volume with no room, for the tests of a full disk: a 1 MiB tmpfs as Wine's drive Q:, where
# the machine lets root mount one. The Wine session's end removes it.
FULL_VOLUME="$BUILD/full-volume"
mount_full_volume() {
    [ "$(id -u)" -eq 0 ] || return 0
    mkdir -p "$FULL_VOLUME"
    mountpoint -q "$FULL_VOLUME" || mount -t tmpfs -o size=1m tmpfs "$FULL_VOLUME" 2>/dev/null || return 0
    ln -sfn "$FULL_VOLUME" "$WINEPREFIX/dosdevices/q:"
    export KROMATEX_FULL_DRIVE='Q:'
}

unmount_full_volume() {
    rm -f "$WINEPREFIX/dosdevices/q:"
    if mountpoint -q "$FULL_VOLUME" 2>/dev/null; then umount "$FULL_VOLUME" || true; fi
}

stop_wine_session() {
    unmount_full_volume
    wineserver -k >/dev/null 2>&1 || true
    WINEPREFIX="$HIGH_DPI_PREFIX" wineserver -k >/dev/null 2>&1 || true
    if [ -n "$XVFB_PID" ]; then
        kill "$XVFB_PID" 2>/dev/null || true
        wait "$XVFB_PID" 2>/dev/null || true
        XVFB_PID=
    fi
}
