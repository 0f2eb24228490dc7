#!/usr/bin/env bash
# Edit > Preferences… > Styles: the tab width field takes whole numbers only. Letters and signs typed
# there are refused (the field keeps its digits, two at most), and the number is what is stored; an
# emptied field keeps the width stored before.
. "$(dirname "$0")/lib.sh"
desktop_start
printf "<?php\n\techo 1;\n" > "$T/files/a.php"
qv_start "$T/files/a.php"
wait_window '^a\.php$'
stored() {
  tr -d '\n\t ' <"$T/config/Quorvel/com.brindlecote.Quorvel.plist" 2>/dev/null |
    grep -o '<key>user.StylesTabWidth</key><string>[^<]*' | sed 's/.*<string>//'
}
# set_width TEXT: the field's text replaced by TEXT as typed, then the window closed (which stores it).
set_width() {
  key ctrl+comma
  wait_window '^Preferences$'
  click 85 25                                           # the toolbar's Styles button
  click 210 122                                         # the tab width field
  key ctrl+a BackSpace
  type_text "$1"
  screenshot "typed-$2" >/dev/null
  key ctrl+w
  wait_no_window '^Preferences$'
}
set_width 'a-8.5x' digits
[ "$(stored)" = 85 ] || fail "typed 'a-8.5x': the tab width stored is '$(stored)', not 85"
set_width '' empty
[ "$(stored)" = 85 ] || fail "an emptied field stored '$(stored)', not the width before (85)"
set_width 'abc' letters
[ "$(stored)" = 85 ] || fail "typed 'abc': the tab width stored is '$(stored)'"
qv_expect_alive "after the preferences"
qv_quit
