#!/usr/bin/env bash
# Text typed into the window's first document and into a new tab stays in view: its first line
# shows under the bars, not scrolled away behind them.
. "$(dirname "$0")/lib.sh"
desktop_start
qv_start
wait_window 'Untitled'
type_text abc
key Return
type_text def
key Return
shot=$(screenshot first)
[ "$(dark_pixels "$shot" 38 148 20 12)" -gt 10 ] || fail "the first typed line is not in view (see $shot)"
key ctrl+t
type_text ghi
shot=$(screenshot new-tab)
[ "$(dark_pixels "$shot" 38 148 20 12)" -gt 10 ] || fail "the line typed in a new tab is not in view (see $shot)"
qv_expect_alive "after typing"
qv_kill
