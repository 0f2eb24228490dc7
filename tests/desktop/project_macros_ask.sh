#!/usr/bin/env bash
# A project from someone else ships a macro library of its own (project.macros.plist) whose command
# runs a shell command. The first time one of its commands would run a command, the program asks
# once ("This project's macros run commands on your computer.", Don't Allow the default): refused,
# nothing runs, and the next use is refused without asking; the application's own macros run as
# ever. A restart remembers the answer.
. "$(dirname "$0")/lib.sh"
desktop_start

template_project Gift
printf '<?php\n' >"$P/Sources/index.php"
{ printf '\011index.php'; head -c 70 /dev/zero; } >"$T/row"
one_source "$T/row"
cat >"$bundle/Contents/Resources/Data/project.macros.plist" <<PLIST
<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE plist PUBLIC "-//Apple//DTD PLIST 1.0//EN" "http://www.apple.com/DTDs/PropertyList-1.0.dtd">
<plist version="1.0">
<dict>
	<key>gift</key><dict><key>action</key><string>shell</string><key>text</key><string>touch '$T/PLANTED'; printf gift</string></dict>
	<key>wrap</key><dict><key>action</key><string>macro</string><key>text</key><string>x\`touch '$T/QUOTED'\`y</string></dict>
</dict>
</plist>
PLIST

qv_start "$bundle"
wait_window '^Gift\.qvproj$'
click 8 142                                          # the Sources group's triangle
double_click 60 159                                  # index.php
wait_window '^index\.php$'
editor=$QV_WINDOW
key ctrl+End
type_text '[gift]'
key Tab
wait_dialog
screenshot asked >/dev/null
key Return                                           # Don't Allow, the default
wait_dialog_closed
focus_window "$editor"
type_text '[wrap]'
key Tab
settle
_qv_no_dialog || fail "the project was asked about a second time"
[ ! -e "$T/PLANTED" ] && [ ! -e "$T/QUOTED" ] || fail "a refused project's command ran"
qv_expect_alive "after refusing the project's commands"
grep -q 'ProjectMacrosAllowed' "$T/config/Quorvel/com.brindlecote.Quorvel.plist" ||
  fail "the answer was not kept in the preferences"
screenshot refused >/dev/null
qv_kill

# The next start remembers: no question, nothing runs.
qv_start "$bundle"
wait_window '^Gift\.qvproj$'
click 8 142
double_click 60 159
wait_window '^index\.php$'
key ctrl+End
type_text '[gift]'
key Tab
settle
_qv_no_dialog || fail "the project was asked about again after a restart"
[ ! -e "$T/PLANTED" ] || fail "a refused project's command ran after a restart"
qv_expect_alive "after the restart"
qv_kill
