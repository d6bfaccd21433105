#!/usr/bin/env bash
# Installs, builds, creates the demo clinic database and runs the main job on it.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install.sh
bash scripts/build.sh
mkdir -p out
export ISC_USER=${ISC_USER:-SYSDBA}
rm -f out/demo.fdb
build/bin/reestr-host demo-db out/demo.fdb
build/bin/reestr-host --db out/demo.fdb --out-dir out
