#!/usr/bin/env bash
# A project file previewed "Server" (its file settings name the server "Local", whose web address is
# a web server on 127.0.0.1 at a free port): Preview > Preview asks that server for the page and
# shows what it serves; a name with a blank goes out escaped.
. "$(dirname "$0")/lib.sh"
QV_TEST=preview-server
desktop_start

template_project
cat >"$P/Sources/my page.html" <<'HTML'
<html><head><title>local copy</title></head><body><h1>Not this one</h1></body></html>
HTML
# What the web server serves under that name differs from the local file.
www="$T/www"
mkdir -p "$www"
cat >"$www/my page.html" <<'HTML'
<html><head><title>Served page</title></head><body style="background:#fff"><h1>Served by the web server</h1></body></html>
HTML
port=$(/usr/bin/python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
(cd "$www" && exec /usr/bin/python3 -m http.server --bind 127.0.0.1 "$port") >"$T/http.log" 2>&1 &
HTTP_PID=$!
trap 'kill "$HTTP_PID" 2>/dev/null; _qv_cleanup' EXIT
wait_until 10 bash -c "exec 3<>/dev/tcp/127.0.0.1/$port" 2>/dev/null || fail "the web server did not start"

server_previewed_file "$bundle" 'my page.html' "$port"

qv_start "$bundle"
wait_window '^Site\.qvproj$'
click 8 142                                          # the Sources group's triangle
double_click 60 159                                  # my page.html
wait_window '^my page\.html$'
menu_pick 5 1 menu
wait_window '^Served page$'
grep -q 'GET /my%20page.html' "$T/http.log" || fail "the web server was not asked for /my%20page.html: $(cat "$T/http.log")"
sleep 0.5
screenshot served >/dev/null
qv_expect_alive "after the server preview"
qv_kill
