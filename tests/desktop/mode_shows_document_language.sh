#!/usr/bin/env bash
# The language pop-up above the text names the document's language at all times: a PHP script's says
# PHP where the caret is in PHP, and still after Revert to Saved and after coming back from the page
# of a Run & Preview; a style sheet's (Bootstrap's, from Debian) says CSS, not HTML.
. "$(dirname "$0")/lib.sh"
desktop_start
[ -x /usr/bin/php ] || fail "no /usr/bin/php"
css=/usr/share/nodejs/bootstrap/dist/css/bootstrap.css
[ -f "$css" ] || fail "no $css (libjs-bootstrap4)"
cp "$css" "$T/files/bootstrap.css"
printf '<p>plain</p>\n' > "$T/files/page.html"
f="$T/files/script.php"
cat > "$f" <<'PHP'
<html><body>
<?php
$n = 6 * 7;
echo "<h1>The answer is $n</h1>";
?>
</body></html>
PHP

# mode_button SHOT NAME: the pop-up's title, cut out of a screenshot (right end of the bar above
# the text) into $T/NAME.png.
mode_button() {
  local width
  window_origin
  width=$(xwininfo -id "$QV_WINDOW" | awk '/Width:/ {print $2}')
  convert "$1" -crop "60x18+$((QV_WX + width - 62))+$((QV_WY + 112))" +repage "$T/$2.png"
}
same() { [ "$(compare -metric AE "$T/$1.png" "$T/$2.png" null: 2>&1 | cut -d' ' -f1)" = 0 ]; }

# An HTML page's title, for what the others must not say.
qv_start "$T/files/page.html"
wait_window 'page\.html'
mode_button "$(screenshot html)" html
qv_kill

# The script, with the caret in its PHP: the title then.
qv_start "$f"
wait_window '^script\.php$'
win=$QV_WINDOW
key ctrl+Home Down Down End
mode_button "$(screenshot php)" php
same php html && fail "a PHP script's language pop-up reads as an HTML page's"

# Revert to Saved (after a change, answered "Revert"): the caret goes back to the text's start, in
# its HTML, and the title stays.
type_text ' '
menu_pick 1 11
wait_dialog
key Tab space
wait_no_dialog
QV_WINDOW=$win
focus_window "$win"
wait_until 5 bash -c "! xdotool getwindowname $win | grep -q '^\*'" || fail "Revert left the document modified"
mode_button "$(screenshot reverted)" reverted
same reverted php || fail "after Revert the language pop-up no longer names PHP"

# Run & Preview shows the page in the script's place; back to the script, the title is PHP's.
menu_pick 4 3
wait_window '^The answer|Answer|script\.php'
sleep 1
screenshot page >/dev/null
menu_pick 5 5
wait_window '^script\.php$'
sleep 0.5
mode_button "$(screenshot back)" back
same back php || fail "back from the run's page the language pop-up no longer names PHP"
qv_expect_alive "after the run"
qv_kill

# The style sheet.
qv_start "$T/files/bootstrap.css"
wait_window 'bootstrap\.css'
key ctrl+End
mode_button "$(screenshot css)" css
same css html && fail "a style sheet's language pop-up reads as an HTML page's"
same css php && fail "a style sheet's language pop-up reads as a PHP script's"
qv_expect_alive "after the style sheet"
qv_kill
