#!/usr/bin/env bash
# Runs the example basin in a fresh copy below build/ (so that examples/ stays clean)
# and prints where its outputs are. Optional argument: the program to run.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
program=${1:-$root/build/release/tarvelvcz}
[ -x "$program" ] || { echo "program not found: $program (build it with bash scripts/setup.sh)" >&2; exit 1; }
run=$root/build/example-run
rm -rf "$run"
mkdir -p "$run"
cp -R "$root/examples/luxembourg" "$run/"
basin=$run/luxembourg
mkdir -p "$basin/output"
(cd "$basin" && "$program" luxembourg.cntrl) > "$basin/run.log" 2>&1 || {
  status=$?
  cat "$basin/run.log"
  echo "example run failed with exit code $status; console output in $basin/run.log" >&2
  exit "$status"
}
echo "example basin run in $basin:"
printf '  %-27s %s\n' "console output:" "$basin/run.log" \
  "preprocessed control file:" "$basin/luxembourg.\$\$\$" \
  "grids derived at set-up:" "$basin/grids/ (extensions beginning with .\$)" \
  "state grids of the run:" "$basin/output/"
echo "  files written:"
(cd "$basin" && ls -1 grids/*.\$* output/* 2>/dev/null | sed 's/^/    /')
echo "what each file holds: $root/examples/README.md"
