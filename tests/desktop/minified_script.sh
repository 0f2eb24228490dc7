#!/usr/bin/env bash
# A minified script (jQuery twelve times over, on one line of a megabyte) opens at once, coloured,
# with no empty pane above the text; a character typed at its start and one at its end are saved.
. "$(dirname "$0")/lib.sh"
src=/usr/share/javascript/jquery/jquery.min.js
[ -r "$src" ] || fail "no $src (scripts/install-deps installs libjs-jquery)"
desktop_start
F="$T/files"
for i in $(seq 12); do tr -d '\n' < "$src"; done > "$F/site.min.js"
{ printf x; cat "$F/site.min.js"; printf y; } > "$T/expected"
stamp=$(file_stamp "$F/site.min.js")
qv_start "$F/site.min.js"
wait_window 'site\.min\.js'
# The window is answering: a key goes in and the title shows the change. A hang fails by the limit.
type_text x
wait_until "$QV_WAIT" bash -c "xdotool getwindowname $QV_WINDOW | grep -q '^\\*'" ||
  fail "the typed key does not show the text changed (title: $(xdotool getwindowname "$QV_WINDOW"))"
shot=$(screenshot opened)
# Coloured text from the top of the text area down: a good share of its ink is not grey.
window_origin
coloured=$(convert "$shot" -crop "700x300+$((QV_WX + 60))+$((QV_WY + 120))" +repage -colorspace HSL \
  -channel G -separate -threshold 40% -format '%[fx:round(mean*w*h)]' info:)
[ "$coloured" -gt 200 ] || fail "the text in view is not coloured ($coloured coloured pixels; see $shot)"
key ctrl+End
type_text y
key ctrl+s
wait_file_changed "$F/site.min.js" "$stamp"
qv_expect_alive "after saving the minified script"
expect_bytes "$F/site.min.js" "$T/expected"
screenshot saved >/dev/null
qv_quit
