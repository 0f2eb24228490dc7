#!/usr/bin/env bash
# File > Save As… works for a document that has not been changed: the menu item is enabled (photographed),
# Shift+Ctrl+S writes a copy under the new name, byte for byte, the original stays as it was, and the
# window then stands for the copy.
. "$(dirname "$0")/lib.sh"
desktop_start
F="$T/files"
open_perl_module orig.pm
click 18 12
wait_popup
screenshot file-menu >/dev/null
key Escape
key shift+ctrl+s
save_file 'Save' "$F/copy.pm"
expect_saved_as "$F/copy.pm"
expect_bytes "$F/orig.pm" "$T/expected"
qv_expect_alive "after Save As"
qv_quit
