#!/usr/bin/env bash
# Runs the hourly variant of the example basin (luxembourg_hourly.cntrl, one year of hourly
# steps) in a fresh copy below build/ and prints where its outputs are. Optional argument:
# the program to run.
set -euo pipefail
exec bash "$(dirname "$0")/run-example.sh" "${1:-$(cd "$(dirname "$0")/.." && pwd)/build/release/tarvelvcz}" hourly
