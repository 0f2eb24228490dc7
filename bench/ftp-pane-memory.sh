#!/usr/bin/env bash
# The memory of the FTP pane holding a big folder: the program (QV_EXE, the build's bundle by default)
# under a virtual display lists a pyftpdlib folder of N files (200,000 by default) in the project
# window's FTP pane; the resident size (ps RSS) is printed with the folder empty and with it listed.
# Prints figures; asserts nothing.
#
# Usage: bench/ftp-pane-memory.sh [N]      (from the source folder, after a build)

cd "$(dirname "$0")/.."
count=${1:-200000}
export QV_TEST=ftp-pane-memory
. tests/desktop/lib.sh

rss_mb() { awk '{printf "%.0f", $1 / 1024}' <<<"$(ps -o rss= -p "$QV_PID")"; }

# One run: the pane lists the server's folder www of $1 files; prints the RSS once the listing is in.
tmp=${TMPDIR:-/tmp}
measure() {
  export TMPDIR=$tmp
  desktop_start
  . tests/support/desktop_ftp.sh
  ftp_server_start
  /usr/bin/python3 -c '
import os, sys
d = sys.argv[1]
for i in range(int(sys.argv[2])):
    os.close(os.open(os.path.join(d, "f%06d.txt" % i), os.O_CREAT | os.O_WRONLY, 0o644))
' "$root/www" "$1"
  ftp_project
  qv_start "$bundle"
  wait_window '^Site\.qvproj$'
  settle
  menu_pick 7 2 window-menu                          # Window > FTP Server
  # The listing is in when the first row shows a name (the rows come all at once).
  listed() { local n; n=$(dark_pixels "$(screenshot listing)" 30 162 60 14); [ "$n" -gt 20 ]; }
  wait_until 600 listed || fail "the FTP pane shows no listing"
  sleep 5
  local a b
  a=$(rss_mb); sleep 3; b=$(rss_mb)
  echo "$1 entries listed: RSS $b MB (3 s before: $a MB)"
  qv_kill
  ftp_server_stop
  _qv_cleanup
  trap - EXIT
}

echo "program: $QV_EXE"
measure 0
measure "$count"
