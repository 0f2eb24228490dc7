#!/bin/sh
# Installs packaged PHP libraries for editor-bench's real-PHP input (the
# files under /usr/share/php), which startup-bench opens too. Run by hand, as
# root or through sudo; the bench falls back to generated text of the same
# shape without them. As packages ship it, a few of those files are in an
# 8-bit encoding (PEAR's, a name in a comment): the whole is then UTF-8 but
# for those bytes, the kind of file the benches are to measure.
set -e
PACKAGES="php-symfony-console php-symfony-http-foundation php-doctrine-dbal php-pear"
missing=
for p in $PACKAGES; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing="$missing $p"
done
if [ -z "$missing" ]; then
  echo "packaged PHP is installed"
  exit 0
fi
SUDO=
[ "$(id -u)" -eq 0 ] || SUDO=sudo
$SUDO apt-get update -q
# shellcheck disable=SC2086
$SUDO apt-get install -y --no-install-recommends $missing
