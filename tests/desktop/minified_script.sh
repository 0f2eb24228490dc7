#!/usr/bin/env bash
# A minified script (jQuery twelve times over, on one line of a megabyte) opens at once, coloured,
# with no empty pane above the text, its rows flowing on page after page; a character typed at its
# start, a few typed in its middle (one taken back) and one at its end are saved, the rows still
# flowing where the keys went in. A long line of words shows full rows page after page.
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
# The rows flow on where the line's pieces meet, page after page: no empty row between rows of
# text.
longest_blank_band() {  # SHOT X Y W H: the tallest run of pixel rows without ink, between inked ones
  convert "$1" -crop "${4}x${5}+$((QV_WX + $2))+$((QV_WY + $3))" +repage -colorspace Gray -threshold 60% \
    -negate -scale "1x${5}!" -depth 16 txt:- |
    awk -F'[()]' 'NR > 1 { ink = ($2 + 0 > 0) } NR > 1 && ink { if (seen && run > most) most = run; run = 0; seen = 1 }
                  NR > 1 && !ink { run++ } END { print most + 0 }'
}
for page in 1 2 3 4; do
  shot=$(screenshot "page$page")
  window_origin
  blank=$(longest_blank_band "$shot" 36 145 900 570)
  [ "$blank" -lt 10 ] || fail "an empty row on page $page (a band of $blank blank pixel rows; see $shot)"
  key Page_Down
done
# Keys typed in the middle of the line, where the text is shown: the rows around them flow on.
grep -q QZQ "$F/site.min.js" && fail "the script holds the text typed into it already"
click 450 400
type_text QZQZ 120
key BackSpace
shot=$(screenshot typed)
window_origin
blank=$(longest_blank_band "$shot" 36 145 900 570)
[ "$blank" -lt 10 ] || fail "an empty row where the keys went in (a band of $blank blank pixel rows; see $shot)"
key ctrl+End
type_text y
key ctrl+s
wait_file_changed "$F/site.min.js" "$stamp"
qv_expect_alive "after saving the minified script"
# The keys typed in the middle are in the file once, the rest of it as it was with x and y.
python3 - "$F/site.min.js" "$T/expected" <<'PY' || fail "the keys typed in the middle are not in the saved file as typed"
import sys
saved, expected = open(sys.argv[1], 'rb').read(), open(sys.argv[2], 'rb').read()
at = saved.find(b'QZQ')
if at < 1 or saved.count(b'QZQ') != 1 or saved[:at] + saved[at + 3:] != expected:
    sys.exit(1)
PY
screenshot saved >/dev/null
qv_quit

# A paragraph of words far longer than a screen (a licence on one line), its lines wrapped at the
# view's width: every row reaches near the right edge of the view, where the pieces of the line
# meet as well.
tr '\n' ' ' < /usr/share/common-licenses/GPL-3 > "$F/licence.txt"
python3 - "$T/config/Quorvel/com.brindlecote.Quorvel.plist" <<'PY'
import os, plistlib, sys
prefs = {}
if os.path.exists(sys.argv[1]):
    with open(sys.argv[1], 'rb') as f:
        prefs = plistlib.load(f)
prefs['user.GeneralOptionWrapLines'] = True
with open(sys.argv[1], 'wb') as f:
    plistlib.dump(prefs, f)
PY
qv_start "$F/licence.txt"
wait_window 'licence\.txt'
for page in 1 2 3 4; do
  shot=$(screenshot "words$page")
  window_origin
  blank=$(longest_blank_band "$shot" 36 145 900 570)
  [ "$blank" -lt 10 ] || fail "an empty row on page $page of the words (a band of $blank blank pixel rows; see $shot)"
  blank=$(longest_blank_band "$shot" 796 145 110 570)
  [ "$blank" -lt 10 ] || fail "a short row on page $page of the words ($blank blank pixel rows at the right; see $shot)"
  key Page_Down
done
qv_expect_alive "after paging through the words"
qv_quit
