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
import sys

sys.dont_write_bytecode = True   # leave no __pycache__ beside the scripts
from make_observed_discharge import EDITS as DAILY_EDITS, program_path, routed_series  # noqa: E402

HERE = os.path.dirname(os.path.abspath(__file__))
CONTROL = "luxembourg_hourly.cntrl"
TARGET = os.path.join(HERE, "luxembourg", "stations", "hourly", "observed_discharge_synthetic.txt")

# The soil parameters and the output unit as for the daily series; the observed file is left out.
EDITS = [edit for edit in DAILY_EDITS if "observed_discharge" not in edit[0]] + [
    ("$st//observed_discharge_synthetic.txt", "$st//no_observed_discharge.txt"),
]


def main():
    rows = routed_series(program_path(), CONTROL, "output_hourly", EDITS, TARGET, [
        "SYNTHETIC observed discharge at the outlet of the example basin (subbasin 7), mm per hour.",
        "Not a measurement: routed discharge of an hourly model run with other soil parameters,",
        "written by examples/make_hourly_observed_discharge.py (see its header and examples/README.md).",
    ])
    print("wrote %s (%d hours)" % (TARGET, rows))


if __name__ == "__main__":
    main()
