#!/usr/bin/env bash
# On a fresh machine: installs what is missing and builds the program.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
bash scripts/install-deps.sh
bash scripts/build.sh build/release Release
echo "program built: $root/build/release/tarvelvcz"
