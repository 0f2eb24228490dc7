#!/usr/bin/env bash
# Tab on a selection of several lines indents each of them by one level of the file's own indent,
# Shift+Tab takes one level out, each one undo step, and the selection stays over the same lines
# (a second Tab indents them again). A Symfony class (indented with spaces: the configured four)
# and jQuery's source (indented with tabs), both from Debian packages; bytes on disk each time.
. "$(dirname "$0")/lib.sh"
desktop_start
php=/usr/share/php/Symfony/Component/Console/Application.php
js=/usr/share/javascript/jquery/jquery.js
for f in "$php" "$js"; do [ -f "$f" ] || fail "no $f (php-symfony-console, libjs-jquery)"; done
cp "$php" "$T/files/Application.php"
cp "$js" "$T/files/jquery.js"

# indented FILE FIRST COUNT UNIT LEVELS: FILE with its lines FIRST .. FIRST+COUNT-1 (1-based)
# indented LEVELS times by UNIT (empty lines stay empty).
indented() {
  awk -v first="$2" -v count="$3" -v unit="$4" -v levels="$5" '
    NR >= first && NR < first + count && length($0) > 0 { for (i = 0; i < levels; i++) $0 = unit $0 }
    { print }' "$1"
}
saved() { save_waits "$1"; expect_bytes "$1" "$2"; }
# edit KEYS...: KEYS once the text takes them. Just after a save the program reads the file's
# symbols again and takes no edits for that moment: the keys are given again until the title
# says the text changed (a key that went in changes it at once).
changed() { xdotool getwindowname "$QV_WINDOW" | grep -q '^\*'; }
edit() {
  local i
  for i in 1 2 3 4 5 6; do
    key "$@"
    wait_until 2 changed && return 0
  done
  fail "the text took no $* after the save"
}

# 1. Spaces: the five lines of the constructor's body from its first, found as a person would.
f="$T/files/Application.php"
first=$(grep -n '^        \$this->name = \$name;$' "$php" | head -n1 | cut -d: -f1)
[ -n "$first" ] || fail "the constructor's first line is not in $php"
qv_start "$f"
wait_window 'Application\.php'
key ctrl+f
type_text '$this->name = $name;'
key Return Escape
key Home shift+Down shift+Down shift+Down shift+Down shift+Down
key Tab
screenshot spaces-indented >/dev/null
indented "$php" "$first" 5 '    ' 1 > "$T/expected"
saved "$f" "$T/expected"
# Still the same lines: a second Tab, then Shift+Tab twice, each one level.
edit Tab
indented "$php" "$first" 5 '    ' 2 > "$T/expected"
saved "$f" "$T/expected"
edit shift+Tab
key shift+Tab
saved "$f" "$php"
# Each was one step: undo takes back the last Shift+Tab only.
edit ctrl+z
indented "$php" "$first" 5 '    ' 1 > "$T/expected"
saved "$f" "$T/expected"
edit ctrl+z
key ctrl+z ctrl+z
saved "$f" "$php"
qv_expect_alive "after indenting with spaces"
qv_quit

# 2. Tabs: five lines of the CommonJS branch near the file's start (line 25 on).
f="$T/files/jquery.js"
sed -n 25p "$js" | grep -q '^		module\.exports' || fail "line 25 of $js is not the one this test expects"
qv_start "$f"
wait_window 'jquery\.js'
key ctrl+Home
xdotool key --delay 30 --repeat 24 Down
settle
key Home shift+Down shift+Down shift+Down shift+Down shift+Down
key Tab
screenshot tabs-indented >/dev/null
indented "$js" 25 5 '	' 1 > "$T/expected"
saved "$f" "$T/expected"
edit shift+Tab
saved "$f" "$js"
# Within one line Tab still replaces the selection with a tab.
key Home shift+End
edit Tab
awk 'NR == 25 { $0 = "\t" } { print }' "$js" > "$T/expected"
saved "$f" "$T/expected"
qv_expect_alive "after indenting with tabs"
qv_quit
