#!/usr/bin/env bash
# Upload sends what is selected: in a new project made from a folder (three files and a subfolder
# holding a fourth) whose server is chosen in Project Settings, with index.php open in the editor,
# the subfolder's row selected in the tree and Ctrl+U pressed, the server gets the subfolder's file
# in the same subfolder and nothing else, not the document in front either.
. "$(dirname "$0")/lib.sh"
desktop_start
. "$(dirname "$0")/../support/desktop_ftp.sh"
ftp_server_start
ftp_site_project
click 8 142                                          # the Sources group's triangle
settle
double_click 60 196                                  # index.php: the document in front
wait_until 20 bash -c "xdotool search --onlyvisible --name 'index\.php' >/dev/null" || fail "index.php did not open"
settle
click 60 178                                         # the css folder's row
settle
screenshot selected >/dev/null
key ctrl+u
wait_until 30 cmp -s "$site/css/site.css" "$root/www/css/site.css" || { screenshot not-uploaded >/dev/null; fail "Upload did not send the selected folder's file"; }
settle; settle
screenshot uploaded >/dev/null
sent=$(cd "$root/www" && find . -type f | sort | tr '\n' ' ')
[ "$sent" = "./css/site.css " ] || fail "Upload sent more than the selection: $sent"
qv_expect_alive "at the end"
qv_kill
