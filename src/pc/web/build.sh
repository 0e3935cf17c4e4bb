#!/bin/sh
# Builds the page: index.html, one file that holds the program (compiled to
# WebAssembly with emscripten) and the script around it, so that it works
# opened from disk as well as from any web server.
#   src/pc/web/build.sh [output directory]      (default: build-web)
# EMCC picks the compiler (emcc); WERROR=1 makes warnings errors, as the
# test build does.
set -eu

here=$(cd "$(dirname "$0")" && pwd)
src=$(cd "$here/../.." && pwd)
out=${1:-build-web}
EMCC=${EMCC:-emcc}
werror=
[ "${WERROR:-0}" = 1 ] && werror=-Werror

if ! command -v "$EMCC" >/dev/null 2>&1; then
    echo "$EMCC not found: install emscripten (Debian, Ubuntu)" >&2
    exit 1
fi
# Debian's emscripten finds its JavaScript modules (acorn) where Debian's
# nodejs puts them; a node from elsewhere does not look there.
if [ -d /usr/share/nodejs ]; then
    NODE_PATH=${NODE_PATH:+$NODE_PATH:}/usr/share/nodejs
    export NODE_PATH
fi

mkdir -p "$out/obj"
out=$(cd "$out" && pwd)

flags="-std=c++20 -Oz -I$src -fno-exceptions -fno-rtti
 -Wall -Wextra -Wpedantic -Wshadow -Wcast-qual -Wno-dollar-in-identifier-extension $werror"

sources="$(grep -v '^#' "$src/core-sources.txt")
 pc/emulated/machine.cpp
 pc/web/files.cpp pc/web/keys.cpp pc/web/page.cpp pc/web/main.cpp"

objects=""
for s in $sources; do
    o="$out/obj/$(echo "$s" | tr / _ | sed 's/\.cpp$/.o/')"
    # shellcheck disable=SC2086
    "$EMCC" $flags -c "$src/$s" -o "$o"
    objects="$objects $o"
done

# ASYNCIFY lets the key wait sleep until the page hears a key; it must go
# on instrumenting indirect calls, since the core reaches that wait through
# function pointers.
# shellcheck disable=SC2086
"$EMCC" -Oz $objects -o "$out/obj/vok.js" \
    -sASYNCIFY=1 -sMODULARIZE=1 -sEXPORT_NAME=createVok -sENVIRONMENT=web \
    -sFILESYSTEM=0 -sINITIAL_MEMORY=1048576 -sTOTAL_STACK=65536 -sALLOW_MEMORY_GROWTH=0 \
    -sEXPORTED_FUNCTIONS=_main,_web_key_text,_web_code_text,_web_key_word,_web_palette

# The page: its HTML with the program and the page's script in place of the
# marker line. The WebAssembly goes in as text: a page opened from disk may
# not fetch a file beside it.
if grep -qi '</script' "$out/obj/vok.js" "$here/page.js"; then
    echo "a script holds </script>: it cannot be inlined" >&2
    exit 1
fi
{
    sed -n '1,/<!-- the program -->/p' "$here/page.html" | sed '$d'
    echo '<script>'
    printf 'const vokWasm = "%s";\n' "$(base64 -w0 "$out/obj/vok.wasm")"
    cat "$out/obj/vok.js"
    cat "$here/page.js"
    echo '</script>'
    sed -n '/<!-- the program -->/,$p' "$here/page.html" | sed '1d'
} >"$out/index.html"
echo "$out/index.html: $(wc -c <"$out/index.html") bytes"
