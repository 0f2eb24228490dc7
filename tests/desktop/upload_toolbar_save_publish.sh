#!/usr/bin/env bash
# A project whose index.php names a local FTP server (pyftpdlib on 127.0.0.1) in its file settings:
# the toolbar's Upload button puts the saved file on the server; with "GeneralUploadSaves" on and the
# file previewing from its server, Ctrl+S after an edit uploads the new text; Project > Publish
# Changes then has nothing to send, and sends a file whose upload on save the server refused; a
# server that refuses the file gives an alert naming it. The bytes are checked on the server's disk.
. "$(dirname "$0")/lib.sh"
desktop_start

port=$(/usr/bin/python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
root="$T/ftp-root"
mkdir -p "$root/www"
/usr/bin/python3 -m pyftpdlib -i 127.0.0.1 -p "$port" -d "$root" -w -u user -P 'p@ss:w/rd' >"$T/ftp.log" 2>&1 &
FTP_PID=$!
trap 'kill "$FTP_PID" 2>/dev/null; _qv_cleanup' EXIT
wait_until 10 bash -c "exec 3<>/dev/tcp/127.0.0.1/$port" 2>/dev/null || fail "the FTP server did not start"

template_project
printf '<?php\necho "shop";\n' >"$P/Sources/index.php"
# An 80-byte source record: the name, then needs-upload set (byte 71).
{ printf '\011index.php'; head -c 61 /dev/zero; printf '\1'; head -c 8 /dev/zero; } >"$T/row"
one_source "$T/row"
# The file's settings: the server "Local", previewed from the server.
entry='<key>FileInfo::index.php</key><dict><key>FileInfoServer</key><string>Local</string><key>FileInfoPreviewMode</key><string>Server</string></dict>'
add_file_info "$plist" "$entry"

# The server record (1408 bytes: name, host, root folder, user, password as length-prefixed strings).
{ pstr Local 64; pstr "127.0.0.1:$port" 256; pstr www 256; pstr user 32; pstr 'p@ss:w/rd' 32; head -c $((1408 - 640)) /dev/zero; } >"$T/server"
app_preferences '\t<key>user.GeneralUploadSaves</key>\n\t<true/>\n' "$T/server"

remote="$root/www/index.php"
qv_start "$bundle"
wait_window '^Site\.qvproj$'
click 8 142                                          # the Sources group's triangle
double_click 60 159                                  # index.php
settle
screenshot upload-opened >/dev/null

# Upload from the toolbar.
click 565 47                                         # Upload
wait_until 20 test -f "$remote" || { screenshot upload-no-file >/dev/null; fail "the server has no index.php after Upload"; }
wait_until 10 cmp -s "$remote" "$P/Sources/index.php" || fail "the server's index.php differs from the local file"
screenshot upload-done >/dev/null
qv_expect_alive "after the upload"

# Ctrl+S after an edit uploads the saved text.
rm -f "$remote"
key ctrl+End
type_text 'echo 2;'
key ctrl+s
wait_until 20 test -f "$remote" || fail "saving did not upload index.php"
wait_until 10 cmp -s "$remote" "$P/Sources/index.php" || fail "the uploaded file is not the saved text"
grep -q 'echo 2;' "$remote" || fail "the server got the old text"
screenshot upload-saved >/dev/null

# The save's upload left nothing changed: Project > Publish Changes says so and sends nothing.
rm -f "$remote"
key shift+ctrl+u
wait_dialog
screenshot upload-nothing-to-publish >/dev/null
key Return
wait_dialog_closed
[ ! -e "$remote" ] || fail "Publish Changes sent a file that had not changed"
# A save whose upload the server refuses leaves the file changed: Publish sends it once the server
# takes it again.
mv "$root/www" "$root/www.away"
focus_window "$QV_WINDOW"
type_text ' echo 3;'
key ctrl+s
wait_dialog
screenshot upload-save-refused >/dev/null
key Return
wait_dialog_closed
mv "$root/www.away" "$root/www"
focus_window "$QV_WINDOW"
key shift+ctrl+u
wait_until 20 test -f "$remote" || fail "Publish Changes did not upload the changed index.php"
wait_until 10 cmp -s "$remote" "$P/Sources/index.php" || fail "the published file is not the saved text"
screenshot upload-published >/dev/null

# A server that refuses the store (its folder is gone): an alert says which file failed; the local
# file stays as it was.
cp "$P/Sources/index.php" "$T/local-before"
rm -rf "$root/www"
focus_window "$QV_WINDOW"
click 565 47                                         # Upload
wait_dialog
screenshot upload-refused >/dev/null
key Return
wait_dialog_closed
cmp -s "$P/Sources/index.php" "$T/local-before" || fail "the refused upload changed the local file"
[ ! -e "$remote" ] || fail "the refused upload left a file on the server"

qv_expect_alive "at the end"
qv_quit
