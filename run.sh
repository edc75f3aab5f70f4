#!/usr/bin/env bash
# Builds the programs (ordfeed, ordfeed-company, rsl: all that cmake --install
# copies), sets up the demo company (once) and runs the order-load job on it
# unattended. ORDFEED_DEMO_DIR chooses where the demo data lives.
set -euo pipefail
cd "$(dirname "$0")"
. tools/deps.sh
ordfeed_install_deps
echo "configuring and building the programs (a first build takes several minutes)" >&2
ordfeed_configure build
cmake --build build -j"$(nproc)" --target ordfeed ordfeed-company rsl_command

bin=build/src/PACKAGES/ordfeed/ordfeed
admin=build/tools/company/ordfeed-company
data=${ORDFEED_DEMO_DIR:-$PWD/demo-data}
company=$data/demo

if [ ! -f "$company/ordfeed.db" ]; then
  mkdir -p "$data"
  "$admin" create "$data" "$company" --seed demo/company.seed
fi
echo "demo company: $company"
"$bin" --version

# Work through the waiting load headers, then stop at the end of the table.
switch=$(mktemp)
trap 'rm -f "$switch"' EXIT
printf '[sysdir.m]\nkey_name,key_value\nPOGENORDER,TERMINATE\n' >"$switch"
"$admin" seed "$company" "$switch" >/dev/null

# The job's last line (stderr) names the orders, lines, errors and the report.
mkdir -p "$company/log"
"$bin" --headless --company "$company" --keys F9 --session-log "$company/log/session.log"
echo "system log:  $company/log/system.log"
# The run log is made at its first entry: a run with no wait or failure has none.
if [ -f "$company/log/run.log" ]; then echo "run log:     $company/log/run.log"; fi
