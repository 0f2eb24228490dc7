#!/usr/bin/env bash
# The Symbols pane of a project's window lists the methods of a JavaScript class whatever their names:
# computed ("*[Symbol.iterator]() {", "static [Symbol.hasInstance](instance) {"), quoted
# ("'.prod' (prevResults) {") or plain, each under its class and named as written; the lines are
# those of widely used packages. A click on the row of [Symbol.iterator] selects the line that
# declares it: a shift-click past that line's end keeps the selection from its start, and what is
# typed then replaces the line's text (the bytes saved show where the row led).
. "$(dirname "$0")/lib.sh"
desktop_start
template_project Lists
cat >"$P/Sources/yallist.js" <<'JS'
'use strict'

class Yallist {
  constructor (list = []) {
    this.head = null
  }

  *[Symbol.iterator]() {
    for (let walker = this.head; walker; walker = walker.next) {
      yield walker.value;
    }
  }

  static [Symbol.hasInstance](instance) {
    return instance && instance[kUndiciError] === true;
  }

  '.prod' (prevResults) {
    return filterByType(prevResults, 'prod')
  }

  push (item) {
    this.head = item
  }
}

const depTypes = {
  '.dev' (prevResults) {
    return filterByType(prevResults, 'dev')
  },
}
JS
{ printf '\012yallist.js'; head -c 64 /dev/zero; } >"$T/row"
one_source "$T/row"
python3 - "$P/Sources/yallist.js" "$T/expected" <<'PY'
import sys
text = open(sys.argv[1], encoding='utf-8').read()
open(sys.argv[2], 'w', encoding='utf-8').write(text.replace('  *[Symbol.iterator]() {\n', 'X\n', 1))
PY
qv_start "$bundle"
wait_window '^Lists\.qvproj$'
click 8 142                                          # the Sources group's triangle
double_click 60 159                                  # yallist.js
wait_window '^yallist\.js$'
settle
sleep 1
shot=$(screenshot listed)
# The pane's rows: depTypes, Yallist, '.prod', [Symbol.hasInstance], [Symbol.iterator], constructor, push.
[ "$(dark_pixels "$shot" 20 496 220 135)" -gt 500 ] || fail "the Symbols pane lists too little"
click 71 581                                         # [Symbol.iterator]
screenshot chosen >/dev/null
xdotool keydown shift
click 838 248                                        # past the end of that line, the eighth
xdotool keyup shift
type_text X
save_waits "$P/Sources/yallist.js"
expect_bytes "$P/Sources/yallist.js" "$T/expected"
qv_expect_alive "at the end"
qv_quit
