#!/usr/bin/env bash
# A server operation runs ftp.php under /usr/bin/php; while it runs (the server takes two seconds
# to delete a file named slow*), every process's command line in /proc is read again and again:
# the helper is seen, and no command line holds the server's password.
. "$(dirname "$0")/lib.sh"
desktop_start
. "$(dirname "$0")/../support/desktop_ftp.sh"
ftp_server_start faults
printf 'going\n' >"$root/www/slow.txt"
ftp_project
# Rows: images 169, slow.txt 187.
ftp_open_mode 176
window=$QV_WINDOW

# The watcher: the program and every process it started (other programs on the machine, the FTP
# server of this test among them, may name the same password on their own command lines).
/usr/bin/python3 - "$QV_PID" 'p@ss:w/rd' "$T/watch" <<'PY' &
import os, sys, time
program, secret, out = sys.argv[1], sys.argv[2].encode(), sys.argv[3]
seen, leaks = False, []

def parent(pid):
    with open("/proc/%s/stat" % pid) as f:
        return f.read().rsplit(")", 1)[1].split()[1]

def from_program(pid):
    for _ in range(64):
        if pid == program:
            return True
        if pid in ("0", "1"):
            return False
        pid = parent(pid)
    return False

end = time.time() + 60
while time.time() < end and not os.path.exists(out + ".stop"):
    for pid in os.listdir("/proc"):
        if not pid.isdigit():
            continue
        try:
            with open("/proc/%s/cmdline" % pid, "rb") as f:
                line = f.read()
            if not from_program(pid):
                continue
        except OSError:
            continue
        if b"ftp.php" in line:
            seen = True
        if secret in line:
            leaks.append(line.replace(b"\0", b" ").decode("utf-8", "replace"))
    time.sleep(0.005)
with open(out, "w") as f:
    f.write("seen %s\n" % seen)
    for leak in leaks:
        f.write("leak %s\n" % leak)
PY
WATCH_PID=$!
trap 'kill "$WATCH_PID" "$FTP_PID" 2>/dev/null; _qv_cleanup' EXIT

click 65 187 3
wait_popup
xdotool mousemove 700 700; settle
key Down Down Down Return
wait_dialog
key Tab Return
wait_dialog_closed
wait_until 30 bash -c "! test -e '$root/www/slow.txt'" || { screenshot not-deleted >/dev/null; fail "the deletion did not happen"; }
settle
screenshot deleted >/dev/null
touch "$T/watch.stop"
wait "$WATCH_PID"
grep -q '^seen True' "$T/watch" || fail "the watcher never saw ftp.php run: $(cat "$T/watch")"
! grep -q '^leak' "$T/watch" || fail "a command line holds the password: $(grep '^leak' "$T/watch")"
qv_expect_alive "at the end"
focus_window "$window"
qv_quit
