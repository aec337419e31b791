#!/usr/bin/env python3
"""Writes the SYNTHETIC hourly "observed" discharge at the outlet of the Luxembourg example basin.

Usage: python3 examples/make_hourly_observed_discharge.py [path of the built tarvelvcz]
       (default: build/release/tarvelvcz)

The hourly counterpart of make_observed_discharge.py, made the same way: it runs the hourly
variant (luxembourg_hourly.cntrl) in a temporary copy with the other soil parameters of that
script (m, Kkorr and SHmax, see its header), without an observed file, and writes the routed
discharge of the basin outlet (subbasin 7) in mm per hour as
examples/luxembourg/stations/hourly/observed_discharge_synthetic.txt. The series is a model
result, not a measurement, and tells nothing about the real river.
"""

import os
import shutil
import subprocess
import sys
import tempfile

sys.dont_write_bytecode = True   # leave no __pycache__ beside the scripts
from make_observed_discharge import EDITS as DAILY_EDITS  # noqa: E402

HERE = os.path.dirname(os.path.abspath(__file__))
BASIN = os.path.join(HERE, "luxembourg")
CONTROL = "luxembourg_hourly.cntrl"
TARGET = os.path.join(BASIN, "stations", "hourly", "observed_discharge_synthetic.txt")
OUTLET = "7"

# The soil parameters and the output unit as for the daily series; the observed file is left out.
EDITS = [edit for edit in DAILY_EDITS if "observed_discharge" not in edit[0]] + [
    ("$st//observed_discharge_synthetic.txt", "$st//no_observed_discharge.txt"),
]


def main():
    program = sys.argv[1] if len(sys.argv) > 1 else os.path.join(HERE, "..", "build", "release", "tarvelvcz")
    program = os.path.abspath(program)
    with tempfile.TemporaryDirectory() as tmp:
        run = os.path.join(tmp, "luxembourg")
        shutil.copytree(BASIN, run)
        os.makedirs(os.path.join(run, "output_hourly"), exist_ok=True)
        control = os.path.join(run, CONTROL)
        text = open(control).read()
        for old, new in EDITS:
            if text.count(old) != 1:
                sys.exit("%s: expected one line with %r" % (CONTROL, old))
            text = text.replace(old, new)
        open(control, "w").write(text)
        result = subprocess.run([program, CONTROL], cwd=run, stdout=subprocess.PIPE,
                                stderr=subprocess.STDOUT, text=True)
        if result.returncode != 0:
            sys.exit(result.stdout[-3000:] + "\nthe synthetic run failed with exit code %d" % result.returncode)
        lines = open(os.path.join(run, "output_hourly", "routed.stat")).read().splitlines()

    header = lines[0].split("\t")
    column = header.index('"%s"' % OUTLET)
    rows = 0
    with open(TARGET, "w", newline="\n") as out:
        out.write("SYNTHETIC observed discharge at the outlet of the example basin (subbasin 7), mm per hour.\n")
        out.write("Not a measurement: routed discharge of an hourly model run with other soil parameters,\n")
        out.write("written by examples/make_hourly_observed_discharge.py (see its header and examples/README.md).\n")
        out.write("year month day hour discharge\n")
        for line in lines[3:]:
            fields = line.split("\t")
            if len(fields) <= column or not fields[0].strip().isdigit():
                continue
            year, month, day, hour = (int(f) for f in fields[:4])
            out.write("%d %d %d %d %s\n" % (year, month, day, hour, fields[column].strip()))
            rows += 1
    print("wrote %s (%d hours)" % (TARGET, rows))


if __name__ == "__main__":
    main()
