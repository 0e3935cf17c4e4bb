#!/bin/sh
# Builds vokcolor.exe for the Windows console from the same sources as the
# POSIX tool, with MinGW-w64, linked statically: it needs KERNEL32 and the C
# runtime that every Windows has, nothing else.
#   src/pc/windows/build.sh [output directory]      (default: build-windows)
# CXX picks the compiler (x86_64-w64-mingw32-g++); WERROR=1 makes warnings
# errors, as the test build does.
set -eu

here=$(cd "$(dirname "$0")" && pwd)
src=$(cd "$here/../.." && pwd)
out=${1:-build-windows}
CXX=${CXX:-x86_64-w64-mingw32-g++}
werror=
[ "${WERROR:-0}" = 1 ] && werror=-Werror

if ! command -v "$CXX" >/dev/null 2>&1; then
    echo "$CXX not found: install g++-mingw-w64-x86-64 (Debian, Ubuntu)" >&2
    exit 1
fi

mkdir -p "$out/obj"
out=$(cd "$out" && pwd)

flags="-std=c++20 -O2 -I$src -fno-exceptions -fno-rtti -ffunction-sections -fdata-sections
 -Wall -Wextra -Wpedantic -Wshadow -Wcast-qual $werror"

sources="$(grep -v '^#' "$src/core-sources.txt")
 pc/emulated/machine.cpp pc/terminal/glyphs.cpp
 pc/windows/console.cpp pc/windows/files.cpp pc/windows/input.cpp pc/windows/main.cpp"

objects=""
for s in $sources; do
    o="$out/obj/$(echo "$s" | tr / _ | sed 's/\.cpp$/.o/')"
    # shellcheck disable=SC2086
    "$CXX" $flags -c "$src/$s" -o "$o"
    objects="$objects $o"
done

# shellcheck disable=SC2086
"$CXX" -static -s -Wl,--gc-sections -o "$out/vokcolor.exe" $objects
echo "$out/vokcolor.exe: $(wc -c <"$out/vokcolor.exe") bytes"
