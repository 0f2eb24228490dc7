#!/usr/bin/env bash
# The functions pop-up follows the text of a loose file (HelpCommand.php of php-symfony-console):
# the method setCommand is copied, Replace All renames it assignCommand, and the copy is pasted back
# at the end of the class. Without a save or a reload the pop-up then lists both, choosing
# setCommand selects the pasted declaration and choosing assignCommand the renamed one (each line
# replaced by what is typed next, as the bytes saved show).
# The file is one of no project: its symbols are the functions pop-up's.
. "$(dirname "$0")/lib.sh"
desktop_start
src=/usr/share/php/Symfony/Component/Console/Command/HelpCommand.php
[ -r "$src" ] || fail "$src is missing (Debian package php-symfony-console; scripts/install-deps installs it)"
f="$T/files/HelpCommand.php"
cp "$src" "$f"
python3 - "$src" "$T/expected" <<'EOF'
import sys
text = open(sys.argv[1], encoding='utf-8').read()
block = '    public function setCommand(Command $command)\n    {\n        $this->command = $command;\n    }\n\n'
text = text.replace('setCommand', 'assignCommand')
end = text.rindex('}\n')
text = text[:end] + block + text[end:]
text = text.replace('    public function setCommand(Command $command)\n', 'Y', 1)
text = text.replace('    public function assignCommand(Command $command)\n', 'X', 1)
open(sys.argv[2], 'w', encoding='utf-8').write(text)
EOF
qv_start "$f"
wait_window 'HelpCommand\.php'
win=$QV_WINDOW
settle

FUNCTIONS_X=70
FUNCTIONS_Y=124
open_functions() {
  click $FUNCTIONS_X $FUNCTIONS_Y
  wait_popup
  xdotool mousemove 1350 880
  settle
}
# The method and the blank line after it to the clipboard: chosen in the pop-up (complete,
# configure, execute, HelpCommand, setCommand), its line is selected; four lines more.
open_functions
key Down Down Down Down Down Return
key shift+Down shift+Down shift+Down shift+Down ctrl+c
# Replace All setCommand -> assignCommand.
key ctrl+f ctrl+a
type_text 'setCommand'
key Tab ctrl+a
type_text 'assignCommand'
key ctrl+alt+h
wait_until 20 bash -c "xdotool getwindowname $win | grep -q '\*'" || fail "Replace All changed nothing"
key Escape
# The copy goes back before the class's closing brace.
key ctrl+End Up Home ctrl+v
qv_expect_alive "after Replace All and the paste"

# The symbols follow a change within the program's own short pause (a twentieth of a second,
# then the parse of a few kilobytes).
sleep 1
# assignCommand, complete, configure, execute, HelpCommand, setCommand.
open_functions
shot=$(screenshot listed)
read -r px py pw ph < <(menu_geometry)
[ "$ph" -ge 100 ] || fail "the functions menu is ${pw}x${ph}: too small for six entries"
[ "$(screen_dark_pixels "$shot" "$px" "$py" "$pw" "$ph")" -gt 200 ] || fail "the functions menu shows no titles"
key Down Down Down Down Down Down Return
type_text Y
sleep 1
open_functions
screenshot after-y >/dev/null
key Down Return
type_text X

save_waits "$f"
expect_bytes "$f" "$T/expected"
qv_expect_alive "at the end"
qv_quit
