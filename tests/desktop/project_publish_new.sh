#!/usr/bin/env bash
# A new project made from a folder (three files and a subfolder holding a fourth), with the local FTP
# server (pyftpdlib on 127.0.0.1, root folder "www") chosen in Project Settings: Project > Publish
# Changes puts every file on the server, the subfolder's file in the same subfolder, bytes equal.
# Then one file is changed in the editor and saved, and the next Publish sends only that one.
. "$(dirname "$0")/lib.sh"
desktop_start
. "$(dirname "$0")/../support/desktop_ftp.sh"
ftp_server_start
ftp_site_project
key shift+ctrl+u                                     # Project > Publish Changes
published() { local f; for f in "${files[@]}"; do cmp -s "$site/$f" "$root/www/$f" || return 1; done; }
wait_until 30 published || { screenshot not-published >/dev/null; fail "Publish did not put every file on the server: $(cd "$root" && find . -type f)"; }
settle
screenshot published >/dev/null
[ -z "$(find "$root/www" -name '.~*')" ] || fail "Publish left temporary files: $(ls -a "$root/www")"

# Change about.html in the editor and save it; the next Publish sends it alone.
for f in "${files[@]}"; do touch -d '2001-01-01' "$root/www/$f"; done
old=$(stat -c %Y "$root/www/index.php")
click 8 142                                          # the Sources group's triangle
settle
screenshot sources >/dev/null
double_click 60 160                                  # about.html
wait_until 20 bash -c "xdotool search --onlyvisible --name 'about\.html' >/dev/null" || fail "about.html did not open"
settle
key ctrl+End
type_text '<p>new</p>'
key ctrl+s
wait_until 10 grep -q 'new' "$site/about.html" || fail "about.html was not saved"
key shift+ctrl+u                                     # Publish Changes
wait_until 30 cmp -s "$site/about.html" "$root/www/about.html" || { screenshot not-republished >/dev/null; fail "the changed about.html was not published"; }
settle; settle
screenshot republished >/dev/null
for f in index.php notes.txt css/site.css; do
  [ "$(stat -c %Y "$root/www/$f")" = "$old" ] || fail "$f was sent again although it did not change"
done
qv_expect_alive "at the end"
qv_kill
