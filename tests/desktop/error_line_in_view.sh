#!/usr/bin/env bash
# After Check Syntax the first error's line is in view, with lines of context around it, once the
# error pane has taken its place above the text: a Perl module, a Ruby library and a Symfony class
# from Debian packages, each with an error put in far down (lines 801, 1200 and 702). Moving the
# caret to the line's start then scrolls nothing (only that line's look changes on the screen),
# and a mark typed there lands on that line in the saved file.
. "$(dirname "$0")/lib.sh"
desktop_start
pm="$T/files/Long.pm"
rb="$T/files/optparse.rb"
php="$T/files/Application.php"
awk 'NR == 801 { print "$zz_far = 1;" } { print }' /usr/share/perl/5.36.0/Getopt/Long.pm > "$pm"
awk 'NR == 1200 { print "x = ]" } { print }' /usr/lib/ruby/3.1.0/optparse.rb > "$rb"
awk 'NR == 702 { print "        $broken = ;" } { print }' /usr/share/php/Symfony/Component/Console/Application.php > "$php"

# selected_rows SHOT: "TOP BOTTOM" (window-local) of the lowest band of the text's selection colour
# in a column near the text's right end (clear of the pane's rows and of the message's tag).
selected_rows() {
  window_origin
  convert "$1" -crop "1x900+$((QV_WX + 880))+0" +repage txt:- | grep -i '#B5D5FF' | cut -d, -f2 | cut -d: -f1 |
    awk -v wy="$QV_WY" 'NR == 1 || $1 != last + 1 { top = $1 } { last = $1 } END { if (NR) print top - wy, last - wy }'
}
# gutter_moved A B: how many pixels of the line numbers differ between two screenshots.
gutter_moved() {
  window_origin
  compare -metric AE -crop "30x400+$((QV_WX + 4))+$((QV_WY + 300))" "$1" "$2" null: 2>&1 | cut -d' ' -f1
}
# quiet NAME: waits until two screenshots in a row are the same (the check is over and drawn).
quiet() {
  local a b i
  a=$(screenshot "$1")
  for i in $(seq 1 60); do
    sleep 0.5
    cp "$a" "$T/previous.png"
    b=$(screenshot "$1")
    [ "$(compare -metric AE "$T/previous.png" "$b" null: 2>&1 | cut -d' ' -f1)" = 0 ] && return 0
  done
  fail "the window did not settle after the check ($1)"
}

check() {  # FILE LINE NAME
  local file=$1 line=$2 name=$3 height top bottom moved
  qv_start "$file"
  wait_window "$(basename "$file" | sed 's/\./\\./g')"
  key shift+ctrl+k
  sleep 1
  quiet "$name-checked"
  cp "$QV_SHOTS/$QV_TEST-$name-checked.png" "$T/checked.png"
  key Left
  quiet "$name-caret"
  read -r top bottom <<<"$(selected_rows "$T/checked.png")"
  height=$(xwininfo -id "$QV_WINDOW" | awk '/Height:/ {print $2}')
  moved=$(gutter_moved "$T/checked.png" "$QV_SHOTS/$QV_TEST-$name-caret.png")
  note "$name: the error's line is selected at rows ${top:-?}..${bottom:-?} of a window $height high; the caret's move changed $moved pixels of the line numbers"
  [ -n "${bottom:-}" ] || fail "$name: no selected line in view after the check"
  # In view: moving the caret to the line's start scrolled nothing; three lines or more under it
  # (the text ends some 40 pixels above the window's bottom, over the horizontal scroll bar).
  [ "${moved%.*}" -eq 0 ] || fail "$name: moving the caret to the error's line scrolled the text"
  [ "$bottom" -le $((height - 40 - 45)) ] || fail "$name: the error's line is at the bottom edge (rows $top..$bottom)"
  type_text '#'
  save_waits "$file"
  [ "$(sed -n "${line}p" "$file")" = "#$(sed -n "${line}p" "$T/original")" ] ||
    fail "$name: the mark is not at line $line: $(grep -n '^#' "$file" | head -n 3)"
  qv_expect_alive "after checking $name"
  qv_kill
}
cp "$pm" "$T/original"; check "$pm" 801 perl
cp "$rb" "$T/original"; check "$rb" 1200 ruby
cp "$php" "$T/original"; check "$php" 702 php
