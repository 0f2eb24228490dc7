#!/usr/bin/env bash
# Publish of a site of 60 files (index.php, about.html, notes.txt, css/site.css and 56 pages, every
# tenth of them 200 KB) to a server that allows one connection per address (pyftpdlib with
# max_cons_per_ip=1): every file arrives in the one Publish with its own bytes (sha256 per relative
# path), the server holds those files and nothing else, it saw one login for all of them (the
# connection carried file after file), no alert shows and no temporary file is left.
. "$(dirname "$0")/lib.sh"
desktop_start
. "$(dirname "$0")/../support/desktop_ftp.sh"
FTP_MAX_CONS_PER_IP=1 FTP_LOGIN_LOG="$T/logins" ftp_server_start faults
ftp_site_project 56
[ "${#files[@]}" -eq 60 ] || fail "the site has ${#files[@]} files, not 60"
: >"$T/logins"
key shift+ctrl+u                                     # Project > Publish Changes
published() { local f; for f in "${files[@]}"; do cmp -s "$site/$f" "$root/www/$f" || return 1; done; }
wait_until 120 published || { screenshot not-published >/dev/null; fail "one Publish did not put every file on the server: $(cd "$root/www" && find . -type f | wc -l) of 60"; }
settle; settle
screenshot published >/dev/null
if _qv_find_dialog >/dev/null; then screenshot alert >/dev/null; fail "an alert showed after the Publish"; fi
(cd "$site" && sha256sum "${files[@]}") >"$T/site.sha256"
(cd "$root/www" && sha256sum --quiet -c "$T/site.sha256") || fail "files on the server differ from the site's"
(cd "$root/www" && find . -type f | sed 's|^\./||' | LC_ALL=C sort) >"$T/server-files"
printf '%s\n' "${files[@]}" | LC_ALL=C sort >"$T/site-files"
diff "$T/site-files" "$T/server-files" >/dev/null || fail "the server holds other files than the site's: $(diff "$T/site-files" "$T/server-files" | head)"
[ "$(wc -l <"$T/logins")" -eq 1 ] || fail "the server saw $(wc -l <"$T/logins") logins for one Publish"
[ -z "$(find "$root" -name '.~*')" ] || fail "Publish left temporary files: $(find "$root" -name '.~*')"
qv_expect_alive "at the end"
qv_kill
