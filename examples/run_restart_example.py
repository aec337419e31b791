#!/usr/bin/env python3
"""Runs the Luxembourg example basin in two parts that continue one another through the
storage-content file, and beside them the same period in one go, and compares the two ends.

Usage: python3 examples/run_restart_example.py [path of the built tarvelvcz] [work folder]
       (defaults: build/release/tarvelvcz and build/example-restart)

The two parts are derived from luxembourg.cntrl by the edits below (EDITS_BOTH, PART1,
PART2); everything else stays as it is.

  one go   2012-01-01 .. 2015-12-31, the whole example, 1461 daily steps, cold start
  part 1   2012-01-01 .. 2013-12-30, 730 steps, cold start; at its end it writes the state:
           the storage-content file output/storage.ftz (routing and soil blocks), the six
           state grids of the soil model, the seven of the snow model, the interception
           store si.grd (with si_Layer_1.grd) and soil_storage
  part 2   2013-12-31 .. 2015-12-31, 731 steps, read from that state (storage switches 1,
           read code 1 of soil_storage, which also makes the set-up start from the land-use
           parameters of the day before, those of part 1's last daily update)

The script prints, per compared file, whether the end of part 2 equals the end of the one
go, and the largest difference otherwise; it ends with 1 when a file differs in its layout or
by more than 0.001 (relative to the value where it is above 1). The snow grids and the
interception store come out equal; the soil states and the storage-content file differ by
at most some 1e-4, relative, because the usable field capacity is not stored (see
examples/README.md, "A run in two parts").
"""

import os
import shutil
import struct
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
BASIN = os.path.join(HERE, "luxembourg")

# The seven state grids of the snow model and the interception store are written at the end of every run.
EDITS_BOTH = [
    ("$out//rain.grd     rainfall of the step, mm\n0 ", "$out//rain.grd     rainfall of the step, mm\n3 "),
    ("$out//snowfall.grd snowfall of the step, mm of water\n0 ",
     "$out//snowfall.grd snowfall of the step, mm of water\n3 "),
    ("5 mm of snow and liquid water in the pack\n20 ", "5 mm of snow and liquid water in the pack\n23 "),
    ("$out//snowage.grd  age of the snow cover, days\n0 ", "$out//snowage.grd  age of the snow cover, days\n3 "),
    ("$out//ssnow.grd    solid storage SSNOW, mm of water\n0 ",
     "$out//ssnow.grd    solid storage SSNOW, mm of water\n3 "),
    ("$out//sliq.grd     liquid water held in the snow SLIQ, mm\n0 ",
     "$out//sliq.grd     liquid water held in the snow SLIQ, mm\n3 "),
    ("snow storage SSNOW + SLIQ, mm\n200 ", "snow storage SSNOW + SLIQ, mm\n203 "),
    ("$out//si.grd       interception store, mm\n0 ", "$out//si.grd       interception store, mm\n3 "),
]


def model_time(start, end):
    return ("[model_time]    # four years of daily steps, as far as the station files go\n"
            "0       start hour\n%d       start day\n%d       start month\n%d    start year\n"
            "0       end hour\n%d      end day\n%d      end month\n%d    end year\n"
            % (start[2], start[1], start[0], end[2], end[1], end[0]))


ONE_GO = ((2012, 1, 1), (2015, 12, 31))
PART1 = ((2012, 1, 1), (2013, 12, 30))
PART2 = ((2013, 12, 31), (2015, 12, 31))
# Part 2 starts from the state that part 1 wrote.
EDITS_PART2 = [
    ("0       storage switch: 0 = cold start", "1       storage switch: 0 = cold start"),
    ("0       storage switch: 0 = no snow at the start", "1       storage switch: 0 = no snow at the start"),
    ("0       storage switch: 0 = empty stores at the start", "1       storage switch: 0 = empty stores at the start"),
    ("0       read code: 0 = start from the default value, 1 = read the file",
     "1       read code: 0 = start from the default value, 1 = read the file"),
]
# The state at the end of a run: the storage-content file and the state grids.
COMPARED = ["storage.ftz", "soil_storage.grd", "sd.grd", "suz.grd", "sif.grd", "sbia.grd", "nfkia.grd",
            "ssp.grd", "ssnow.grd", "sliq.grd", "ssto.grd", "snowdays.grd", "snowage.grd", "snowfall.grd",
            "rain.grd", "si.grd"]


def control_text(period, edits):
    text = open(os.path.join(BASIN, "luxembourg.cntrl")).read()
    start = text.index("[model_time]")
    end = text.index("\n# Station series")
    text = text[:start] + model_time(*period).rstrip("\n") + text[end:]
    for old, new in EDITS_BOTH + edits:
        if text.count(old) != 1:
            sys.exit("luxembourg.cntrl: expected one place with %r" % old)
        text = text.replace(old, new)
    return text


def run(program, folder, name, text):
    with open(os.path.join(folder, name), "w") as f:
        f.write(text)
    result = subprocess.run([program, name], cwd=folder, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                            text=True, errors="replace")
    with open(os.path.join(folder, name.replace(".cntrl", ".log")), "w") as f:
        f.write(result.stdout)
    if result.returncode != 0:
        sys.exit(result.stdout[-3000:] + "\n%s failed with exit code %d" % (name, result.returncode))


def grid_difference(a, b):
    """Largest difference of two binary grids of the same header; None when the headers differ."""
    if len(a) != len(b) or a[:24] != b[:24]:
        return None
    count = (len(a) - 48) // 4
    x = struct.unpack("<%df" % count, a[48:])
    y = struct.unpack("<%df" % count, b[48:])
    return max(abs(p - q) / max(1.0, abs(p)) for p, q in zip(x, y))


def text_difference(a, b):
    """Largest difference of the numbers of two texts of the same words, relative to the value
    where it is above 1 (a reservoir holds millions of m3); None when the words differ."""
    x = a.split()
    y = b.split()
    if len(x) != len(y):
        return None
    largest = 0.0
    for p, q in zip(x, y):
        if p == q:
            continue
        try:
            largest = max(largest, abs(float(p) - float(q)) / max(1.0, abs(float(p))))
        except ValueError:
            return None
    return largest


def main():
    program = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else
                              os.path.join(HERE, "..", "build", "release", "tarvelvcz"))
    work = os.path.abspath(sys.argv[2] if len(sys.argv) > 2 else os.path.join(HERE, "..", "build", "example-restart"))
    shutil.rmtree(work, ignore_errors=True)
    one_go = os.path.join(work, "one_go")
    parts = os.path.join(work, "two_parts")
    for folder in (one_go, parts):
        shutil.copytree(BASIN, folder)
    run(program, one_go, "one_go.cntrl", control_text(ONE_GO, []))
    run(program, parts, "part1.cntrl", control_text(PART1, []))
    run(program, parts, "part2.cntrl", control_text(PART2, EDITS_PART2))

    differing = 0
    routed = [[line for line in open(os.path.join(f, "output", "routed.stat")).read().splitlines()
               if line[:1].isdigit()] for f in (one_go, parts)]
    last = [lines[-1] if lines else "" for lines in routed]
    print("routed.stat, last line: %s" % ("equal" if last[0] == last[1] else "differs"))
    print("  one go : " + last[0])
    print("  part 2 : " + last[1])
    differing += last[0] != last[1]
    for name in COMPARED:
        a = open(os.path.join(one_go, "output", name), "rb").read()
        b = open(os.path.join(parts, "output", name), "rb").read()
        if a == b:
            print("%-18s equal" % name)
            continue
        d = text_difference(a.decode(), b.decode()) if name.endswith(".ftz") else grid_difference(a, b)
        print("%-18s differs, largest difference %s" % (name, "?" if d is None else "%.9g" % d))
        differing += d is None or d > 0.001
    sys.exit(1 if differing else 0)


if __name__ == "__main__":
    main()
