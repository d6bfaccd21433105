#!/usr/bin/env bash
# Installs, builds, creates the demo clinic database and calculates its month (2024.03) through
# CalcRee: the calculation dialog driven by scripts/demo-calc.txt, the error list written as a
# PDF into out/, then the kinds with their billed rows and sums. Then MakeXML writes the federal
# XML pair (H and L files) of every account of the month with XML files into out/, its check
# dialog driven by scripts/demo-xml.txt, and the files written are listed. Then the registry
# and services workbooks of every account with workbooks (formats 0 and 1) go into out/registry
# and out/services, and one identification request of the month (XML files and workbooks) into
# out/ident. With --gui the real dialogs open over the host's window instead of the scripts.
set -euo pipefail
cd "$(dirname "$0")/.."
gui=()
if [[ "${1:-}" == "--gui" ]]; then gui=(--gui); fi
bash scripts/install.sh
bash scripts/build.sh
mkdir -p out
export ISC_USER=${ISC_USER:-SYSDBA}
rm -f out/demo.fdb out/Список\ ошибок\ при\ *.pdf out/*.XML
rm -rf out/registry out/services out/ident
build/bin/reestr-host demo-db out/demo.fdb --sources
run=(build/bin/reestr-host --db out/demo.fdb --out-dir out --lpu 1 --period 202403 "${gui[@]}" CalcRee)
if ((${#gui[@]})); then
  "${run[@]}"
else
  REESTR_UI_SCRIPT=scripts/demo-calc.txt "${run[@]}"
fi
echo "Calculation kinds of 2024.03:"
isql-fb -q -ch UTF8 -i scripts/demo-kinds.sql out/demo.fdb
accounts=$(isql-fb -q -ch UTF8 -i scripts/demo-xml-accounts.sql out/demo.fdb | awk 'NF {print $1}')
if [[ -z "$accounts" ]]; then
  echo "demo.sh: the month has no account with XML files" >&2
  exit 1
fi
for account in $accounts; do
  xml=(build/bin/reestr-host --db out/demo.fdb --out-dir out --lpu 1 --accounts "$account"
    "${gui[@]}" MakeXML)
  if ((${#gui[@]})); then
    "${xml[@]}"
  else
    REESTR_UI_SCRIPT=scripts/demo-xml.txt "${xml[@]}"
  fi
done
echo "XML files of 2024.03 in out/:"
shopt -s nullglob
files=(out/*.XML)
if ((${#files[@]} == 0)); then
  echo "demo.sh: MakeXML wrote no file (its boxes above say why)" >&2
  exit 1
fi
ls -l "${files[@]}"

# The workbooks of every account with workbooks, and one identification request of the month.
mkdir -p out/registry out/services out/ident
workbooks=$(isql-fb -q -ch UTF8 -i scripts/demo-excel-accounts.sql out/demo.fdb | awk 'NF {print $1}')
for account in $workbooks; do
  build/bin/reestr-host --db out/demo.fdb --lpu 1 --accounts "$account" --out-dir out/registry \
    "${gui[@]}" MakeExcel
  build/bin/reestr-host --db out/demo.fdb --lpu 1 --accounts "$account" --out-dir out/services \
    "${gui[@]}" MakeExcel2
done
build/bin/reestr-host --db out/demo.fdb --lpu 1 --period 202403 --regions -1 --file-name ident \
  --out-dir out/ident "${gui[@]}" MakePrsIdentXML
build/bin/reestr-host --db out/demo.fdb --lpu 1 --period 202403 --file-name ident \
  --ident-date 01.04.2024 --out-dir out/ident "${gui[@]}" MakePrsIdentXls
echo "Workbooks and identification requests of 2024.03 in out/:"
ls -l out/registry/*.xlsx out/services/*.xlsx out/ident/*
