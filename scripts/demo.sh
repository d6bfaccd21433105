#!/usr/bin/env bash
# Installs, builds, creates the demo clinic database and calculates its month (2024.03) through
# CalcRee: the calculation dialog driven by scripts/demo-calc.txt, the error list written as a
# PDF into out/, then the kinds with their billed rows and sums. Then MakeXML writes the federal
# XML pair (H and L files) of every account of the month with XML files into out/, its check
# dialog driven by scripts/demo-xml.txt, and the files written are listed. With --gui the real
# dialogs open over the host's window instead of the scripts.
set -euo pipefail
cd "$(dirname "$0")/.."
gui=()
if [[ "${1:-}" == "--gui" ]]; then gui=(--gui); fi
bash scripts/install.sh
bash scripts/build.sh
mkdir -p out
export ISC_USER=${ISC_USER:-SYSDBA}
rm -f out/demo.fdb out/Список\ ошибок\ при\ *.pdf out/*.XML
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
errors=(out/Список\ ошибок\ при\ формировании\ файла*.pdf)
if ((${#errors[@]})); then
  echo "demo.sh: the check found missing fields; their list: ${errors[*]}" >&2
  exit 1
fi
