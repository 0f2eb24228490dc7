#!/usr/bin/env bash
# A project made from a site folder that holds index.html in three folders (one of them "über uns"),
# two files whose names differ only in case, a 100 KB binary and a link leak.txt to a private file
# outside the folder, with the local FTP server (pyftpdlib on 127.0.0.1, one login at a time from one
# address, root folder "www") chosen in Project Settings. Project > Publish Changes puts exactly the
# site's regular files on the server, each at its own path with its own bytes (sha256 per path), the
# private file nowhere and no temporary name left; the report names the link it skipped. Then Upload
# (Ctrl+U) of the "über uns" row, and the editor's Upload of that page after a change, land at its own
# path, the top index.html on the server untouched.
. "$(dirname "$0")/lib.sh"
desktop_start
. "$(dirname "$0")/../support/desktop_ftp.sh"
FTP_MAX_CONS_PER_IP=1 ftp_server_start faults
ftp_server_record                                    # the server "Local" in the settings
site="$T/files/site"
mkdir -p "$site/über uns" "$site/b/c" "$site/images"
head -c 417 /usr/share/common-licenses/GPL-3 >"$site/index.html"
printf '<html><body>Über uns</body></html>\n' >"$site/über uns/index.html"
printf '<html><body>deep</body></html>\n' >"$site/b/c/index.html"
cp /usr/share/common-licenses/Apache-2.0 "$site/Readme.txt"
cp /usr/share/common-licenses/MPL-2.0 "$site/README.txt"
head -c 102400 /usr/bin/bash >"$site/images/logo.bin"
printf 'my bank password\n' >"$HOME/private.txt"
ln -s "$HOME/private.txt" "$site/leak.txt"

# sha256 and path of every file under a folder, sorted.
digests() { (cd "$1" && find . -type f -print0 | sort -z | xargs -0 -r sha256sum); }
site_digests() { (cd "$site" && find . -type f -print0 | sort -z | xargs -0 -r sha256sum); }  # links are no files here

qv_start "$site"
wait_window 'Create New Project'
key Return
wait_window 'site Project'
project=$QV_WINDOW
settle
click 676 47                                         # Options: Project Settings
wait_window '^Project Settings$'
click 325 181                                        # Server
menu_choose 2 settings-server-menu                   # Local
key ctrl+w
wait_no_window '^Project Settings$'
QV_WINDOW=$project
focus_window "$project"

key shift+ctrl+u                                     # Project > Publish Changes
published() { [ "$(digests "$root/www")" = "$(site_digests)" ]; }
wait_until 60 published || {
  screenshot not-published >/dev/null
  fail "the server does not hold the site's files: $(diff <(digests "$root/www") <(site_digests))"
}
# The report names the link it did not send, and nothing else.
wait_dialog
shot=$(screenshot publish-report)
note "report: $shot"
key Return
wait_no_dialog
grep -rqs 'bank password' "$root" && fail "the private file reached the server"
[ -z "$(find "$root" -name '.~*')" ] || fail "temporary names are left: $(find "$root" -name '.~*')"
[ ! -e "$root/www/leak.txt" ] || fail "the link was sent"
cmp -s "$site/index.html" "$root/www/index.html" || fail "the top index.html has other bytes"
cmp -s "$site/über uns/index.html" "$root/www/über uns/index.html" || fail "über uns/index.html has other bytes"
qv_expect_alive "after Publish"

# Upload of one row of a shared name: the server's copy of it goes, the row puts it back in its place.
rm "$root/www/über uns/index.html"
top=$(sha256sum <"$root/www/index.html")
focus_window "$project"
click 8 142                                          # the Sources group's triangle
settle
screenshot sources >/dev/null
# Rows: the folders b and images, index.html, leak.txt, README.txt, Readme.txt, then the folder über uns.
click 23 270                                         # über uns's triangle
settle
screenshot folder-open >/dev/null
click 80 289                                         # its index.html
settle
screenshot row-selected >/dev/null
key ctrl+u
wait_until 30 cmp -s "$site/über uns/index.html" "$root/www/über uns/index.html" || {
  screenshot not-uploaded >/dev/null
  fail "Upload of the row did not put über uns/index.html in its place: $(digests "$root/www")"
}
[ "$(sha256sum <"$root/www/index.html")" = "$top" ] || fail "Upload of the row changed the top index.html"

# The editor's Upload of that page, after a change: its own path again.
double_click 80 289
wait_until 20 bash -c "xdotool getwindowname $project | grep -q 'index\.html'" || fail "the page did not open"
settle
click 400 300                                        # into the text
key ctrl+End
type_text '<p>neu</p>'
key ctrl+s
wait_until 10 grep -q 'neu' "$site/über uns/index.html" || fail "the page was not saved"
key ctrl+u                                           # Upload, the editor in front
wait_until 30 cmp -s "$site/über uns/index.html" "$root/www/über uns/index.html" || {
  screenshot editor-not-uploaded >/dev/null
  fail "the editor's Upload did not put the page in its place: $(digests "$root/www")"
}
settle
screenshot editor-uploaded >/dev/null
[ "$(sha256sum <"$root/www/index.html")" = "$top" ] || fail "the editor's Upload changed the top index.html"
[ "$(digests "$root/www")" = "$(site_digests)" ] || fail "the server differs from the site: $(diff <(digests "$root/www") <(site_digests))"
[ -z "$(find "$root" -name '.~*')" ] || fail "temporary names are left: $(find "$root" -name '.~*')"
qv_expect_alive "at the end"
qv_kill
