#!/usr/bin/env bash
# The "*" of the window title follows the document in front: a changed tab marks the title while it
# is in front, and a clean tab brought forward clears it. The changed tab's own title carries "*"
# too, whichever tab is in front. Saving clears both.
. "$(dirname "$0")/lib.sh"
desktop_start
printf 'var a = 1;\n' > "$T/files/a.js"
printf 'var b = 2;\n' > "$T/files/b.js"
qv_start "$T/files/a.js" "$T/files/b.js"
wait_window 'b\.js'
win=$QV_WINDOW
title() { xdotool getwindowname "$win"; }
title_is() { wait_until 5 bash -c "[ \"\$(xdotool getwindowname $win)\" = '$1' ]" || fail "the title is '$(title)', not '$1'"; }
# The tab strip (window-local): tab 1 and tab 2, and the title area of tab 2, whose text is grey
# while it is behind (ink: the pixels darker than three quarters).
tab_y=98
tab2="147 88 110 20"
ink() { convert "$1" -crop "$(_qv_region "$@")" +repage -colorspace Gray -threshold 75% -negate -format '%[fx:round(mean*w*h)]' info:; }
key ctrl+End
type_text 'b++;'
title_is '*b.js'
click 63 $tab_y
title_is 'a.js'
shot=$(screenshot clean-in-front)
marked=$(ink "$shot" $tab2)
click 200 $tab_y
title_is '*b.js'
key ctrl+s
title_is 'b.js'
click 63 $tab_y
title_is 'a.js'
shot=$(screenshot saved)
plain=$(ink "$shot" $tab2)
note "tab b.js: $marked pixels of ink changed, $plain saved"
[ "$marked" -gt "$plain" ] || fail "the changed tab looks like the saved one ($marked vs $plain pixels of ink)"
qv_expect_alive "after switching tabs"
qv_quit
