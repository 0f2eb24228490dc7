#!/usr/bin/env bash
# A Perl interpreter set to a path where no program is: Run (Ctrl+R) on a .pl file says which
# interpreter could not be started and where its path is set, the file stays as it was and the
# program runs on. Photographed.
. "$(dirname "$0")/lib.sh"
desktop_start
mkdir -p "$T/config/Quorvel"
cat >"$T/config/Quorvel/com.brindlecote.Quorvel.plist" <<'PLIST'
<?xml version="1.0" encoding="UTF-8"?>
<plist version="1.0">
<dict>
	<key>user.CommandLinePERL</key>
	<string>/nonexistent/perl</string>
</dict>
</plist>
PLIST
printf 'print "hello\\n";\n' > "$T/files/hello.pl"
cp "$T/files/hello.pl" "$T/expected"
qv_start "$T/files/hello.pl"
wait_window '^hello\.pl$'
key ctrl+r
wait_dialog
shot=$(screenshot alert)
text=$(xdotool getwindowname "$QV_DIALOG" 2>/dev/null)
note "alert window: $text"
key Return
wait_no_dialog
qv_expect_alive "after the run that could not start"
expect_bytes "$T/files/hello.pl" "$T/expected"
qv_quit
