#!/usr/bin/env bash
# With the project window's FTP pane showing its server ("Local": index.php and the folder images),
# double-clicks on servers in Preferences > Servers switch that one pane: to "Other" (a second
# pyftpdlib server whose folder holds eight pages), to "Other" again (listed afresh), back to "Local",
# and so on several times. The program keeps running, each double-click lists the server chosen
# (its own server's log shows the listing) and the pane shows that server's rows. A setting changed
# in Preferences counts at the next connection: Other's folder changed to one holding two pages
# lists those.
. "$(dirname "$0")/lib.sh"
desktop_start
. "$(dirname "$0")/../support/desktop_ftp.sh"
ftp_shop_server
other_port=$(/usr/bin/python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
other="$T/other-root"
mkdir -p "$other/www" "$other/small"
for i in 1 2 3 4 5 6 7 8; do printf '<p>%d</p>\n' "$i" >"$other/www/page$i.html"; done
printf 'a\n' >"$other/small/a.html"
printf 'b\n' >"$other/small/b.html"
/usr/bin/python3 -m pyftpdlib -i 127.0.0.1 -p "$other_port" -d "$other" -w -u user -P 'p@ss:w/rd' >"$T/other.log" 2>&1 &
OTHER_PID=$!
trap 'kill "$FTP_PID" "$OTHER_PID" 2>/dev/null; _qv_cleanup' EXIT
wait_until 10 bash -c "exec 3<>/dev/tcp/127.0.0.1/$other_port" 2>/dev/null || fail "the second FTP server did not start"
ftp_project
# The settings hold two servers: Local (the project's) and Other.
record() { { pstr "$1" 64; pstr "127.0.0.1:$2" 256; pstr www 256; pstr user 32; pstr 'p@ss:w/rd' 32; head -c $((1408 - 640)) /dev/zero; } | base64 -w0; }
app_preferences "\t<key>user.FTPServers</key>\n\t<array>\n\t\t<data>$(record Local "$port")</data>\n\t\t<data>$(record Other "$other_port")</data>\n\t</array>\n"

ftp_open_mode
window=$QV_WINDOW
key ctrl+comma
wait_window '^Preferences$'
prefs=$QV_WINDOW
click 242 25                                         # Servers
screenshot servers >/dev/null

# Rows of the pane: their names 18 px apart from 162; Other's folder fills the fifth, Local's has two.
fifth_row_ink() { dark_pixels "$(screenshot "$1")" 30 234 60 14; }
lists() { # lists LOG SHOT WANT-FIFTH: the server logs one more login and the fifth row is (not) inked
  local count
  count=$(grep -c 'logged in' "$1")
  [ "$count" -gt "$2" ] || return 1
  if [ "$3" = yes ]; then [ "$(fifth_row_ink "$4")" -gt 20 ]; else [ "$(fifth_row_ink "$4")" -lt 5 ]; fi
}
# pick ROW-Y LOG WANT-FIFTH SHOT: a double-click on the server row at ROW-Y of Preferences' list.
pick() {
  local before
  before=$(grep -c 'logged in' "$2")
  QV_WINDOW=$prefs
  focus_window "$prefs"
  double_click 110 "$1"
  QV_WINDOW=$window
  wait_until "$QV_WAIT" lists "$2" "$before" "$3" "$4" || { screenshot "$4-failed" >/dev/null; fail "the pane does not show the server picked ($4)"; }
  qv_expect_alive "after the double-click ($4)"
}
for round in 1 2 3; do
  pick 130 "$T/other.log" yes "other-$round"
  pick 130 "$T/other.log" yes "other-again-$round"
  pick 110 "$T/ftp.log" no "local-$round"
done
_qv_no_dialog || fail "an alert came up"

# Other's root folder becomes "small": the next double-click connects with it.
QV_WINDOW=$prefs
focus_window "$prefs"
click 110 130
click 435 123                                        # Root folder
key ctrl+a
type_text small
click 110 175                                        # the empty part of the list: the field is left
screenshot root-changed >/dev/null
pick 130 "$T/other.log" no "other-small"
shot=$(screenshot other-small-rows)
[ "$(dark_pixels "$shot" 30 198 60 14)" -lt 5 ] || fail "the pane does not show Other's folder small (two pages)"
[ "$(dark_pixels "$shot" 30 180 60 14)" -gt 20 ] || fail "Other's folder small is not listed"
grep -q 'CWD .*/small' "$T/other.log" || fail "Other was not asked for its new root folder: $(tail -5 "$T/other.log")"
qv_expect_alive "at the end"
focus_window "$window"
qv_quit
