#!/usr/bin/env bash
# Runs the example basin in a fresh copy below build/ (so that examples/ stays clean)
# and prints where its outputs are. Optional arguments: the program to run, and the
# variant: daily (luxembourg.cntrl, the default) or hourly (luxembourg_hourly.cntrl).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
program=${1:-$root/build/release/tarvelvcz}
[ -x "$program" ] || { echo "program not found: $program (build it with bash scripts/setup.sh)" >&2; exit 1; }
# The run starts in the copy of the basin: a relative path must not depend on that.
case $program in /*) ;; *) program=$PWD/$program ;; esac
case ${2:-daily} in
  daily) control=luxembourg.cntrl out=output run=$root/build/example-run ;;
  hourly) control=luxembourg_hourly.cntrl out=output_hourly run=$root/build/example-run-hourly ;;
  *) echo "unknown variant ${2}: daily or hourly" >&2; exit 1 ;;
esac
rm -rf "$run"
mkdir -p "$run"
cp -R "$root/examples/luxembourg" "$run/"
basin=$run/luxembourg
mkdir -p "$basin/$out"
(cd "$basin" && "$program" "$control") > "$basin/run.log" 2>&1 || {
  status=$?
  cat "$basin/run.log"
  echo "example run failed with exit code $status; console output in $basin/run.log" >&2
  exit "$status"
}
cd "$basin"
copy=${control%.cntrl}.\$\$\$

# Prints a heading and its files (relative to the basin folder), nothing when there are none.
group() {
  local heading=$1
  shift
  [ "$#" -gt 0 ] || return 0
  echo "  $heading"
  printf '    %s\n' "$@"
}

# The routing module's statistics files name it in their second line.
routed=() stats=()
for f in $(find "$out" -name '*.stat' -type f | sed 's|^\./||' | sort); do
  if sed -n 2p "$f" | grep -q '_submodel:routing_model$'; then routed+=("$f"); else stats+=("$f"); fi
done
# Reservoirs (SP ... file = <name>) and external abstractions (AL ... mode = extern <name>)
# write the files that their routing descriptions name.
series=()
for f in $({ grep -oE 'file *= *[^ ,)]+' "$copy" | sed -E 's/file *= *//'
  grep -oE 'mode *= *extern(_with_rule)? +[^ )]+' "$copy" | awk '{print $NF}'; } | sort -u); do
  if [ -f "$f" ]; then series+=("$f"); fi
done
shopt -s nullglob
tables=(wq_tab*.[0-9][0-9][0-9])
state_grids=("$out"/*.grd)
aggregates=("$out"/*.sum "$out"/*.mit "$out"/*.min "$out"/*.max)
derived=(grids/*.\$*)
storage=("$out"/*.ftz)
shopt -u nullglob

echo "example basin run in $basin"
echo "(what each file holds: $root/examples/README.md, \"What a run writes\")"
echo "routed discharge:"
group "routed discharge of every subbasin outlet, per step, and the goodness of fit at the end:" "${routed[@]}"
group "discharge series of the reservoirs and abstractions (routing descriptions):" "${series[@]}"
group "water-level/discharge tables of the channels, written at set-up:" "${tables[@]}"
echo "statistics, one line per step, one column per subbasin:"
group "subbasin values of the interpolated variables, runoff components and stores (.stat):" "${stats[@]}"
echo "grids (binary grid format):"
group "state and result grids of the run (the last step; written every step or at the end):" "${state_grids[@]}"
group "sums, means and extremes over years or the run:" "${aggregates[@]}"
group "grids derived at set-up, beside the grid they come from (extensions beginning with .\$):" "${derived[@]}"
echo "other files:"
group "state for a later run (storage-content file):" "${storage[@]}"
group "preprocessed control file, console output, log of the soil model:" "$copy" run.log modell.log
