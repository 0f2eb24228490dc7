#!/usr/bin/env bash
# In a project's window the Symbols pane follows the text: HelpCommand.php of php-symfony-console, a
# file of the project, lists its class and methods; after Replace All setCommand -> assignCommand
# (no save, no compile) the pane lists assignCommand, and a click on its row selects the line that
# declares it: a shift-click in the text two lines below extends the selection from that line's start,
# and what is typed then replaces the three lines (the bytes saved show where the row led).
. "$(dirname "$0")/lib.sh"
desktop_start
src=/usr/share/php/Symfony/Component/Console/Command/HelpCommand.php
[ -r "$src" ] || fail "$src is missing (Debian package php-symfony-console; scripts/install-deps installs it)"
template_project Console
cp "$src" "$P/Sources/HelpCommand.php"
{ printf '\017HelpCommand.php'; head -c 64 /dev/zero; } >"$T/row"
one_source "$T/row"
python3 - "$src" "$T/expected" <<'PY'
import sys
text = open(sys.argv[1], encoding='utf-8').read().replace('setCommand', 'assignCommand')
text = text.replace('    public function assignCommand(Command $command)\n    {\n        $this->command = $command;', 'X', 1)
open(sys.argv[2], 'w', encoding='utf-8').write(text)
PY
qv_start "$bundle"
wait_window '^Console\.qvproj$'
click 8 142                                          # the Sources group's triangle
double_click 60 159                                  # HelpCommand.php
wait_window '^HelpCommand\.php$'
win=$QV_WINDOW
settle
screenshot opened >/dev/null

key ctrl+f ctrl+a
type_text 'setCommand'
key Tab ctrl+a
type_text 'assignCommand'
key ctrl+alt+h
wait_until 20 bash -c "xdotool getwindowname $win | grep -q '\\*'" || fail "Replace All changed nothing"
key Escape
# The symbols follow within the program's own short pause.
sleep 1
shot=$(screenshot listed)
# The pane's rows: HelpCommand, assignCommand, complete, configure, execute.
[ "$(dark_pixels "$shot" 20 486 220 100)" -gt 300 ] || fail "the Symbols pane lists nothing"
click 71 524                                         # assignCommand
screenshot chosen >/dev/null
xdotool keydown shift
click 838 442                                        # past the end of the second line below (the row centres its line)
xdotool keyup shift
type_text X
save_waits "$P/Sources/HelpCommand.php"
expect_bytes "$P/Sources/HelpCommand.php" "$T/expected"
qv_expect_alive "at the end"
qv_quit
