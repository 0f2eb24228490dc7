#!/usr/bin/env bash
# A project file that is a link to a file kept elsewhere (a shared library of functions): Run >
# Compile indexes it, the file is then edited where it really lies (the link itself never changes),
# and the next Compile indexes the edited file: its new function is in the project's symbol index and
# the removed one is gone.
. "$(dirname "$0")/lib.sh"
desktop_start
mkdir -p "$T/files/shared" "$T/files/site"
cat > "$T/files/shared/prices.php" <<'PHP'
<?php
function price_of($product)
{
    return $product == 'tea' ? 3.5 : 0;
}
?>
PHP
ln -s ../shared/prices.php "$T/files/site/prices.php"
bundle="$T/files/Shop/Shop.qvproj"
index="$bundle/Contents/Resources/Preferences/FileSystem.plist"

qv_start
wait_window 'Untitled'
menu_pick 1 4 new-project-menu                      # File > New Project…
save_file '^New File$' "$T/files/Shop"
wait_window '^Shop\.qvproj$'
menu_pick 6 1                                        # Project > Add Files…
choose_file '^Open$' "$T/files/site/prices.php"
wait_window '^Shop\.qvproj$'

key ctrl+b                                           # Run > Compile
wait_until "$QV_WAIT" grep -qs price_of "$index" || fail "Compile did not index the linked file"
grep -q 'site/prices\.php' "$index" || fail "the index keys the file by another path than the link's"

# Edited where it lies, a minute later; the link keeps its own date.
link_date=$(stat -c %Y "$T/files/site/prices.php")
cat > "$T/files/shared/prices.php" <<'PHP'
<?php
function discount_of($product)
{
    return $product == 'tea' ? 0.5 : 0;
}
?>
PHP
touch -d "@$(( $(date +%s) + 60 ))" "$T/files/shared/prices.php"
[ "$(stat -c %Y "$T/files/site/prices.php")" = "$link_date" ] ||
  fail "the link's own date moved"

key ctrl+b
wait_until "$QV_WAIT" grep -qs discount_of "$index" ||
  fail "Compile did not read the linked file again after it was edited"
grep -q price_of "$index" && fail "the removed function is still in the symbol index"
key ctrl+3                                           # the Symbols mode lists the new function
screenshot symbols >/dev/null
qv_expect_alive "after the second compile"
qv_quit
cmp -s "$T/files/shared/prices.php" - <<'PHP' || fail "the linked file's bytes changed"
<?php
function discount_of($product)
{
    return $product == 'tea' ? 0.5 : 0;
}
?>
PHP
[ -L "$T/files/site/prices.php" ] || fail "the link is no longer a link"
