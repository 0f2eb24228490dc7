#!/usr/bin/env bash
# A URL preview location stands for the project's root folder: in a project made from a site folder
# (index.php, info.php and "über uns/index.html") whose Project Settings > Preview holds the address
# of `php -S` serving that folder, Preview > Preview of info.php asks the server for /info.php and
# shows that page (not the home page), and the page of "über uns/index.html" is asked for under its
# own path, encoded once. With changes not saved, the page says it shows the file as last saved.
. "$(dirname "$0")/lib.sh"
desktop_start
[ -x /usr/bin/php ] || { echo "SKIP: no /usr/bin/php"; exit 0; }
app_preferences '\t<key>user.GeneralUsePreviewApplication</key>\n\t<false/>\n'

site="$T/files/site"
mkdir -p "$site/über uns"
printf '<?php\necho "<title>Home page</title><h1>Home</h1>";\n' >"$site/index.php"
printf '<?php\necho "<title>Info page</title><h1>Info ", 6 * 7, "</h1>";\n' >"$site/info.php"
printf '<html><head><title>About us page</title></head><body><h1>About us</h1></body></html>\n' >"$site/über uns/index.html"
port=$(/usr/bin/python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
/usr/bin/php -S "127.0.0.1:$port" -t "$site" >"$T/php.log" 2>&1 &
PHP_PID=$!
trap 'kill "$PHP_PID" 2>/dev/null; _qv_cleanup' EXIT
wait_until 10 bash -c "exec 3<>/dev/tcp/127.0.0.1/$port" 2>/dev/null || fail "php -S did not start"

qv_start "$site"
wait_window 'Create New Project'
key Return
wait_window 'site Project'
project=$QV_WINDOW
settle
# Project Settings > Preview: a URL row with the server's address.
click 676 47                                         # Options
wait_window '^Project Settings$'
click 132 25                                         # Preview
click 32 312                                         # +: a URL row, open for typing
type_text "http://127.0.0.1:$port/"
key Return
settle
screenshot location >/dev/null
_qv_no_dialog || fail "the server's address was refused"
key ctrl+w
wait_no_window '^Project Settings$'
QV_WINDOW=$project
focus_window "$project"

# served PATH: php -S served PATH (its log names each request it answered: "[200]: GET /info.php").
served() { awk -v p="$1" '$(NF-1) == "GET" && $NF == p && $(NF-2) == "[200]:" {found = 1} END {exit !found}' "$T/php.log"; }

click 8 142                                          # the Sources group's triangle
settle
screenshot tree >/dev/null
double_click 60 178                                  # info.php
wait_until 20 bash -c "xdotool search --onlyvisible --name 'info\.php' >/dev/null" || fail "info.php did not open"
settle
menu_pick 5 1                                        # Preview > Preview
wait_window '^Info page$'
wait_until "$QV_WAIT" served /info.php || fail "php -S was not asked for /info.php: $(cat "$T/php.log")"
served / && fail "the home page was asked for: $(cat "$T/php.log")"
drawn() { [ "$(dark_pixels "$(screenshot info-page)" 5 145 300 60)" -gt 100 ]; }
wait_until "$QV_WAIT" drawn || fail "the served page of info.php does not show"
# The page's status line (under the page) says nothing of the saved file: info.php has no changes.
notice_ink() { dark_pixels "$1" 360 800 300 24; }
[ "$(notice_ink "$(screenshot info-page)")" -lt 5 ] || fail "the page of a saved document speaks of changes not saved"
qv_expect_alive "after the preview of info.php"

# The page in the folder "über uns", asked for under its own path; with a change not saved.
QV_WINDOW=$project
focus_window "$project"
click 22 196                                         # the folder's triangle
settle
screenshot folder-open >/dev/null
double_click 80 214                                  # über uns/index.html
wait_until 20 bash -c "xdotool search --onlyvisible --name 'index\.html' >/dev/null" || fail "index.html did not open"
settle
key ctrl+End
type_text "<!-- more -->"
settle
menu_pick 5 1                                        # Preview > Preview
wait_window 'About us page$'
wait_until "$QV_WAIT" served "/%C3%BCber%20uns/index.html" || fail "php -S was not asked for the page's own path: $(cat "$T/php.log")"
grep -q '%25' "$T/php.log" && fail "a path was encoded twice: $(cat "$T/php.log")"
saying() { [ "$(notice_ink "$(screenshot about-page)")" -gt 50 ]; }
wait_until "$QV_WAIT" saying || fail "the page does not say it shows the file as last saved"
qv_expect_alive "at the end"
qv_kill
