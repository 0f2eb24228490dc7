#!/usr/bin/env bash
# A previewed page runs in WebKit's sandbox wherever it can run: as an ordinary user where
# bubblewrap works, the page's web process lives in namespaces of its own (user, mount, process,
# network), not the program's, and still shows the site's image from the previewed folder. Run as
# root, the test makes an ordinary user for itself and runs as that user; it is skipped, saying
# why, where it can do neither or where bubblewrap cannot make a sandbox.
set -u
here=$(cd "$(dirname "$0")" && pwd)
user=qvsandbox
if [ "$(id -u)" = 0 ] && [ -z "${QV_SANDBOX_INNER:-}" ]; then
  command -v runuser >/dev/null || { echo "SKIP: runuser is missing, so the test cannot run as an ordinary user"; exit 0; }
  if ! id "$user" >/dev/null 2>&1; then
    command -v useradd >/dev/null && useradd --system --no-create-home --shell /bin/bash "$user" 2>/dev/null ||
      { echo "SKIP: no ordinary user could be made to run the test as"; exit 0; }
  fi
  exe=${QV_EXE:-build/Quorvel.app/Contents/MacOS/Quorvel}
  case "$exe" in /*) ;; *) exe="$PWD/$exe" ;; esac
  runuser -u "$user" -- test -x "$exe" || { echo "SKIP: $user cannot run $exe"; exit 0; }
  shots=${QV_SHOTS:-build/desktop-shots}
  case "$shots" in /*) ;; *) shots="$PWD/$shots" ;; esac
  mkdir -p "$shots/as-user" && chown "$user" "$shots/as-user"
  scratch=$(mktemp -d /tmp/qv-sandbox.XXXXXX) && chown "$user" "$scratch"
  runuser -u "$user" -- env -i PATH="$PATH" QV_EXE="$exe" QV_SHOTS="$shots/as-user" TMPDIR="$scratch" \
    QV_SANDBOX_INNER=1 bash "$here/$(basename "$0")"
  status=$?
  rm -rf "$scratch"
  exit $status
fi
if ! bwrap --unshare-all --ro-bind / / true 2>/dev/null; then
  echo "SKIP: bubblewrap cannot make a sandbox here as $(id -un), so WebKit's sandbox cannot run"
  exit 0
fi

. "$here/lib.sh"
QV_TEST=preview-sandbox
desktop_start
# The sandbox is what is tested: the setting that turns it off for the other tests goes.
unset WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS
mkdir -p "$T/files/site"
cp /usr/share/pixmaps/debian-logo.png "$T/files/site/logo.png"
printf 'not for the page\n' >"$T/files/secret.txt"
f="$T/files/site/index.html"
cat >"$f" <<'HTML'
<html><head><title>Sandboxed page</title></head><body style="background:#fff">
<h1>A page in its sandbox</h1>
<img src="logo.png" onload="document.title = 'Sandboxed page, logo ' + this.naturalWidth + ' wide'">
</body></html>
HTML
qv_start "$f"
wait_window '^index\.html$'
menu_pick 5 2
wait_window '^Sandboxed page, logo [1-9][0-9]* wide$'
shot=$(screenshot previewed)
note "look at $shot: the page with the logo"

# The web processes the program started (its descendants), and their namespaces against its own.
descendants() {
  local p kids=("$1") all=()
  while [ ${#kids[@]} -gt 0 ]; do
    p=${kids[0]}; kids=("${kids[@]:1}")
    for c in $(cat /proc/"$p"/task/*/children 2>/dev/null); do all+=("$c"); kids+=("$c"); done
  done
  echo "${all[@]}"
}
web=()
for p in $(descendants "$QV_PID"); do
  [ "$(cat /proc/"$p"/comm 2>/dev/null)" = WebKitWebProces ] && web+=("$p")
done
[ ${#web[@]} -gt 0 ] || fail "no web process among the program's processes"
for p in "${web[@]}"; do
  for ns in user mnt pid net; do
    mine=$(readlink /proc/"$QV_PID"/ns/$ns)
    theirs=$(readlink /proc/"$p"/ns/$ns) || fail "cannot read the namespaces of web process $p"
    [ "$mine" != "$theirs" ] || fail "web process $p shares the program's $ns namespace ($mine)"
  done
  # The previewed folder is there for the page, read-only; the rest of the scratch home is not.
  site=$(awk -v d="$T/files/site" '$5 == d { print $6 }' /proc/"$p"/mountinfo)
  case "$site" in ro,* | ro) ;; *) fail "the site's folder is not mounted read-only for web process $p (${site:-absent})" ;; esac
  if [ -e "/proc/$p/root$f" ]; then
    [ ! -e "/proc/$p/root$T/files/secret.txt" ] || fail "web process $p can see a file beside the site's folder"
    [ ! -e "/proc/$p/root$HOME" ] || fail "web process $p can see the home folder"
  else
    note "the web process's files cannot be looked at from here: only its mounts are checked"
  fi
done
note "web processes ${web[*]} run in namespaces of their own"
! grep -q "without WebKit's sandbox" "$T/qv.log" || fail "the program says pages run without the sandbox: $(grep sandbox "$T/qv.log")"
qv_expect_alive "with the page in its sandbox"
qv_kill
