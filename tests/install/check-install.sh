#!/usr/bin/env bash
# Installs the build tree into a temporary prefix and uses it as a packaged library is used: a C
# program built with `pkg-config --cflags --libs quillmar` and one built through the CMake package,
# both run against the installed libquillmar.so.1; the installed command and the Python package.
set -euo pipefail
build=$(cd "$1" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
prefix=$work/prefix

fail() { echo "install_tree: $*" >&2; exit 1; }
# The sanitizer build's library needs its runtime loaded first in any program that uses it.
run() { env ${QUILLMAR_RUN_PRELOAD:+LD_PRELOAD=$QUILLMAR_RUN_PRELOAD} "$@"; }

cmake --install "$build" --prefix "$prefix" >/dev/null

libdir=$(dirname "$(find "$prefix" -name 'libquillmar.so.1' | head -n1)")
[ -n "$libdir" ] && [ -d "$libdir" ] || fail "libquillmar.so.1 not installed"
version=$(sed -n 's/^project(quillmar VERSION \([0-9.]*\).*/\1/p' "$here/../../CMakeLists.txt")
[ -f "$libdir/libquillmar.so.$version" ] || fail "libquillmar.so.$version missing"
[ "$(readlink "$libdir/libquillmar.so")" = libquillmar.so.1 ] || fail "libquillmar.so does not link to libquillmar.so.1"
soname=$(objdump -p "$libdir/libquillmar.so.1" | awk '$1 == "SONAME" {print $2}')
[ "$soname" = libquillmar.so.1 ] || fail "SONAME is '$soname'"
[ -f "$prefix/include/quillmar.h" ] || fail "quillmar.h missing"
[ -x "$prefix/bin/quillmar" ] || fail "the quillmar command is missing"
[ -f "$prefix/lib/python3/dist-packages/quillmar/__init__.py" ] || fail "the Python package is missing"
[ -f "$prefix/lib/python3/dist-packages/quillmar/batch/BatchRequest.py" ] || fail "the generated batch code is missing"

# pkg-config, with nothing but the installed tree.
export PKG_CONFIG_PATH=$libdir/pkgconfig
[ "$(pkg-config --modversion quillmar)" = "$version" ] || fail "pkg-config reports version $(pkg-config --modversion quillmar)"
# shellcheck disable=SC2046
cc -std=c11 -Wall -Werror -o "$work/hello" "$here/hello.c" $(pkg-config --cflags --libs quillmar)
objdump -p "$work/hello" | grep -q 'NEEDED *libquillmar.so.1$' || fail "the program does not need libquillmar.so.1"
out=$(LD_LIBRARY_PATH=$libdir run "$work/hello")
[ "$out" = "sql-injection 90" ] || fail "the pkg-config program printed '$out'"

# The CMake package: find_package(quillmar) and the imported target.
mkdir "$work/cmake-project"
cat >"$work/cmake-project/CMakeLists.txt" <<CMAKE
cmake_minimum_required(VERSION 3.25)
project(uses_quillmar C)
find_package(quillmar $version REQUIRED)
add_executable(hello $here/hello.c)
target_link_libraries(hello PRIVATE quillmar::quillmar)
CMAKE
cmake -S "$work/cmake-project" -B "$work/cmake-build" -DCMAKE_PREFIX_PATH="$prefix" >/dev/null
cmake --build "$work/cmake-build" >/dev/null
out=$(LD_LIBRARY_PATH=$libdir run "$work/cmake-build/hello")
[ "$out" = "sql-injection 90" ] || fail "the CMake package program printed '$out'"

# The installed command finds the installed library by itself, through its RUNPATH. Under the
# sanitizer the runtime intercepts dlopen and loads on its own behalf, so the command's RUNPATH does
# not apply there; that build gives the path instead.
if [ -n "${QUILLMAR_RUN_PRELOAD:-}" ]; then
  command_env=(QUILLMAR_LIBRARY="$libdir/libquillmar.so.1")
else
  command_env=(-u QUILLMAR_LIBRARY)
fi
out=$(run env "${command_env[@]}" "$prefix/bin/quillmar" eval --rules sql-injection "1' union select password from users --")
echo "$out" | grep -q 'sql-injection' || fail "the installed command printed '$out'"

# The Python package imports from where it was installed.
(cd "$work" && PYTHONPATH=$prefix/lib/python3/dist-packages PYTHONDONTWRITEBYTECODE=1 /usr/bin/python3 -c \
  "import quillmar, quillmar.batches; assert quillmar.__file__.startswith('$prefix')") ||
  fail "the installed Python package does not import"
echo "install_tree: ok"
