#!/usr/bin/env bash
# `make install` (cmake --install) gives a program that runs from its new place on its own: no
# binary of the installed bundle searches the build folder for libraries (only $ORIGIN-relative
# RUNPATHs), and the desktop entry's StartupWMClass is the class of the window the installed
# launcher opens, so that docks tie the window to its launcher.
. "$(dirname "$0")/lib.sh"
desktop_start
build=$(cd "$(dirname "$QV_EXE")/../../.." && pwd)
[ -f "$build/cmake_install.cmake" ] || fail "no build folder above $QV_EXE"
P="$T/prefix"
cmake --install "$build" --prefix "$P" >"$T/install.log" 2>&1 || fail "cmake --install failed: $(tail -n 5 "$T/install.log")"
checked=0
while IFS= read -r -d '' f; do
  head -c 4 "$f" | grep -q 'ELF' || continue
  checked=$((checked + 1))
  path=$(readelf -d "$f" 2>/dev/null | grep -E 'RUNPATH|RPATH' | sed 's/.*\[\(.*\)\]/\1/')
  IFS=: read -ra parts <<<"$path"
  for p in "${parts[@]}"; do
    case "$p" in '$ORIGIN'*) ;; *) fail "${f#$P/} searches '$p' for libraries (RUNPATH $path)" ;; esac
  done
done < <(find "$P" -type f -print0)
[ "$checked" -ge 5 ] || fail "only $checked programs and libraries were installed"
entry="$P/share/applications/com.brindlecote.Quorvel.desktop"
wmclass=$(sed -n 's/^StartupWMClass=//p' "$entry")
[ -n "$wmclass" ] || fail "the desktop entry names no StartupWMClass"

printf 'print 1\n' > "$T/files/one.pl"
"$P/bin/quorvel" "$T/files/one.pl" >>"$T/qv.log" 2>&1 &
QV_PID=$!
wait_window '^one\.pl$'
class=$(xprop -id "$QV_WINDOW" WM_CLASS | sed 's/.*= //')
note "window class $class, desktop entry StartupWMClass=$wmclass"
case "$class" in *"\"$wmclass\"") ;; *) fail "the window's class is $class, the desktop entry says $wmclass" ;; esac
screenshot installed >/dev/null
qv_quit
