#!/usr/bin/env bash
# Writes the federal XML files of one demo month with two builds of the module and compares them
# byte for byte. The database is created and calculated once (by the new build's host); each
# build then runs MakeXML of every account with XML files on a copy of it. The identifiers
# drawn anew on every run (ID_PAC, SL_ID, IDSERV) and the H file's DATA are set aside. Each
# BUILD_DIR is a configured build tree of the module (its bin/reestr-host is built here).
#
#   scripts/compare-xml.sh OLD_BUILD_DIR NEW_BUILD_DIR [SIZE [--sources]]
#                          (SIZE 1: the demo month; 20: about 100,000 visit services)
set -euo pipefail
old=$(cd "$1" && pwd)
new=$(cd "$2" && pwd)
size=${3:-1}
sources=()
if [[ "${4:-}" == "--sources" ]]; then sources=(--sources); fi
here=$(cd "$(dirname "$0")" && pwd)
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
export ISC_USER=${ISC_USER:-SYSDBA}
# A lock folder of its own: the embedded engines of other processes on the machine do not hold
# these runs up.
mkdir -p "$out/lock"
export FIREBIRD_LOCK="$out/lock"
for dir in "$old" "$new"; do cmake --build "$dir" --target reestr-host -j6 >/dev/null; done

"$new/bin/reestr-host" demo-db "$out/month.fdb" --size "$size" "${sources[@]}" >/dev/null
REESTR_UI_SCRIPT="$here/demo-calc.txt" "$new/bin/reestr-host" --db "$out/month.fdb" \
  --out-dir "$out" --lpu 1 --period 202403 CalcRee >/dev/null 2>&1
accounts=$(isql-fb -q -ch UTF8 -i "$here/demo-xml-accounts.sql" "$out/month.fdb" | awk 'NF {print $1}')

# The files of one build; the seconds MakeXML took are printed.
write() {
  local side=$1 dir=$2
  mkdir -p "$out/$side"
  cp "$out/month.fdb" "$out/$side.fdb"
  local start=$SECONDS
  for account in $accounts; do
    REESTR_UI_SCRIPT="$here/demo-xml.txt" "$dir/bin/reestr-host" --db "$out/$side.fdb" \
      --out-dir "$out/$side" --lpu 1 --accounts "$account" MakeXML >/dev/null 2>&1
  done
  echo "$side: $(ls "$out/$side"/*.XML 2>/dev/null | wc -l) files in $((SECONDS - start)) s"
}
write old "$old"
write new "$new"

# The same text with the new identifiers and the date of the file's making set aside.
plain() {
  LC_ALL=C sed -E -e 's#<(ID_PAC|SL_ID|IDSERV)>[^<]*</(ID_PAC|SL_ID|IDSERV)>#<\1/>#g' \
    -e 's#<DATA>[^<]*</DATA>#<DATA/>#g' "$1"
}
status=0
for file in "$out/old"/*.XML; do
  name=$(basename "$file")
  if [[ ! -f "$out/new/$name" ]]; then
    echo "$name: written by the old build only"
    status=1
  elif ! cmp -s <(plain "$file") <(plain "$out/new/$name"); then
    echo "$name: differs"
    diff <(plain "$file" | LC_ALL=C sed 's#><#>\n<#g') \
      <(plain "$out/new/$name" | LC_ALL=C sed 's#><#>\n<#g') | head -20 || true
    status=1
  fi
done
for file in "$out/new"/*.XML; do
  [[ -f "$out/old/$(basename "$file")" ]] || {
    echo "$(basename "$file"): written by the new build only"
    status=1
  }
done
if ((status == 0)); then
  echo "size $size${sources:+ ${sources[*]}}: $(ls "$out/old"/*.XML | wc -l) files, the same bytes"
fi
exit $status
