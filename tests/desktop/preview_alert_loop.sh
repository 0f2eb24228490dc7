#!/usr/bin/env bash
# A previewed page that calls alert() in a loop never locks the program: from the page's third
# dialog on, each offers "Stop Dialogs"; choosing it silences the page (its confirm() answers
# Cancel), the page finishes, and the program goes on with its windows.
. "$(dirname "$0")/lib.sh"
QV_TEST=preview-alert-loop
desktop_start
f="$T/files/loop.html"
cat >"$f" <<'HTML'
<html><head><title>Looping</title></head><body style="background:#fff">
<h1>A page that will not stop</h1>
<script>
for (let i = 0; i < 2000; ++i) alert('Alert number ' + i);
document.title = confirm('Still there?') ? 'Confirmed' : 'Silenced';
</script>
</body></html>
HTML
qv_start "$f"
wait_window '^loop\.html$'
editor=$QV_WINDOW
menu_pick 5 2
answer_dialog Return
answer_dialog Return
# The third offers to stop the page's dialogs: the button before the default one.
wait_dialog
screenshot third-dialog >/dev/null
key shift+Tab
key Return
wait_dialog_closed
wait_window '^Silenced$'
wait_no_dialog
settle
screenshot silenced >/dev/null
qv_expect_alive "after the page's dialogs were stopped"
# The program answers: Back to Editor brings the text back.
menu_pick 5 5
wait_window '^loop\.html$'
qv_expect_alive "after going back to the text"
qv_kill
