#!/usr/bin/env bash
# highlight-bench: colouring the 5 MB real files (bench/scan-real.sh makes
# them) with our scan and with the command-line highlighters Debian ships.
#
#   bench/highlight-bench.sh [BUILD_DIR [RUNS]]
#
# Prints, per file, the CPU seconds (user + system, whole process, median of
# RUNS runs, 3 by default) and the MB/s of qv-scan colouring the file and of
# each highlighter writing it to /dev/null, and how many times our time each
# takes. The highlighters are installed here when missing (root only);
# nothing in the tests needs them.
set -u
BUILD=${1:-build}
RUNS=${2:-3}
HERE=$(cd "$(dirname "$0")" && pwd)
WORK=${WORK:-${TMPDIR:-/tmp}/quorvel-scan-real}
QV_SCAN=${QV_SCAN:-$BUILD/bench/qv-scan}
[ -x "$QV_SCAN" ] || { echo "highlight-bench: no $QV_SCAN (build first)" >&2; exit 1; }
if [ ! -f "$WORK/real.php" ]; then
  echo "highlight-bench: making the real files in $WORK (bench/scan-real.sh)" >&2
  WORK=$WORK bash "$HERE/scan-real.sh" "$BUILD" "$WORK" >/dev/null
fi
if [ "$(id -u)" = 0 ]; then
  for tool in pygmentize:python3-pygments highlight:highlight source-highlight:source-highlight; do
    [ -x "/usr/bin/${tool%%:*}" ] || apt-get install -y "${tool#*:}" >/dev/null 2>&1
  done
fi

# The median CPU seconds of RUNS runs of a command, its output discarded.
# A run is stopped after LIMIT seconds (60 by default): a median that
# reaches it is printed as "over LIMIT".
LIMIT=${LIMIT:-60}
median_cpu() {
  local times=() i
  for ((i = 0; i < RUNS; ++i)); do
    local TIMEFORMAT='%3U %3S'
    local t
    t=$( { time timeout "$LIMIT" "$@" >/dev/null 2>&1; } 2>&1 | tail -1)
    times+=("$(echo "$t" | awk '{printf "%.3f", $1 + $2}')")
  done
  printf '%s\n' "${times[@]}" | sort -n | awk '{a[NR] = $1} END {print a[int((NR + 1) / 2)]}'
}

declare -A PYGMENTS=([php]=php [pl]=perl [rb]=ruby [js]=javascript [css]=css [html]=html [xml]=xml)
declare -A HIGHLIGHT=([php]=php [pl]=pl [rb]=rb [js]=js [css]=css [html]=html [xml]=xml)
declare -A SOURCE_HIGHLIGHT=([php]=php [pl]=perl [rb]=ruby [js]=javascript [css]=css [html]=html [xml]=xml)

printf '%-10s %7s  %-22s %-22s %-22s %-22s\n' file MB "qv-scan s (MB/s)" "pygmentize s (x)" "highlight s (x)" \
  "source-highlight s (x)"
for ext in php pl rb js css html xml; do
  file="$WORK/real.$ext"
  [ -f "$file" ] || continue
  mb=$(awk -v b="$(stat -c %s "$file")" 'BEGIN {printf "%.2f", b / 1e6}')
  ours=$(median_cpu "$QV_SCAN" "$file")
  row=$(awk -v s="$ours" -v mb="$mb" 'BEGIN {printf "%.3f (%.1f)", s, (s > 0 ? mb / s : 0)}')
  line=$(printf '%-10s %7s  %-22s' "real.$ext" "$mb" "$row")
  for tool in pygmentize highlight source-highlight; do
    if [ ! -x "/usr/bin/$tool" ]; then
      line+=$(printf ' %-22s' "(missing)")
      continue
    fi
    case $tool in
      pygmentize) t=$(median_cpu /usr/bin/pygmentize -l "${PYGMENTS[$ext]}" -f null -o /dev/null "$file") ;;
      highlight) t=$(median_cpu /usr/bin/highlight -S "${HIGHLIGHT[$ext]}" -O ansi -i "$file" -o /dev/null) ;;
      source-highlight) t=$(median_cpu /usr/bin/source-highlight -s "${SOURCE_HIGHLIGHT[$ext]}" -f esc -i "$file" -o /dev/null) ;;
    esac
    line+=$(awk -v t="$t" -v s="$ours" -v limit="$LIMIT" 'BEGIN {
      if (t >= limit - 0.5) printf " %-22s", sprintf("over %d (>%.0fx)", limit, (s > 0 ? limit / s : 0))
      else printf " %-22s", sprintf("%.3f (%.1fx)", t, (s > 0 ? t / s : 0))
    }')
  done
  echo "$line"
done
