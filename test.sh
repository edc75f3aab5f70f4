#!/usr/bin/env bash
# Builds everything and runs every test, on SQLite and on a throw-away
# PostgreSQL server (started here when ORDFEED_TEST_PG_DSN names none).
set -euo pipefail
cd "$(dirname "$0")"
. tools/deps.sh
. tools/pgserver.sh
ordfeed_install_deps
ordfeed_configure build
cmake --build build -j"$(nproc)"
ordfeed_pg_start || true
cd build
status=0
ctest --output-on-failure -j"$(nproc)" "$@" || status=$?
# The end of a long log says why each failed test failed.
if [ "$status" -ne 0 ] && [ -f Testing/Temporary/LastTestsFailed.log ]; then
  python3 ../tools/failedtests.py Testing/Temporary/LastTest.log Testing/Temporary/LastTestsFailed.log || true
fi
exit "$status"
