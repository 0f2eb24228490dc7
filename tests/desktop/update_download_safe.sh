#!/bin/bash
# An update server that names a hidden file of the home folder as the update
# ("9.9.9|public_html/updates/.bashrc|no"), where the user folders say there is
# no desktop folder (XDG_DESKTOP_DIR="$HOME/"): Download replaces nothing. The
# file lands in the Downloads folder under a name of its own ("bashrc (2)",
# since "bashrc" is taken there), ~/.bashrc keeps its bytes, and the window
# says where the file is and that it came unverified. The notes page asks
# the network for nothing (its style sheet, image and refresh point at a web
# server that would log the request).
source "$(dirname "$0")/lib.sh"
desktop_start

ftp="$T/ftp"
mkdir -p "$ftp/public_html/updates" "$T/home/Downloads" "$T/web"
http_port=$(/usr/bin/python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
printf '9.9.9|public_html/updates/.bashrc|no\n' >"$ftp/public_html/updates/updates.txt"
cat >"$ftp/public_html/updates/changes.html" <<HTML
<html><head><meta http-equiv="refresh" content="1; url=http://127.0.0.1:$http_port/refresh">
<link rel="stylesheet" href="http://127.0.0.1:$http_port/read.css"></head>
<body><h1>New in 9.9.9</h1><p>Faster find in large projects.</p>
<img src="http://127.0.0.1:$http_port/pixel.png" width="20" height="20"></body></html>
HTML
printf 'echo "the server ran this"\n' >"$ftp/public_html/updates/.bashrc"
cp "$ftp/public_html/updates/.bashrc" "$T/expected"
printf '# the user own shell setup\n' >"$T/home/.bashrc"
cp "$T/home/.bashrc" "$T/bashrc-before"
printf 'a file of the user named bashrc\n' >"$T/home/Downloads/bashrc"
cp "$T/home/Downloads/bashrc" "$T/downloaded-before"

port=$(/usr/bin/python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
/usr/bin/python3 -m pyftpdlib -i 127.0.0.1 -p "$port" -d "$ftp" -u qvupdate -P tavi-rune >"$T/ftp.log" 2>&1 &
ftp_pid=$!
/usr/bin/python3 -m http.server --bind 127.0.0.1 --directory "$T/web" "$http_port" >"$T/http.log" 2>&1 &
http_pid=$!
trap 'kill $ftp_pid $http_pid 2>/dev/null; _qv_cleanup' EXIT
wait_until 10 bash -c "exec 3<>/dev/tcp/127.0.0.1/$port" || fail "the FTP server did not start"
wait_until 10 bash -c "exec 3<>/dev/tcp/127.0.0.1/$http_port" || fail "the web server did not start"

mkdir -p "$T/config/Quorvel"
printf 'XDG_DESKTOP_DIR="$HOME/"\nXDG_DOWNLOAD_DIR="$HOME/Downloads"\n' >"$T/config/user-dirs.dirs"
cat >"$T/config/Quorvel/com.brindlecote.Quorvel.plist" <<PLIST
<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE plist PUBLIC "-//Apple//DTD PLIST 1.0//EN" "http://www.apple.com/DTDs/PropertyList-1.0.dtd">
<plist version="1.0">
<dict>
	<key>user.UpdateManagerHost</key><string>127.0.0.1:$port</string>
</dict>
</plist>
PLIST

qv_start
wait_window 'Software Update'
drawn() { [ "$(dark_pixels "$(screenshot notes)" 10 45 400 120)" -gt 300 ]; }
wait_until "$QV_WAIT" drawn || fail "the change notes are not drawn"
# A style sheet holds the page back until it is fetched: drawn notes would have asked for it by now.
# The refresh would follow a second later; wait past it on the notes still being there.
sleep 2
drawn || fail "the notes page went elsewhere"
grep -q 'GET' "$T/http.log" && fail "the notes page asked the web server: $(grep GET "$T/http.log")"
qv_expect_alive "showing the update window"

click 493 412
wait_until "$QV_WAIT" test -s "$T/home/Downloads/bashrc (2)" || fail "the update file did not arrive as \"bashrc (2)\" in Downloads: $(ls -A "$T/home" "$T/home/Downloads")"
expect_bytes "$T/home/Downloads/bashrc (2)" "$T/expected"
expect_bytes "$T/home/.bashrc" "$T/bashrc-before"
expect_bytes "$T/home/Downloads/bashrc" "$T/downloaded-before"
leftover=$(ls -A "$T/home/Downloads" | grep -v '^bashrc$' | grep -v '^bashrc (2)$')
[ -z "$leftover" ] || fail "the download left files behind in Downloads: $leftover"
[ ! -e "$T/home/bashrc" ] || fail "a file was written into the home folder"
settle
shot=$(screenshot downloaded)
note "look at $shot: the status names $T/home/Downloads/bashrc (2) and says it came unverified"
grep -q 'GET' "$T/http.log" && fail "the notes page asked the web server: $(grep GET "$T/http.log")"
qv_expect_alive "after the download"
