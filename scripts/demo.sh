#!/usr/bin/env bash
# Installs, builds, creates the demo clinic database and calculates its month (2024.03) through
# CalcRee: the calculation dialog driven by scripts/demo-calc.txt, the error list written as a
# PDF into out/, then the kinds with their billed rows and sums. With --gui the real dialog opens
# over the host's window instead of the script.
set -euo pipefail
cd "$(dirname "$0")/.."
gui=()
if [[ "${1:-}" == "--gui" ]]; then gui=(--gui); fi
bash scripts/install.sh
bash scripts/build.sh
mkdir -p out
export ISC_USER=${ISC_USER:-SYSDBA}
rm -f out/demo.fdb out/Список\ ошибок\ при\ расчете*.pdf
build/bin/reestr-host demo-db out/demo.fdb
run=(build/bin/reestr-host --db out/demo.fdb --out-dir out --lpu 1 --period 202403 "${gui[@]}" CalcRee)
if ((${#gui[@]})); then
  "${run[@]}"
else
  REESTR_UI_SCRIPT=scripts/demo-calc.txt "${run[@]}"
fi
echo "Calculation kinds of 2024.03:"
isql-fb -q -ch UTF8 -i scripts/demo-kinds.sql out/demo.fdb
