# The codec libraries of the modern picture kinds, built for Windows from Debian's own source
# packages with the MinGW-w64 toolchain, statically, once: the result and the versions that came
# stay in build/codecs. Sourced by common.sh.

CODECS="$BUILD/codecs"
CODECS_PREFIX="$CODECS/prefix"
# Each package's name, in the order they build on each other.
CODEC_PACKAGES=(lcms2 libjpeg-turbo libwebp libde265 dav1d libheif highway brotli jpeg-xl libspng tiff
    giflib)
# zlib comes built for MinGW-w64 from Debian itself.
CODEC_BUILD_PACKAGES=(dpkg-dev meson nasm pkg-config libz-mingw-w64-dev)
# The same libraries for the native build: tests, sanitizers and fuzzing.
CODEC_NATIVE_PACKAGES=(liblcms2-dev libjpeg62-turbo-dev libwebp-dev libheif-dev libjxl-dev
    libspng-dev libtiff-dev libgif-dev)

# Fetches a package's source from Debian's registry into FOLDER/PACKAGE/tree, through a private
# source list derived from the system's own, so that no host is named here and the machine's apt
# set-up stays untouched.
fetch_debian_source() {
    local folder=$1 package=$2 apt_dir="$CODECS/apt"
    mkdir -p "$apt_dir/lists/partial" "$apt_dir/cache/archives/partial" "$folder"
    local apt=(-o Dir::Etc::SourceList=/dev/null -o Dir::Etc::SourceParts="$apt_dir"
        -o Dir::State::Lists="$apt_dir/lists" -o Dir::Cache="$apt_dir/cache")
    if [ ! -f "$apt_dir/.updated" ]; then
        local list
        for list in /etc/apt/sources.list.d/*.sources; do
            sed 's/^Types: deb$/Types: deb-src/' "$list"
            echo
        done >"$apt_dir/src.sources"
        apt-get "${apt[@]}" update -q >/dev/null && touch "$apt_dir/.updated"
    fi
    rm -rf "${folder:?}/$package"
    mkdir -p "$folder/$package"
    # The newest revision first; where the registry does not serve it (a security update that
    # this machine's mirror lacks), the release's own.
    local wanted
    for wanted in "$package" "$package/bookworm"; do
        (cd "$folder/$package" && apt-get "${apt[@]}" source -q --download-only "$wanted" \
            >/dev/null 2>&1) && break
        rm -f "$folder/$package"/*
    done
    (cd "$folder/$package" && dpkg-source -q -x ./*.dsc tree >/dev/null 2>&1)
}

# The formats' public test suites that the codecs' own sources lack: the BMP suite and the GIF
# test pictures as Pillow's source carries them, kept alone.
fetch_test_suites() {
    local images="$BUILD/suites/pillow/tree/Tests/images" kept="$BUILD/suites/kept"
    [ -d "$images/bmp/g" ] && [ -f "$images/hopper.gif" ] && return 0
    fetch_debian_source "$BUILD/suites" pillow || return 1
    rm -rf "$kept" && mkdir -p "$kept" &&
        mv "$images/bmp" "$images"/*.gif "$kept/" &&
        rm -rf "$BUILD/suites/pillow" &&
        mkdir -p "$(dirname "$images")" &&
        mv "$kept" "$images"
}

# A codec library's source, its version noted for the notice.
fetch_codec_source() {
    local package=$1
    fetch_debian_source "$CODECS/src" "$package" || return 1
    local dsc
    dsc=$(ls "$CODECS/src/$package"/*.dsc)
    echo "$package $(sed -n 's/^Version: //p' "$dsc")" >>"$CODECS/versions.txt"
}

# A CMake toolchain for the libraries, finding what was built before them.
codec_toolchain() {
    cat >"$CODECS/toolchain.cmake" <<EOF
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR AMD64)
set(CMAKE_C_COMPILER x86_64-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER x86_64-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER x86_64-w64-mingw32-windres)
set(CMAKE_FIND_ROOT_PATH /usr/x86_64-w64-mingw32 $CODECS_PREFIX)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
EOF
    cat >"$CODECS/cross.meson" <<EOF
[binaries]
c = 'x86_64-w64-mingw32-gcc-posix'
cpp = 'x86_64-w64-mingw32-g++-posix'
ar = 'x86_64-w64-mingw32-ar'
strip = 'x86_64-w64-mingw32-strip'
windres = 'x86_64-w64-mingw32-windres'
pkg-config = 'pkg-config'

[host_machine]
system = 'windows'
cpu_family = 'x86_64'
cpu = 'x86_64'
endian = 'little'
EOF
}

codec_cmake() {
    local tree=$1
    shift
    cmake -S "$tree" -B "$tree/build-mingw" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$CODECS/toolchain.cmake" \
        -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$CODECS_PREFIX" \
        -DCMAKE_PREFIX_PATH="$CODECS_PREFIX" -DBUILD_SHARED_LIBS=OFF "$@" >/dev/null &&
        cmake --build "$tree/build-mingw" -j "$JOBS" >/dev/null &&
        cmake --install "$tree/build-mingw" >/dev/null
}

codec_configure() {
    local tree=$1
    shift
    (cd "$tree" && ./configure -q --host=x86_64-w64-mingw32 --prefix="$CODECS_PREFIX" \
        --disable-shared --enable-static CC=x86_64-w64-mingw32-gcc-posix "$@" >/dev/null &&
        make -s -j "$JOBS" >/dev/null 2>&1 && make -s install >/dev/null 2>&1)
}

build_codec() {
    local package=$1 tree="$CODECS/src/$1/tree"
    case $package in
    lcms2) codec_configure "$tree" --without-jpeg --without-tiff ;;
    libjpeg-turbo) codec_cmake "$tree" -DENABLE_SHARED=OFF -DWITH_TURBOJPEG=OFF -DWITH_SIMD=ON ;;
    libwebp)
        codec_configure "$tree" --enable-libwebpdemux --enable-libwebpmux --disable-gl \
            --disable-sdl --disable-png --disable-jpeg --disable-tiff --disable-gif --disable-wic
        ;;
    libde265)
        # Its Windows branch makes every lock a kernel mutex and every condition an event, each
        # lock a trip to the kernel (under Wine to the wineserver): slim reader/writer locks and
        # condition variables instead, as its pthread branch has on Linux.
        (cd "$tree" && patch -s -p1 <"$ROOT/scripts/patches/libde265-srwlock.patch") &&
            echo "libde265: patched with scripts/patches/libde265-srwlock.patch" &&
            sed -i "s/^libde265 .*/& with scripts\/patches\/libde265-srwlock.patch/" \
                "$CODECS/versions.txt" &&
            codec_cmake "$tree" -DENABLE_SDL=OFF -DENABLE_DECODER=OFF -DENABLE_ENCODER=OFF
        ;;
    dav1d)
        (cd "$tree" && meson setup build-mingw --cross-file "$CODECS/cross.meson" \
            --prefix="$CODECS_PREFIX" --default-library=static --buildtype=release \
            -Denable_tools=false -Denable_tests=false >/dev/null &&
            ninja -C build-mingw >/dev/null && ninja -C build-mingw install >/dev/null)
        ;;
    libheif)
        codec_cmake "$tree" -DWITH_EXAMPLES=OFF -DWITH_GDK_PIXBUF=OFF -DENABLE_PLUGIN_LOADING=OFF \
            -DWITH_LIBDE265=ON -DWITH_DAV1D=ON -DWITH_AOM_DECODER=OFF -DWITH_AOM_ENCODER=OFF \
            -DWITH_X265=OFF -DWITH_RAV1E=OFF -DWITH_SvtEnc=OFF -DWITH_FFMPEG_DECODER=OFF \
            -DWITH_JPEG_DECODER=OFF -DWITH_JPEG_ENCODER=OFF -DWITH_OpenJPEG_DECODER=OFF \
            -DWITH_OpenJPEG_ENCODER=OFF -DBUILD_TESTING=OFF -DWITH_REDUCED_VISIBILITY=OFF
        ;;
    highway)
        codec_cmake "$tree" -DHWY_ENABLE_TESTS=OFF -DHWY_ENABLE_EXAMPLES=OFF \
            -DHWY_ENABLE_CONTRIB=OFF -DBUILD_TESTING=OFF
        ;;
    brotli) codec_cmake "$tree" -DBROTLI_DISABLE_TESTS=ON ;;
    jpeg-xl)
        # The library alone, on the highway, brotli and lcms2 built before it.
        codec_cmake "$tree" -DBUILD_TESTING=OFF -DJPEGXL_ENABLE_TOOLS=OFF \
            -DJPEGXL_ENABLE_DOXYGEN=OFF -DJPEGXL_ENABLE_MANPAGES=OFF -DJPEGXL_ENABLE_BENCHMARK=OFF \
            -DJPEGXL_ENABLE_EXAMPLES=OFF -DJPEGXL_ENABLE_JNI=OFF -DJPEGXL_ENABLE_SJPEG=OFF \
            -DJPEGXL_ENABLE_OPENEXR=OFF -DJPEGXL_ENABLE_SKCMS=OFF -DJPEGXL_ENABLE_PLUGINS=OFF \
            -DJPEGXL_ENABLE_FUZZERS=OFF -DJPEGXL_ENABLE_TRANSCODE_JPEG=OFF \
            -DJPEGXL_BUNDLE_LIBPNG=OFF -DJPEGXL_WARNINGS_AS_ERRORS=OFF \
            -DJPEGXL_FORCE_SYSTEM_BROTLI=ON -DJPEGXL_FORCE_SYSTEM_LCMS2=ON -DJPEGXL_FORCE_SYSTEM_HWY=ON
        ;;
    libspng)
        # On zlib, which Debian builds for MinGW-w64. Its static library is made beside the
        # shared one (its build cannot make the static one alone); the programs link the static.
        codec_cmake "$tree" -DSPNG_STATIC=ON -DBUILD_EXAMPLES=OFF
        ;;
    tiff)
        # The library alone, its JPEG (old-style too) through the libjpeg-turbo built before it,
        # its Deflate and PixarLog through zlib; no codings from libraries the programs lack.
        codec_cmake "$tree" -Dtiff-tools=OFF -Dtiff-tests=OFF -Dtiff-contrib=OFF -Dtiff-docs=OFF \
            -Dtiff-deprecated=OFF -Dcxx=OFF -Djpeg=ON -Dold-jpeg=ON -Djpeg12=OFF -Dzlib=ON \
            -Dpixarlog=ON -Dlzma=OFF -Dzstd=OFF -Dwebp=OFF -Djbig=OFF -Dlerc=OFF -Dlibdeflate=OFF
        ;;
    giflib)
        # Its makefile builds the shared library and the tools as well: the reading half of the
        # library alone, into a static one.
        (cd "$tree" && mkdir -p build-mingw "$CODECS_PREFIX/lib" "$CODECS_PREFIX/include" &&
            for source in dgif_lib gifalloc gif_err openbsd-reallocarray; do
                x86_64-w64-mingw32-gcc-posix -O2 -c "$source.c" -o "build-mingw/$source.o" || exit 1
            done &&
            x86_64-w64-mingw32-ar rcs "$CODECS_PREFIX/lib/libgif.a" build-mingw/*.o &&
            cp gif_lib.h "$CODECS_PREFIX/include/")
        ;;
    esac
}

# Builds what is not built yet; the versions that came are in build/codecs/versions.txt.
build_codecs() {
    mkdir -p "$CODECS"
    codec_toolchain
    local package
    for package in "${CODEC_PACKAGES[@]}"; do
        [ -f "$CODECS/.built-$package" ] && continue
        echo "building $package for Windows from Debian's source (once)"
        sed -i "/^$package /d" "$CODECS/versions.txt" 2>/dev/null || true
        # In a shell of its own: the libraries find each other, and nothing else is changed.
        fetch_codec_source "$package" &&
            (export PKG_CONFIG_LIBDIR="$CODECS_PREFIX/lib/pkgconfig" && build_codec "$package") ||
            { echo "the build of $package failed" >&2; return 1; }
        touch "$CODECS/.built-$package"
    done
}
