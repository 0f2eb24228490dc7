#!/usr/bin/env bash
# Upload sends what is selected: in a new project made from a folder (three files and a subfolder
# holding a fourth) whose server is chosen in Project Settings, with index.php open in the editor,
# the subfolder's row selected in the tree and Ctrl+U pressed, the server gets the subfolder's file
# in the same subfolder and nothing else, not the document in front either.
. "$(dirname "$0")/lib.sh"
desktop_start
. "$(dirname "$0")/../support/desktop_ftp.sh"
ftp_server_start
ftp_project                                          # the server "Local" in the settings
site="$T/files/site"
mkdir -p "$site/css"
printf '<?php\necho "home";\n' >"$site/index.php"
printf '<html><body>About us</body></html>\n' >"$site/about.html"
printf 'notes for the site\n' >"$site/notes.txt"
printf 'body { color: #333; }\n' >"$site/css/site.css"
files=(index.php about.html notes.txt css/site.css)

qv_start "$site"
wait_window 'Create New Project'
key Return
wait_window 'site Project'
project=$QV_WINDOW
settle

# Project Settings > General > Server: Local.
click 676 47                                         # Options
wait_window '^Project Settings$'
click 325 181                                        # Server
menu_choose 2 settings-server-menu                   # Local
screenshot settings-server >/dev/null
key ctrl+w
wait_no_window '^Project Settings$'

QV_WINDOW=$project
focus_window "$project"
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
