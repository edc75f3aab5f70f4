#!/usr/bin/env bash
# Builds ordfeed and runs the order-load job on the demo company.
set -euo pipefail
cd "$(dirname "$0")"
. tools/deps.sh
ordfeed_install_deps
ordfeed_configure build
cmake --build build -j"$(nproc)" --target ordfeed >/dev/null
exec build/src/PACKAGES/ordfeed/ordfeed --version "$@"
