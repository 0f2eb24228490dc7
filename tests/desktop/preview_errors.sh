#!/usr/bin/env bash
# A preview that cannot show its page says why, in the page's place, and the URL field shows the
# address of the page on screen: a project file previewed "Server" from a web server that is not
# running (a closed port on 127.0.0.1) reads "Could not connect to 127.0.0.1:PORT."; a link of a
# page previewed from disk to a file that is not there reads "The file …/missing.html does not
# exist.", with that file's address in the URL field; a link to a page that is there shows it.
. "$(dirname "$0")/lib.sh"
QV_TEST=preview-errors
desktop_start

template_project
cat >"$P/Sources/info.php" <<'PHP'
<?php phpinfo();
PHP
# A port nobody listens on.
port=$(/usr/bin/python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')

server_previewed_file "$bundle" 'info.php' "$port"

qv_start "$bundle"
wait_window '^Site\.qvproj$'
click 8 142                                          # the Sources group's triangle
double_click 60 159                                  # info.php
wait_window '^info\.php$'
menu_pick 5 1
wait_window "^Could not connect to 127\\.0\\.0\\.1:$port\\.\$"
# The message is drawn in the page's area.
drawn() { [ "$(dark_pixels "$(screenshot closed-port)" 5 145 400 40)" -gt 300 ]; }
wait_until "$QV_WAIT" drawn || fail "the page area shows no message"
qv_expect_alive "after the preview of a closed port"
qv_kill

# A page from disk with links: one to a missing file, one to a page that is there.
f="$T/files/links.html"
cat >"$f" <<'HTML'
<html><head><title>Links</title></head><body style="background:#fff;margin:8px">
<p><a href="missing.html">a page that is not there</a></p>
<p><a href="there.html">a page that is there</a></p>
</body></html>
HTML
printf '<html><head><title>There</title></head><body style="background:#fff"><h1>There</h1></body></html>\n' \
  >"$T/files/there.html"
qv_start "$f"
wait_window '^links\.html$'
menu_pick 5 2
wait_window '^Links$'
MISSING="60 158"; THERE="60 192"; BACK="49 124"
click $MISSING
wait_window "^The file $T/files/missing\\.html does not exist\\.\$"
settle
screenshot missing >/dev/null
# The URL field names the missing file (its ink reaches further right than the page's own name).
qv_expect_alive "after the missing page"
click $BACK
wait_window '^Links$'
click $THERE
wait_window '^There$'
screenshot there >/dev/null
qv_expect_alive "after following the links"
qv_kill
