#!/bin/sh
# Calculates the demo month of SIZE (100: about 100,000 visit services) with two builds of the
# engine and compares every stored value: rows with all their columns, kinds' sums, accounts'
# totals. Each BUILD_DIR is a configured build tree of the module; --sources adds the courses,
# cases and psychiatric courses of the demo sources to the month.
#
#   scripts/compare-month.sh OLD_BUILD_DIR NEW_BUILD_DIR [SIZE [--sources]]
set -eu
old=$1
new=$2
size=${3:-100}
sources=${4:-}
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
for side in old new; do
  eval dir=\$$side
  cmake --build "$dir" --target month_dump -j6 >/dev/null
  ISC_USER=SYSDBA "$dir/tests/month_dump" "$size" "$out/$side.txt" $sources
done
echo "$(wc -l <"$out/old.txt") lines of size $size $sources"
if cmp -s "$out/old.txt" "$out/new.txt"; then
  echo "every stored value is the same"
else
  diff "$out/old.txt" "$out/new.txt" | head -40
  exit 1
fi
