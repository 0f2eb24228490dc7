#!/usr/bin/env bash
# Preview locations can be set: in Project Settings > Preview, "+" adds a URL row that is open for
# typing; an address that is no URL is refused with a message; the address of a local development
# server (php -S on 127.0.0.1 at a free port) typed there is stored, and Preview > Preview of a
# project file then shows what that server serves for it.
. "$(dirname "$0")/lib.sh"
desktop_start
[ -x /usr/bin/php ] || { echo "SKIP: no /usr/bin/php"; exit 0; }

template_project
printf '<?php\necho "<title>Served by php</title><h1>", 6 * 7, "</h1>";\n' >"$P/Sources/index.php"
{ printf '\011index.php'; head -c 70 /dev/zero; } >"$T/row"
one_source "$T/row"
app_preferences '\t<key>user.GeneralUsePreviewApplication</key>\n\t<false/>\n'

port=$(/usr/bin/python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
/usr/bin/php -S "127.0.0.1:$port" -t "$P/Sources" >"$T/php.log" 2>&1 &
PHP_PID=$!
trap 'kill "$PHP_PID" 2>/dev/null; _qv_cleanup' EXIT
wait_until 10 bash -c "exec 3<>/dev/tcp/127.0.0.1/$port" 2>/dev/null || fail "php -S did not start"

qv_start "$bundle"
wait_window '^Site\.qvproj$'
click 676 47
wait_window '^Project Settings$'
click 132 25                                         # Preview
stamp=$(file_stamp "$plist")
click 32 312                                         # +: a URL row, open for typing
screenshot url-row-added >/dev/null
type_text "127.0.0.1:$port"
key Return
wait_dialog
screenshot refused >/dev/null
key Return
wait_dialog_closed
focus_window "$QV_WINDOW"
# A double-click on the row's path opens it again; the server's address is taken.
double_click 274 127
type_text "http://127.0.0.1:$port/"
key Return
settle
screenshot url-row-typed >/dev/null
_qv_no_dialog || fail "the server's address was refused"
key ctrl+w
wait_no_window '^Project Settings$'
wait_file_changed "$plist" "$stamp"
stored=$(tr -d '\n\t' <"$plist" | grep -o '<key>ProjectPreviewPaths</key><array><data>[^<]*' | sed 's/.*<data>//')
[ -n "$stored" ] || fail "no preview location in project.plist: $(cat "$plist")"
echo "$stored" | base64 -d 2>/dev/null | tr -d '\0' | grep -q "http://127.0.0.1:$port/" ||
  fail "the stored location is not the server's address"

# The project's file previews through the server.
wait_window '^Site\.qvproj$'
click 8 142                                          # the Sources group's triangle
double_click 60 159                                  # index.php
wait_window '^index\.php$'
menu_pick 5 1
wait_window '^Served by php$'
grep -q 'GET /' "$T/php.log" || grep -q '\[200\]' "$T/php.log" || fail "php -S was not asked: $(cat "$T/php.log")"
drawn() { [ "$(dark_pixels "$(screenshot served)" 5 145 300 60)" -gt 100 ]; }
wait_until "$QV_WAIT" drawn || fail "the served page does not show"
qv_expect_alive "after the preview through php -S"
qv_kill
