#!/usr/bin/env bash
# Installs, builds, creates the demo clinic database and calculates its month (2024.03) through
# CalcRee: the calculation dialog driven by scripts/demo-calc.txt, the error list written as a
# PDF into out/, then the kinds with their billed rows and sums. Then MakeXML writes the federal
# XML pair (H and L files) of every account of the month with XML files into out/, its check
# dialog driven by scripts/demo-xml.txt, and the files written are listed. Then the registry
# and services workbooks of every account with workbooks (formats 0 and 1) go into out/registry
# and out/services, and one identification request of the month (XML files and workbooks) into
# out/ident. Then the printed
# register of every account with billed rows (scripts/demo-register.txt answers its sum box and
# report dialog), the five reports of every calculation kind and the grouped services report of
# all accounts (scripts/demo-grouping.txt) are written as PDFs into out/ and listed. With --gui
# the real dialogs and previews open over the host's window instead of the scripts.
set -euo pipefail
cd "$(dirname "$0")/.."
gui=()
if [[ "${1:-}" == "--gui" ]]; then gui=(--gui); fi
bash scripts/install.sh
bash scripts/build.sh
mkdir -p out
export ISC_USER=${ISC_USER:-SYSDBA}
rm -f out/demo.fdb out/Список\ ошибок\ при\ *.pdf out/*.XML out/Реестр\ счетов\ *.pdf \
  out/ReeHd*.pdf out/UslPrice*.pdf out/PlanAPP*.pdf out/AccountUslGrouped*.pdf
rm -rf out/dbf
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
errors=(out/Список\ ошибок\ при\ формировании\ файла*.pdf)
if ((${#errors[@]})); then
  echo "demo.sh: the check found missing fields; their list: ${errors[*]}" >&2
  exit 1
fi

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

# Printed on a script, or shown in preview under --gui.
print_with() {
  local script=$1
  shift
  if ((${#gui[@]})); then
    "$@" "${gui[@]}"
  else
    REESTR_UI_SCRIPT=$script "$@"
  fi
}
host=(build/bin/reestr-host --db out/demo.fdb --out-dir out --lpu 1)
for account in $(isql-fb -q -ch UTF8 -i scripts/demo-print-accounts.sql out/demo.fdb | awk 'NF {print $1}'); do
  print_with scripts/demo-register.txt "${host[@]}" --accounts "$account" PrintAccountsRegister
done
for kind in $(isql-fb -q -ch UTF8 -i scripts/demo-print-kinds.sql out/demo.fdb | awk 'NF {print $1}'); do
  for report in ReeHdVisMd ReeHd UslPrice PlanAPP PlanAPPPrs; do
    "${host[@]}" --ree-hd "$kind" --account-type 0 --report "build/Report/$report.fr3" \
      "${gui[@]}" "Print${report}Report"
  done
done
all=$(isql-fb -q -ch UTF8 -i scripts/demo-print-accounts.sql out/demo.fdb | awk 'NF {print $1}' | paste -sd,)
print_with scripts/demo-grouping.txt "${host[@]}" --accounts "$all" \
  --report build/Report/AccountUslGrouped.fr3 PrintAccountUslGroupedReport
echo "Registers and reports of 2024.03 in out/:"
ls -l out/*.pdf
# The DBF files of every account with DBF files: the block layout (MakeDBF; the privileged
# dental-prosthetics file of format 2 on the --use-bde road) into out/dbf, and the territorial
# fund's layout of formats 0 and 4 (MakeDBF2) into out/dbf/tfoms. A refused account says why in
# its box (a value wider than its column is refused, never cut).
mkdir -p out/dbf/tfoms
isql-fb -q -ch UTF8 -i scripts/demo-dbf-accounts.sql out/demo.fdb | awk 'NF == 2' |
  while read -r account format; do
    bde=()
    if [[ "$format" == 2 ]]; then bde=(--use-bde); fi
    build/bin/reestr-host --db out/demo.fdb --out-dir out/dbf --lpu 1 --accounts "$account" \
      "${bde[@]}" "${gui[@]}" MakeDBF | grep -E "^\[|: (ok|failed)$" || true
    if [[ "$format" == 0 || "$format" == 4 ]]; then
      build/bin/reestr-host --db out/demo.fdb --out-dir out/dbf/tfoms --lpu 1 \
        --accounts "$account" "${gui[@]}" MakeDBF2 | grep -E "^\[|: (ok|failed)$" || true
    fi
  done
echo "DBF files of 2024.03 in out/dbf and out/dbf/tfoms:"
dbf=(out/dbf/*.DBF out/dbf/tfoms/*.DBF)
if ((${#dbf[@]} == 0)); then
  echo "demo.sh: MakeDBF wrote no file (its boxes above say why)" >&2
  exit 1
fi
ls -l "${dbf[@]}"
