#!/usr/bin/env python3
"""Writes the topographic-index and flow-time grids of the Luxembourg example basin.

Usage: python3 examples/make_soil_grids.py

Reads examples/luxembourg/grids/dem.asc and zones.asc and writes, on the basin cells (nodata
-9999 elsewhere), in examples/luxembourg/grids/:

  topoindex.asc  the topographic index ln(a / tan b) of every cell (label "topographic_faktor")
  flowtimes.asc  the travel time in seconds from every cell to the outlet of its subbasin
                 (label "flow_times")

Method, the usual one for topographic-index models (Beven and Kirkby 1979; single flow
direction after O'Callaghan and Mark 1984):

1. Depressions: the resampled DEM has pits in its valley floors. They are filled by a priority
   flood from the basin outlet (row 116, column 105; Barnes, Lehman and Mulla 2014, the
   "+epsilon" variant): cells are taken from a queue ordered by elevation, starting at the
   outlet, and each basin neighbour not yet reached gets max(its elevation, the elevation of
   the cell that reached it + 0.001 m). Only basin cells (zones.asc not -9999) take part, so
   every basin cell drains to the outlet inside the basin.
2. Flow direction (D8): each cell drains to the one of its 8 basin neighbours with the steepest
   descent on the filled surface, (z - z_neighbour) / distance, distance 500 m or 707.1 m; the
   outlet drains out of the basin.
3. Specific catchment area a (m): the number of cells draining through the cell, itself
   included, times the cell area, divided by the contour length, taken as the cell size.
4. tan b: the descent along the flow direction on the filled surface, at least 0.001 (the filled
   flats and the outlet have none of their own).
5. Flow time: the length of the D8 path from the cell to the last cell of its subbasin on that
   path (the subbasin's outlet), plus half a cell step to leave it, divided by one velocity of
   0.1 m/s for all cells. The velocity is a chosen value of the order of overland flow and small
   channels, not a measured or calibrated one. Times are written in whole seconds.

The index is written with four decimals, the times as integers. Same input, same bytes.
Standard library only.
"""
import heapq
import math
import os

HERE = os.path.dirname(os.path.abspath(__file__))
GRIDS = os.path.join(HERE, "luxembourg", "grids")
OUTLET = (116, 105)        # row, column (1-based) of the basin outlet, data set README
EPSILON = 0.001            # m, rise of a filled cell over the cell that drains it
MIN_TAN = 0.001            # smallest tan b
VELOCITY = 0.1             # m/s, for every cell
NODATA = -9999
NEIGHBOURS = [(-1, -1), (-1, 0), (-1, 1), (0, -1), (0, 1), (1, -1), (1, 0), (1, 1)]


def read_asc(path):
    with open(path) as f:
        words = f.read().split()
    header = {}
    for i in range(6):
        header[words[2 * i].lower()] = float(words[2 * i + 1])
    ncols, nrows = int(header["ncols"]), int(header["nrows"])
    values = [float(w) for w in words[12:]]
    if len(values) != ncols * nrows:
        raise SystemExit("%s: %d values, expected %d" % (path, len(values), ncols * nrows))
    rows = [values[r * ncols:(r + 1) * ncols] for r in range(nrows)]
    return header, rows


def write_asc(path, header, rows, fmt):
    with open(path, "w", newline="\n") as f:
        f.write("ncols %d\nnrows %d\nxllcorner %d\nyllcorner %d\ncellsize %d\nnodata_value %d\n" % (
            header["ncols"], header["nrows"], header["xllcorner"], header["yllcorner"], header["cellsize"], NODATA))
        for row in rows:
            f.write(" ".join(str(NODATA) if v is None else fmt % v for v in row) + "\n")


def main():
    header, dem = read_asc(os.path.join(GRIDS, "dem.asc"))
    _, zones = read_asc(os.path.join(GRIDS, "zones.asc"))
    nrows, ncols, cell = int(header["nrows"]), int(header["ncols"]), header["cellsize"]
    basin = [[zones[r][c] != NODATA for c in range(ncols)] for r in range(nrows)]

    def inside(r, c):
        return 0 <= r < nrows and 0 <= c < ncols and basin[r][c]

    # 1. priority flood from the outlet
    filled = [[None] * ncols for _ in range(nrows)]
    o = (OUTLET[0] - 1, OUTLET[1] - 1)
    filled[o[0]][o[1]] = dem[o[0]][o[1]]
    queue = [(filled[o[0]][o[1]], o[0], o[1])]
    order = []  # cells in the order the flood takes them: every cell after the one it drains to
    while queue:
        z, r, c = heapq.heappop(queue)
        order.append((r, c))
        for dr, dc in NEIGHBOURS:
            rr, cc = r + dr, c + dc
            if inside(rr, cc) and filled[rr][cc] is None:
                filled[rr][cc] = max(dem[rr][cc], z + EPSILON)
                heapq.heappush(queue, (filled[rr][cc], rr, cc))

    # 2. and 4. steepest descent on the filled surface
    target = {}
    tan_b = {}
    for r, c in order:
        best, best_slope = None, 0.0
        for dr, dc in NEIGHBOURS:
            rr, cc = r + dr, c + dc
            if not inside(rr, cc):
                continue
            distance = cell * (math.sqrt(2) if dr and dc else 1)
            slope = (filled[r][c] - filled[rr][cc]) / distance
            if slope > best_slope:
                best, best_slope = (rr, cc), slope
        target[(r, c)] = best
        tan_b[(r, c)] = max(best_slope, MIN_TAN)

    # 3. upslope cells, summed from the top of the flood order down to the outlet
    cells = {rc: 1 for rc in order}
    for rc in reversed(order):
        if target[rc] is not None:
            cells[target[rc]] += cells[rc]
    index = [[None] * ncols for _ in range(nrows)]
    for (r, c), n in cells.items():
        a = n * cell * cell / cell
        index[r][c] = math.log(a / tan_b[(r, c)])

    # 5. path length to the subbasin outlet
    length = {}
    for rc in order:  # the cell a cell drains to comes first
        t = target[rc]
        if t is None or zones[t[0]][t[1]] != zones[rc[0]][rc[1]]:
            length[rc] = 0.0
        else:
            step = cell * (math.sqrt(2) if t[0] != rc[0] and t[1] != rc[1] else 1)
            length[rc] = length[t] + step
    times = [[None] * ncols for _ in range(nrows)]
    for (r, c), l in length.items():
        times[r][c] = int(round((l + cell / 2) / VELOCITY))

    missing = sum(1 for r in range(nrows) for c in range(ncols) if basin[r][c] and index[r][c] is None)
    if missing:
        raise SystemExit("%d basin cells not reached from the outlet" % missing)
    write_asc(os.path.join(GRIDS, "topoindex.asc"), header, index, "%.4f")
    write_asc(os.path.join(GRIDS, "flowtimes.asc"), header, times, "%d")
    values = [v for row in index for v in row if v is not None]
    seconds = [v for row in times for v in row if v is not None]
    print("topoindex.asc: %d cells, %.4f..%.4f, mean %.4f" % (len(values), min(values), max(values),
                                                              sum(values) / len(values)))
    print("flowtimes.asc: %d cells, %d..%d s" % (len(seconds), min(seconds), max(seconds)))


if __name__ == "__main__":
    main()
