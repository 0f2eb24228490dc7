#!/usr/bin/env bash
# Pages that flood the preview never lock the program. A page that shows two alerts and then reloads
# itself is one flood, not a new page each time: after five dialogs in all, the preview drops its
# dialogs and says so in its status line, the page goes on reloading without them, and the editor
# takes keys that reach the file. A page that keeps starting downloads is told about once; the
# refusals that follow only count up in the status line.
. "$(dirname "$0")/lib.sh"
QV_TEST=preview-floods
desktop_start

f="$T/files/flood.html"
cat >"$f" <<'HTML'
<html><head><title>Flood</title></head><body style="background:#fff">
<h1>Two alerts, then again</h1>
<script>
var n = parseInt(location.hash.slice(1) || '0') + 1;
document.title = 'load ' + n;
alert('First alert of load ' + n);
alert('Second alert of load ' + n);
location.hash = n;
location.reload();
</script>
</body></html>
HTML
cp "$f" "$T/flood-before"
qv_start "$f"
wait_window '^flood\.html$'
editor=$QV_WINDOW
menu_pick 5 2
for i in 1 2 3 4 5; do
  wait_dialog
  [ "$i" = 3 ] && screenshot third-dialog >/dev/null
  key Return
  wait_dialog_closed
done
# From here on the page reloads with its dialogs dropped: many loads, no dialog.
QV_WINDOW=$editor
wait_until "$QV_WAIT" bash -c "xdotool getwindowname $editor | grep -Eq '^load [0-9]{2,}$'" ||
  fail "the page does not go on without its dialogs (title: $(xdotool getwindowname $editor))"
_qv_no_dialog || fail "a dialog is shown after the preview dropped them"
shot=$(screenshot dialogs-dropped)
note "look at $shot: the status line under the page says its dialogs are blocked"
qv_expect_alive "while the page reloads itself"
# The program answers: back to the text, a key typed there is saved into the file.
menu_pick 5 5
wait_window '^flood\.html$'
key ctrl+End
type_text 'Z'
key ctrl+s
wait_until "$QV_WAIT" grep -q 'Z' "$f" || fail "the key typed into the editor did not reach the file"
cmp -s <(head -c "$(stat -c %s "$T/flood-before")" "$f") "$T/flood-before" || fail "the file's text before the key changed"
qv_expect_alive "after saving beside a flooding page"
qv_kill

g="$T/files/downloads.html"
cat >"$g" <<'HTML'
<html><head><title>Downloads</title></head><body style="background:#fff">
<h1>Download after download</h1>
<script>
var n = 0;
setInterval(function () {
  var a = document.createElement('a');
  a.href = 'data:application/octet-stream,' + n;
  a.download = 'file' + n + '.bin';
  document.body.appendChild(a);
  a.click();
  document.title = 'asked ' + (++n);
}, 100);
</script>
</body></html>
HTML
qv_start "$g"
wait_window '^downloads\.html$'
editor=$QV_WINDOW
menu_pick 5 2
wait_dialog
screenshot download-refused >/dev/null
key Return
wait_dialog_closed
QV_WINDOW=$editor
# The page keeps asking; nothing more is shown but the count in the status line.
wait_until "$QV_WAIT" bash -c "xdotool getwindowname $editor | grep -Eq '^asked ([3-9][0-9]|[0-9]{3,})$'" ||
  fail "the page's downloads hold the program (title: $(xdotool getwindowname $editor))"
_qv_no_dialog || fail "a refused download was told again"
shot=$(screenshot downloads-counted)
note "look at $shot: the status line counts the refused downloads"
menu_pick 5 5
wait_window '^downloads\.html$'
key ctrl+End
type_text 'Y'
key ctrl+s
wait_until "$QV_WAIT" grep -q 'Y' "$g" || fail "the key typed into the editor did not reach the file"
qv_expect_alive "after saving beside a page that keeps downloading"
qv_kill
