#!/usr/bin/env python3
"""Writes the SYNTHETIC "observed" discharge at the outlet of the Luxembourg example basin.

Usage: python3 examples/make_observed_discharge.py [path of the built tarvelvcz]
       (default: build/release/tarvelvcz)

No discharge has been measured for this basin. So that the goodness-of-fit blocks of the routed
discharge are exercised, this script makes a stand-in: it runs the example in a temporary copy
with other soil parameters, stated below, and writes the routed discharge of the basin outlet
(subbasin 7) in mm per day as examples/luxembourg/stations/observed_discharge_synthetic.txt.
The example then compares its own routed discharge with it. The series is a model result, not a
measurement, and tells nothing about the real river.

Changes against luxembourg.cntrl for the synthetic run, per parameter column (subbasin codes
1, 5, 11):
  m (recession constant of the saturated zone)     0.030 0.025 0.035  ->  0.040 0.032 0.045
  Kkorr (percolation from the drainage store)      0.05  0.04  0.05   ->  0.07  0.06  0.07
  SHmax (capacity of the interflow store, mm)      20    25    20     ->  30    35    30
and the routed discharge in mm per time step (third line of [output_interval] 0), without an
observed file of its own.
"""

import os
import shutil
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
BASIN = os.path.join(HERE, "luxembourg")
TARGET = os.path.join(BASIN, "stations", "observed_discharge_synthetic.txt")
OUTLET = "7"

EDITS = [
    ("0.030   0.025   0.035   m:", "0.040   0.032   0.045   m:"),
    ("0.05    0.04    0.05    Kkorr:", "0.07    0.06    0.07    Kkorr:"),
    ("20      25      20      SHmax:", "30      35      30      SHmax:"),
    ("1       unit of the routed discharge", "0       unit of the routed discharge"),
    ("stations/observed_discharge_synthetic.txt", "stations/no_observed_discharge.txt"),
]


def routed_series(program, control_name, output_dir, edits, target, heading):
    """Runs control_name of a temporary copy of the basin with the edits and writes the routed
    discharge of the outlet to target under the heading lines; returns the number of rows."""
    with tempfile.TemporaryDirectory() as tmp:
        run = os.path.join(tmp, "luxembourg")
        shutil.copytree(BASIN, run)
        os.makedirs(os.path.join(run, output_dir), exist_ok=True)
        control = os.path.join(run, control_name)
        text = open(control).read()
        for old, new in edits:
            if text.count(old) != 1:
                sys.exit("%s: expected one line with %r" % (control_name, old))
            text = text.replace(old, new)
        open(control, "w").write(text)
        result = subprocess.run([program, control_name], cwd=run, stdout=subprocess.PIPE,
                                stderr=subprocess.STDOUT, text=True)
        if result.returncode != 0:
            sys.exit(result.stdout[-3000:] + "\nthe synthetic run failed with exit code %d" % result.returncode)
        lines = open(os.path.join(run, output_dir, "routed.stat")).read().splitlines()

    header = lines[0].split("\t")
    column = header.index('"%s"' % OUTLET)
    rows = 0
    with open(target, "w", newline="\n") as out:
        for line in heading:
            out.write(line + "\n")
        out.write("year month day hour discharge\n")
        for line in lines[3:]:
            fields = line.split("\t")
            if len(fields) <= column or not fields[0].strip().isdigit():
                continue
            year, month, day, hour = (int(f) for f in fields[:4])
            out.write("%d %d %d %d %s\n" % (year, month, day, hour, fields[column].strip()))
            rows += 1
    return rows


def program_path():
    program = sys.argv[1] if len(sys.argv) > 1 else os.path.join(HERE, "..", "build", "release", "tarvelvcz")
    return os.path.abspath(program)


def main():
    routed_series(program_path(), "luxembourg.cntrl", "output", EDITS, TARGET, [
        "SYNTHETIC observed discharge at the outlet of the example basin (subbasin 7), mm per day.",
        "Not a measurement: routed discharge of a model run with other soil parameters,",
        "written by examples/make_observed_discharge.py (see its header and examples/README.md).",
    ])
    print("wrote", TARGET)


if __name__ == "__main__":
    main()
