#!/usr/bin/env bash
# File modes follow the user. Under umask 077 a new project's folders and files are the user's
# alone (0700, 0600), not the 0755 and 0644 the template was installed with; and a preferences
# file that someone made 0644 is 0600 again as soon as a setting changed in Preferences is written
# into it (it holds server passwords).
. "$(dirname "$0")/lib.sh"
desktop_start
umask 077
app_preferences '\t<key>user.GeneralUsePreviewApplication</key>\n\t<false/>\n'
prefs="$T/config/Quorvel/com.brindlecote.Quorvel.plist"
chmod 0644 "$prefs"

new_project "$T/files" Site
qv_expect_alive "after making the project"
screenshot project >/dev/null
[ -d "$T/files/Site/Site.qvproj/Contents" ] || fail "no project was made: $(ls -R "$T/files" | head)"
wrong=$(find "$T/files/Site" \( -type d ! -perm 0700 \) -o \( -type f ! -perm 0600 \) -printf '%m %P\n')
[ -z "$wrong" ] || fail "items of the new project are not the user's alone under umask 077:
$wrong"
note "$(find "$T/files/Site" -printf '%m %P\n' | sort -k2 | head -n 12)"

key ctrl+comma
wait_window '^Preferences$'
click 191 25     # Paths
click 33 338     # +: a new path
screenshot paths-added >/dev/null
click 30 25      # General: the Paths pane stores its list as it goes
wait_until "$QV_WAIT" bash -c "[ \"\$(stat -c %a '$prefs')\" = 600 ]" ||
  fail "the rewritten preferences file is $(stat -c %a "$prefs")"
[ "$(stored_data_items UserPaths | grep -c .)" = 1 ] || fail "the new path was not stored"
grep -q 'user.GeneralUsePreviewApplication' "$prefs" || fail "the setting stored before is gone"
qv_expect_alive "after the preferences were written"
qv_quit
[ "$(stat -c %a "$prefs")" = 600 ] || fail "after quitting the preferences file is $(stat -c %a "$prefs")"
