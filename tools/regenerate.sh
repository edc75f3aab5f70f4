#!/usr/bin/env bash
# Regenerates every file under src/generated from dict/ and tools/data/, each
# generator after those whose output it reads. With --check it writes nothing
# and fails, naming each file, when the tree differs from what they make.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
case "${1:-}" in
  "") exec python3 "$root/tools/checkgenerated.py" --write "$root" ;;
  --check) exec python3 "$root/tools/checkgenerated.py" "$root" ;;
  *) echo "usage: tools/regenerate.sh [--check]" >&2; exit 2 ;;
esac
