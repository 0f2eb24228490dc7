#!/usr/bin/env bash
# A file that is UTF-8 but for one stray 8-bit byte is read one way however it opens: handed to the
# running program by a second launch, through File > Open, and from a row of a project. Each time
# its accented word reads right, the notice shows in a bar above its text (no dialog), and a
# non-ASCII character typed into it is written as UTF-8 while the stray byte is written back as it was.
. "$(dirname "$0")/lib.sh"
desktop_start
F="$T/files"
src=/usr/share/php/Symfony/Component/Console/Command/HelpCommand.php
[ -f "$src" ] || fail "$src is missing (package php-symfony-console)"
mkdir -p "$F/handed" "$F/opened" "$F/site"
for way in handed opened site; do
  { head -n 1 "$src"; printf '// caf\xc3\xa9 and a stray \xe9 byte\n'; tail -n +2 "$src"; } > "$F/$way/HelpCommand.php"
  # A u with diaeresis typed at the start, in UTF-8; the rest is the original, byte for byte.
  { printf '\xc3\xbc'; cat "$F/$way/HelpCommand.php"; } > "$T/$way.expected"
  touch -d '2001-01-01 00:00' "$F/$way/HelpCommand.php"
done

second_launch() {
  "$QV_EXE" "$@" >>"$T/qv2.log" 2>&1 &
  local pid=$!
  wait_until "$QV_WAIT" bash -c "! kill -0 $pid 2>/dev/null" || fail "the second launch did not end"
  wait "$pid" 2>/dev/null
}

# read_as_utf8 WAY: the window in front shows the file of WAY with the notice bar and no dialog; a
# character typed and saved gives the expected bytes.
read_as_utf8() {
  local file="$F/$1/HelpCommand.php" stamp
  stamp=$(file_stamp "$file")
  way=$1
  told() { shot=$(screenshot "$way") && notice_bar "$shot" >/dev/null; }
  wait_until 10 told || fail "$1: no notice bar above the text (see $shot)"
  _qv_no_dialog || fail "$1: a dialog came with the file (windows: $(window_titles))"
  key ctrl+Home
  type_text 'ü'
  key ctrl+s
  wait_file_changed "$file" "$stamp"
  qv_expect_alive "after saving the file $1"
  expect_bytes "$file" "$T/$1.expected"
}

cp /usr/share/php/GuzzleHttp/Psr7/Header.php "$F/Header.php"
qv_start "$F/Header.php"
wait_window '^Header\.php'
second_launch "$F/handed/HelpCommand.php"
wait_window '^HelpCommand\.php'
read_as_utf8 handed

key ctrl+o
choose_file '^Open' "$F/opened/HelpCommand.php"
wait_window '^HelpCommand\.php'
read_as_utf8 opened
qv_quit

# A project made from the folder: the Sources group's triangle, then the file's row.
fresh_settings
qv_start "$F/site"
wait_window 'Create New Project'
key Return
wait_window 'site Project'
main=$QV_WINDOW
click 9 142
settle
double_click 60 159
wait_until "$QV_WAIT" bash -c "[ \"\$(xdotool getwindowname $main)\" = HelpCommand.php ]" ||
  fail "the project's row opened '$(xdotool getwindowname "$main")'"
read_as_utf8 site
qv_quit
