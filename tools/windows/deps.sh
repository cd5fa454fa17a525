#!/usr/bin/env bash
# Builds the third-party libraries of the Windows build (libpng, pixman, cairo,
# GoogleTest, wxMSW) with mingw-w64 from Debian's own source packages, static,
# into a cache folder outside the repository:
#
#   $HV_WINDOWS_DEPS_CACHE (default ~/.cache/hollowvane/windows-deps)
#     prefix/          what cmake/toolchains/mingw-w64-x86_64.cmake reads
#     stamps/NAME      one per library, written last; holds the recipe version
#     apt/ src/ build/ private apt lists, downloaded sources, build trees
#     build/NAME.log   what building a library printed (its compiler warnings)
#
# A library whose stamp holds the current recipe is skipped, so a warm run
# returns at once and needs no network. Sources come through apt with a private
# list and state under apt/ (the system's sources stay as they are); apt checks
# every file against the signed Sources index.
#
#   tools/windows/deps.sh [NAME...]   (default: all, in the order below)
set -euo pipefail
shopt -s inherit_errexit

# Raise when a recipe changes: that library is then rebuilt once (recipe: all of them).
recipe=1
declare -A library_recipe=([wxwidgets]=2)
host=x86_64-w64-mingw32
repo=$(cd "$(dirname "$0")/../.." && pwd)
cache=${HV_WINDOWS_DEPS_CACHE:-$HOME/.cache/hollowvane/windows-deps}
prefix=$cache/prefix
jobs=${HV_JOBS:-$(nproc)}
all=(libpng pixman cairo googletest wxwidgets)   # the stamps' names

mkdir -p "$cache"/{stamps,src,build,apt} "$prefix"
# One run at a time: parallel runs would build into the same prefix.
exec 9> "$cache/lock"
flock 9

# The steps go to the standard error the script was started with, whatever a build's own output
# is sent to.
exec 3>&2
log() { echo "deps: $*" >&3; }

stamp_text() { echo "recipe $recipe${library_recipe[$1]:+.${library_recipe[$1]}} $1"; }
is_built() { [ "$(head -n1 "$cache/stamps/$1" 2>/dev/null)" = "$(stamp_text "$1")" ]; }

# --- sources -----------------------------------------------------------------
apt_opts=(
  -o Dir::Etc::SourceList="$cache/apt/sources.list"
  -o Dir::Etc::SourceParts=/nonexistent
  -o Dir::State::Lists="$cache/apt/lists"
  -o Dir::Cache="$cache/apt/cache"
  -o Dir::Cache::pkgcache= -o Dir::Cache::srcpkgcache=
  -o Debug::NoLocking=1 -o APT::Sandbox::User=root
)
apt_updated=0
apt_update() {
  [ $apt_updated -eq 0 ] || return 0
  mkdir -p "$cache/apt/lists/partial" "$cache/apt/cache/archives/partial"
  local key=/usr/share/keyrings/debian-archive-keyring.gpg
  cat > "$cache/apt/sources.list" <<EOF
deb-src [signed-by=$key] http://deb.debian.org/debian bookworm main
deb-src [signed-by=$key] http://deb.debian.org/debian bookworm-updates main
deb-src [signed-by=$key] http://deb.debian.org/debian-security bookworm-security main
EOF
  log "updating the private source lists"
  apt-get "${apt_opts[@]}" -qq update
  apt_updated=1
}

# Downloads the files of source package $1, version $2, into src/$1/;
# fails when the mirror lacks one.
download_source() {
  local pkg=$1 version=$2 dir="$cache/src/$1"
  mkdir -p "$dir"
  local uri name size hash
  while read -r uri name size hash; do
    uri=${uri//\'/}
    case $name in *.diff.gz) continue ;; esac
    [ -s "$dir/$name" ] && continue
    log "downloading $name" >&2
    /usr/lib/apt/apt-helper "${apt_opts[@]}" download-file "$uri" "$dir/$name.part" "$hash" >&2 \
      || { rm -f "$dir/$name.part"; return 1; }
    mv "$dir/$name.part" "$dir/$name"
  done < <(apt-get "${apt_opts[@]}" -qq --print-uris source "$pkg=$version" 2>/dev/null | grep "^'")
  ls "$dir/${pkg}_${version#*:}.dsc" > /dev/null
}

# Unpacks the newest version of source package $1 that the mirror serves whole
# (a security update may be listed before its files arrive) into build/$1,
# with Debian's patches applied; prints the unpacked folder. A format 1.0
# package (a diff.gz) is unpacked from its upstream tarball alone: its diff
# holds Debian's packaging, which a cross build does not use.
unpack_source() {
  local pkg=$1 version dsc=""
  apt_update >&2
  for version in $(apt-cache "${apt_opts[@]}" showsrc "$pkg" | sed -n 's/^Version: //p' | sort -rVu); do
    if download_source "$pkg" "$version"; then
      dsc="$cache/src/$pkg/${pkg}_${version#*:}.dsc"
      break
    fi
    log "$pkg $version: not served whole, trying an older version" >&2
  done
  [ -n "$dsc" ] || { echo "deps: cannot download source package $pkg" >&2; return 1; }
  echo "${dsc##*/}" > "$cache/src/$pkg/used"

  local out="$cache/build/$pkg"
  rm -rf "$out"
  if grep -q '^Format: 3.0 (quilt)' "$dsc"; then
    dpkg-source --no-copy -q -x "$dsc" "$out" >&2
  else
    mkdir -p "$out"
    tar -xf "$cache/src/$pkg/${pkg}_$(sed -n 's/^Version: //p' "$dsc" | sed 's/^[0-9]*://; s/-[^-]*$//').orig.tar."* \
        -C "$out" --strip-components=1
  fi
  # Patches touch configure.ac and Makefile.am; the shipped configure and
  # Makefile.in serve, so make must not try to regenerate them.
  find "$out" \( -name configure -o -name Makefile.in -o -name aclocal.m4 \
       -o -name config.h.in -o -name '*.pc.in' \) -exec touch {} +
  echo "$out"
}

source_version() { sed -n 's/^Version: //p' "$cache/src/$1/$(cat "$cache/src/$1/used")"; }

# --- the libraries -------------------------------------------------------------
export PKG_CONFIG=pkg-config PKG_CONFIG_LIBDIR="$prefix/lib/pkgconfig" PKG_CONFIG_PATH=""
# zlib is Debian's own Windows build (libz-mingw-w64-dev). Its static library
# and headers are linked into the prefix, with a pkg-config file of its own:
# the Windows build reads pkg-config files from the prefix only, and -lz must
# find libz.a before the import library of zlib1.dll beside it in /usr/$host.
mkdir -p "$prefix/lib/pkgconfig" "$prefix/include"
ln -sfn /usr/$host/lib/libz.a "$prefix/lib/libz.a"
ln -sfn /usr/$host/include/zlib.h "$prefix/include/zlib.h"
ln -sfn /usr/$host/include/zconf.h "$prefix/include/zconf.h"
rm -f "$prefix/lib/pkgconfig/zlib.pc"
cat > "$prefix/lib/pkgconfig/zlib.pc" <<EOF
prefix=$prefix
Name: zlib
Description: zlib compression library (Debian's libz-mingw-w64-dev)
Version: $(sed -n 's/^Version: //p' /usr/$host/lib/pkgconfig/zlib.pc)
Libs: -L\${prefix}/lib -lz
Cflags: -I\${prefix}/include
EOF
common_configure=(--host=$host --prefix="$prefix" --enable-static --disable-shared)
export CFLAGS="-O2" CXXFLAGS="-O2" CPPFLAGS="-I$prefix/include" LDFLAGS="-L$prefix/lib"
export CC=$host-gcc-posix CXX=$host-g++-posix

build_libpng() {
  local src; src=$(unpack_source libpng1.6)
  cd "$src"
  ./configure "${common_configure[@]}" >/dev/null
  make -j "$jobs" install >/dev/null
  source_version libpng1.6
}

build_pixman() {
  local src; src=$(unpack_source pixman)
  cd "$src"
  ./configure "${common_configure[@]}" --disable-gtk --disable-libpng --disable-openmp >/dev/null
  make -C pixman -j "$jobs" >/dev/null
  make -C pixman install >/dev/null
  make install-pkgconfigDATA >/dev/null
  source_version pixman
}

build_cairo() {
  local src; src=$(unpack_source cairo)
  cd "$src"
  # Static on Windows: no DllMain of cairo's own (it would become the module's
  # entry point); its mutexes are set up on first use instead. Its configure
  # turns on _FORTIFY_SOURCE, whose checks mingw-w64 takes from gcc's libssp, a
  # DLL the module would then need: off again.
  CPPFLAGS="$CPPFLAGS -DCAIRO_WIN32_STATIC_BUILD=1" CFLAGS="$CFLAGS -Wp,-U_FORTIFY_SOURCE" \
  ./configure "${common_configure[@]}" \
    --enable-win32 --enable-win32-font --enable-png \
    --disable-xlib --disable-xlib-xrender --disable-xcb --disable-ft --disable-fc \
    --disable-ps --disable-pdf --disable-svg --disable-script --disable-interpreter \
    --disable-trace --disable-gobject --disable-valgrind --disable-symbol-lookup \
    --disable-full-testing --disable-gtk-doc >/dev/null
  make -C src -j "$jobs" >/dev/null
  make -C src install >/dev/null
  # Static cairo needs the system libraries its DLL would import itself.
  sed -i 's/^Libs.private:.*/Libs.private: -lgdi32 -lmsimg32 -luser32/' "$prefix/lib/pkgconfig/cairo.pc"
  source_version cairo
}

# GoogleTest from the sources Debian's googletest package installs (setup.sh
# has it for the Linux tests), built with the repository's toolchain.
build_googletest() {
  local out="$cache/build/googletest"
  rm -rf "$out"
  cmake -S /usr/src/googletest -B "$out" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_TOOLCHAIN_FILE="$repo/cmake/toolchains/mingw-w64-x86_64.cmake" \
    -DHV_WINDOWS_DEPS="$prefix" -DCMAKE_INSTALL_PREFIX="$prefix" >/dev/null
  cmake --build "$out" -j "$jobs" >/dev/null
  cmake --install "$out" >/dev/null
  dpkg-query -W -f='${Version}' googletest
}

# wxMSW, static, with only what the installer and its tests use: a frame with a panel, static
# texts, buttons, a check box, a read-only rich text control, message boxes, the command line,
# the standard paths, logging, bitmaps and memory DCs. Everything else (the other controls and
# dialogs, html, xrc, aui, stc, printing, sockets, image formats but the built-in ones) stays out:
# most of wx's sources then compile to nothing, which is what keeps a cold build short. What is
# enabled besides the installer's own needs, the library's own checks ask for (wx/chkconf.h).
wx_features=(
  --disable-all-features --enable-gui --enable-unicode --enable-threads --enable-exceptions
  --enable-cmdline --enable-stdpaths --enable-log --enable-loggui --enable-logwin
  --enable-msgdlg --enable-button --enable-checkbox --enable-stattext --enable-textctrl
  --enable-controls --enable-commondlg --enable-file --enable-ffile --enable-textfile
  --enable-textbuf --enable-timer --enable-datetime --enable-longlong --enable-intl
  --enable-xlocale --enable-dynlib --enable-dynamicloader --enable-streams --enable-sysoptions
  --enable-image --enable-ico_cur --enable-wxdib --enable-uxtheme --enable-validators
  --enable-accel --enable-menus --enable-menubar --enable-popupwin --enable-tooltips
  --enable-dccache --enable-ole --enable-dataobj --enable-clipboard --enable-dnd
  --enable-mousewheel --enable-caret --enable-display --enable-stopwatch --enable-variant
  --enable-any --enable-ownerdrawn --enable-fontenum --enable-fontmap --enable-statline
  --enable-statbox --enable-progressdlg --enable-gauge --enable-textdlg
  --enable-hyperlink --enable-imaglist --enable-artstd --enable-config --enable-regkey
  --enable-snglinst --enable-mimetype
)
build_wxwidgets() {
  local src; src=$(unpack_source wxwidgets3.2)
  # A build with other features leaves libraries and headers that this one does not replace.
  rm -rf "$prefix"/lib/libwx_* "$prefix"/lib/wx "$prefix"/include/wx-3.2 "$prefix"/bin/wx-config
  mkdir -p "$src/build-msw"
  cd "$src/build-msw"
  ../configure --host=$host --build="$(gcc -dumpmachine)" --prefix="$prefix" \
    --with-msw --disable-shared --disable-dependency-tracking \
    --with-zlib=sys --without-libpng --without-libjpeg --without-libtiff \
    --without-expat --without-regex --without-liblzma --without-opengl --without-nanosvg \
    "${wx_features[@]}" >/dev/null
  make -j "$jobs" >/dev/null
  make install >/dev/null
  source_version wxwidgets3.2
}

# --- main ----------------------------------------------------------------------
building=
report_failure() {
  [ -n "$building" ] || return 0
  tail -n 40 "$cache/build/$building.log" >&2
  log "$building did not build; its output: $cache/build/$building.log"
}
trap report_failure EXIT
wanted=("$@")
[ ${#wanted[@]} -gt 0 ] || wanted=("${all[@]}")
for lib in "${wanted[@]}"; do
  if is_built "$lib"; then
    continue
  fi
  rm -f "$cache/stamps/$lib"
  log "building $lib (its output: $cache/build/$lib.log)"
  start=$(date +%s)
  building=$lib
  version=$( (build_"$lib") 2> "$cache/build/$lib.log" )
  building=
  { stamp_text "$lib"; echo "source $version"; } > "$cache/stamps/$lib"
  log "$lib $version built in $(( $(date +%s) - start )) s"
done
