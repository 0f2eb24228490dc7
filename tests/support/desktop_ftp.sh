# Shared by the desktop tests of the FTP pane (sourced after tests/desktop/lib.sh and desktop_start):
# a local FTP server (pyftpdlib on 127.0.0.1, its folder $root, a password with @ : and /), the
# server stored as "Local" in the program's settings with the root folder "www", and a project
# $bundle whose settings choose it.

# ftp_server_start [faults [RATE]]: with "faults", the server of tests/support/ftp_faults_server.py (a
# retrieval of a file named stall* sends nothing; a store into full* ends with 552; deleting slow*
# takes two seconds); with RATE it takes stored bytes at most RATE bytes a second.
ftp_server_start() {
  port=$(/usr/bin/python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
  root="$T/ftp-root"
  mkdir -p "$root/www/images"
  if [ "${1:-}" = faults ]; then
    /usr/bin/python3 "$(dirname "${BASH_SOURCE[0]}")/ftp_faults_server.py" "$port" "$root" user 'p@ss:w/rd' ${2:-} >"$T/ftp.log" 2>&1 &
  else
    /usr/bin/python3 -m pyftpdlib -i 127.0.0.1 -p "$port" -d "$root" -w -u user -P 'p@ss:w/rd' >"$T/ftp.log" 2>&1 &
  fi
  FTP_PID=$!
  trap 'kill "$FTP_PID" 2>/dev/null; _qv_cleanup' EXIT
  wait_until 10 bash -c "exec 3<>/dev/tcp/127.0.0.1/$port" 2>/dev/null || fail "the FTP server did not start"
}

# ftp_shop_server [faults [RATE]]: the server started as by ftp_server_start, the shop's index.php in
# its folder www.
ftp_shop_server() {
  ftp_server_start "$@"
  printf '<?php\necho "shop";\n' >"$root/www/index.php"
}

ftp_server_stop() { kill "$FTP_PID" 2>/dev/null; wait "$FTP_PID" 2>/dev/null; }

ftp_project() {
  local plist
  template_project
  # The project's server, as Project Settings stores it when "Local" is chosen.
  python3 - "$plist" <<'PY'
import sys
p = sys.argv[1]
s = open(p).read()
old = "<key>ProjectServer</key>\n\t<string>None</string>"
assert old in s
open(p, "w").write(s.replace(old, "<key>ProjectServer</key>\n\t<string>Local</string>"))
PY
  ftp_server_record
}

# ftp_server_record: the program's settings hold the one server "Local" (its record: 1408 bytes of
# name, host, root folder, user, password as length-prefixed strings).
ftp_server_record() {
  { pstr Local 64; pstr "127.0.0.1:$port" 256; pstr www 256; pstr user 32; pstr 'p@ss:w/rd' 32; head -c $((1408 - 640)) /dev/zero; } >"$T/server"
  app_preferences '' "$T/server"
}

# The project's window in the FTP mode, its listing in: the row at window-local y ROW-Y has ink.
ftp_open_mode() {
  qv_start "$bundle"
  wait_window '^Site\.qvproj$'
  settle
  menu_pick 7 2 window-menu                          # Window > FTP Server
  listed() { [ "$(dark_pixels "$(screenshot listing)" 30 "$1" 60 14)" -gt 20 ]; }
  wait_until 20 listed "${1:-176}" || fail "the FTP pane shows no listing"
}

# ftp_drag_target PID TITLE: the other program PID, ended with the test, shows its window TITLE
# (`target`; a drop lands at tx ty on screen); the FTP pane's window (`window`) is then in front
# again, sx sy on screen its index.php row.
ftp_drag_target() {
  TARGET_PID=$1
  trap 'kill "$TARGET_PID" "$FTP_PID" 2>/dev/null; _qv_cleanup' EXIT
  wait_window "$2"
  target=$QV_WINDOW
  window_origin
  tx=$((QV_WX + 60)); ty=$((QV_WY + 100))
  QV_WINDOW=$window
  focus_window "$window"
  window_origin
  sx=$((QV_WX + 60)); sy=$((QV_WY + 187))            # the index.php row
}

# ftp_drag_done SHOT WHAT: after the drags, a screenshot SHOT, the program still running (WHAT: when),
# the other program ended and the program quit from its window.
ftp_drag_done() {
  settle
  screenshot "$1" >/dev/null
  qv_expect_alive "$2"
  kill "$TARGET_PID" 2>/dev/null
  focus_window "$window"
  qv_quit
}

# ftp_site_project [N]: the server stored as by ftp_project, and a new project made from the folder
# $site (index.php, about.html, notes.txt and css/site.css, and with N the pages pages/pNNN.html,
# every tenth of them 200 KB; their paths in `files`) with the server "Local" chosen in its Project
# Settings; its window is `project` and QV_WINDOW, in front.
ftp_site_project() {
  ftp_project
  site="$T/files/site"
  mkdir -p "$site/css"
  printf '<?php\necho "home";\n' >"$site/index.php"
  printf '<html><body>About us</body></html>\n' >"$site/about.html"
  printf 'notes for the site\n' >"$site/notes.txt"
  printf 'body { color: #333; }\n' >"$site/css/site.css"
  files=(index.php about.html notes.txt css/site.css)
  local i page
  for ((i = 0; i < ${1:-0}; i++)); do
    page=$(printf 'pages/p%03d.html' "$i")
    mkdir -p "$site/pages"
    if ((i % 10 == 0)); then
      yes "$(cat /usr/share/common-licenses/GPL-3)" | head -c 204800 >"$site/$page"
    else
      printf '<p>page %d</p>\n' "$i" >"$site/$page"
    fi
    files+=("$page")
  done
  qv_start "$site"
  wait_window 'Create New Project'
  key Return
  wait_window 'site Project'
  project=$QV_WINDOW
  settle
  # Project Settings > General > Server: Local.
  click 676 47                                       # Options
  wait_window '^Project Settings$'
  click 325 181                                      # Server
  menu_choose 2 settings-server-menu                 # Local
  screenshot settings-server >/dev/null
  key ctrl+w
  wait_no_window '^Project Settings$'
  QV_WINDOW=$project
  focus_window "$project"
}
