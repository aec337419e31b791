#!/usr/bin/env bash
# On a fresh machine: installs what is missing, builds the program and runs the
# example basin, printing where its outputs are.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
bash scripts/install-deps.sh
bash scripts/build.sh build/release Release
echo "program built: $root/build/release/tarvelvcz"
bash scripts/run-example.sh "$root/build/release/tarvelvcz"
