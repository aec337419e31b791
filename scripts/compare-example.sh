#!/usr/bin/env bash
# compare-example.sh <reference-program> [<program>]
# Runs two builds of the program on fresh copies of the example basin and compares
# everything they write: every file byte for byte, and the console output without
# the lines that carry the build date and the source path. Use it to show that a
# change of the inside leaves the outputs as they were:
#
#   git worktree add /tmp/before <commit> && bash scripts/build.sh /tmp/before/build Release
#   bash scripts/compare-example.sh /tmp/before/build/tarvelvcz
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
reference=${1:?usage: compare-example.sh <reference-program> [<program>]}
program=${2:-$root/build/release/tarvelvcz}
# The runs start in copies of the basin: relative program paths are taken from here.
reference=$(realpath "$reference")
program=$(realpath "$program")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

run() {  # run <program> <directory>
  mkdir -p "$2"
  cp -R "$root/examples/luxembourg" "$2/"
  mkdir -p "$2/luxembourg/output"
  (cd "$2/luxembourg" && "$1" luxembourg.cntrl > console.txt 2>&1) || echo "exit code $?" >> "$2/luxembourg/console.txt"
  # Build stamps and source paths are not outputs of the model.
  sed -E -e '/compiled at /d' -e '/ built /d' "$2/luxembourg/console.txt" > "$2/luxembourg/console.filtered"
  rm "$2/luxembourg/console.txt"
}

run "$reference" "$work/reference"
run "$program" "$work/program"
if diff -r "$work/reference/luxembourg" "$work/program/luxembourg"; then
  echo "the example basin's outputs are identical ($(cd "$work/program/luxembourg" && find . -type f | wc -l) files)"
else
  echo "the example basin's outputs differ" >&2
  exit 1
fi
