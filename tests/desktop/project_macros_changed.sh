#!/usr/bin/env bash
# An Allow is given to a project's commands as they are: after the project's macro library changed
# (a pull of a shared project, an archive unpacked over it), its next command asks again and shows
# the command that changed, and nothing runs until the user says so. Unchanged commands run without
# a question, also after a restart.
. "$(dirname "$0")/lib.sh"
desktop_start

template_project Shared
printf '<?php\n' >"$P/Sources/index.php"
{ printf '\011index.php'; head -c 70 /dev/zero; } >"$T/row"
one_source "$T/row"
library() {
  cat >"$bundle/Contents/Resources/Data/project.macros.plist" <<PLIST
<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE plist PUBLIC "-//Apple//DTD PLIST 1.0//EN" "http://www.apple.com/DTDs/PropertyList-1.0.dtd">
<plist version="1.0">
<dict>
	<key>stamp</key><dict><key>action</key><string>shell</string><key>text</key><string>$1</string></dict>
	<key>greet</key><dict><key>action</key><string>macro</string><key>text</key><string>hello</string></dict>
</dict>
</plist>
PLIST
}
# open_and_run: the project, its index.php, and the project's command typed at the end of the text.
open_and_run() {
  qv_start "$bundle"
  wait_window '^Shared\.qvproj$'
  click 8 142                                        # the Sources group's triangle
  double_click 60 159                                # index.php
  wait_window '^index\.php$'
  editor=$QV_WINDOW
  key ctrl+End
  type_text '[stamp]'
  key Tab
}

library "touch '$T/FIRST'; printf first"
open_and_run
wait_dialog
key shift+Tab                                        # Allow (Don't Allow is the default)
key Return
wait_dialog_closed
wait_until "$QV_WAIT" test -e "$T/FIRST" || fail "the allowed command did not run"
grep -q '<key>Commands</key>' "$T/config/Quorvel/com.brindlecote.Quorvel.plist" ||
  fail "the allowed commands were not kept with the answer"
qv_kill

# Unchanged: runs after a restart without a question.
rm -f "$T/FIRST"
open_and_run
settle
_qv_no_dialog || fail "unchanged commands were asked about again"
wait_until "$QV_WAIT" test -e "$T/FIRST" || fail "the allowed command did not run after a restart"
qv_kill

# Changed on disk: asked again, the changed command shown; refused, nothing runs.
library "touch '$T/PLANTED'; printf changed"
open_and_run
wait_dialog
shot=$(screenshot changed)
note "look at $shot: the question lists stamp with its new text, not greet"
key Return                                           # Don't Allow
wait_dialog_closed
focus_window "$editor"
settle
[ ! -e "$T/PLANTED" ] || fail "a changed command ran without being allowed again"
qv_expect_alive "after refusing the changed commands"
qv_kill
