#pragma once
// Generator of the set-up benchmark's input: the example basin's zone, land-use, soil,
// topographic index and flow time grids (500 m) resampled by nearest neighbour onto
// the 100 m elevation model of the shared data set, and a large grid made by tiling
// the basin's window of those 100 m grids. The grids are written into a run directory together with a copy of the
// example's control file, so that the whole set-up runs on them.

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace benchgrids {

struct Grid {
  int ncols = 0;
  int nrows = 0;
  double xllcorner = 0;
  double yllcorner = 0;
  double cellsize = 0;
  double nodata = -9999;
  std::vector<float> values;  // row 1 (top) first

  float& at(int r, int c) {
    return values[static_cast<std::size_t>(r - 1) * static_cast<std::size_t>(ncols) + static_cast<std::size_t>(c - 1)];
  }
  float at(int r, int c) const {
    return values[static_cast<std::size_t>(r - 1) * static_cast<std::size_t>(ncols) + static_cast<std::size_t>(c - 1)];
  }
  Grid Empty(int cols, int rows) const {
    Grid g = *this;
    g.ncols = cols;
    g.nrows = rows;
    g.values.assign(static_cast<std::size_t>(cols) * static_cast<std::size_t>(rows), static_cast<float>(nodata));
    return g;
  }
};

inline Grid ReadAscii(const std::filesystem::path& path) {
  std::FILE* f = std::fopen(path.c_str(), "r");
  if (!f) throw std::runtime_error("cannot open " + path.string());
  Grid g;
  double h[6];
  for (double& value : h)
    if (std::fscanf(f, "%*s %lf", &value) != 1) throw std::runtime_error("bad header in " + path.string());
  g.ncols = static_cast<int>(h[0]);
  g.nrows = static_cast<int>(h[1]);
  g.xllcorner = h[2];
  g.yllcorner = h[3];
  g.cellsize = h[4];
  g.nodata = h[5];
  g.values.resize(static_cast<std::size_t>(g.ncols) * static_cast<std::size_t>(g.nrows));
  for (float& value : g.values)
    if (std::fscanf(f, "%f", &value) != 1) throw std::runtime_error("short grid " + path.string());
  std::fclose(f);
  return g;
}

inline void WriteAscii(const std::filesystem::path& path, const Grid& g) {
  std::FILE* f = std::fopen(path.c_str(), "w");
  if (!f) throw std::runtime_error("cannot create " + path.string());
  std::fprintf(f, "ncols %d\nnrows %d\nxllcorner %.0f\nyllcorner %.0f\ncellsize %g\nnodata_value %g\n", g.ncols,
               g.nrows, g.xllcorner, g.yllcorner, g.cellsize, g.nodata);
  for (int r = 1; r <= g.nrows; ++r)
    for (int c = 1; c <= g.ncols; ++c) std::fprintf(f, c < g.ncols ? "%g " : "%g\n", g.at(r, c));
  if (std::fclose(f) != 0) throw std::runtime_error("cannot write " + path.string());
}

// The binary grid format of the model: twelve little-endian header floats, then the
// rows (the statistics floats 7..12 are left 0). Assumes a little-endian host.
inline void WriteBinary(const std::filesystem::path& path, const Grid& g) {
  std::ofstream out(path, std::ios::binary);
  const float header[12] = {static_cast<float>(g.ncols),
                            static_cast<float>(g.nrows),
                            static_cast<float>(g.xllcorner),
                            static_cast<float>(g.yllcorner),
                            static_cast<float>(g.cellsize),
                            static_cast<float>(g.nodata),
                            0,
                            0,
                            0,
                            0,
                            0,
                            0};
  out.write(reinterpret_cast<const char*>(header), sizeof header);
  out.write(reinterpret_cast<const char*>(g.values.data()),
            static_cast<std::streamsize>(g.values.size() * sizeof(float)));
  if (!out) throw std::runtime_error("cannot write " + path.string());
}

// The source grid's value at the centre of every cell of the target geometry: the
// source cell that contains the centre (nearest neighbour); nodata off the source.
inline Grid NearestNeighbour(const Grid& source, const Grid& target) {
  Grid g = target.Empty(target.ncols, target.nrows);
  g.nodata = source.nodata;
  for (int r = 1; r <= g.nrows; ++r) {
    const double y = g.yllcorner + (g.nrows - r + 0.5) * g.cellsize;
    const int sr = source.nrows - static_cast<int>(std::floor((y - source.yllcorner) / source.cellsize));
    for (int c = 1; c <= g.ncols; ++c) {
      const double x = g.xllcorner + (c - 0.5) * g.cellsize;
      const int sc = static_cast<int>(std::floor((x - source.xllcorner) / source.cellsize)) + 1;
      g.at(r, c) = (sr >= 1 && sr <= source.nrows && sc >= 1 && sc <= source.ncols) ? source.at(sr, sc)
                                                                                    : static_cast<float>(source.nodata);
    }
  }
  return g;
}

// Rows r0..r1 and columns c0..c1 of the grid repeated tilesX times side by side and
// tilesY times one above the other. With a zoneStep, the codes of tile k (row-major,
// from 0) are raised by k x zoneStep, so every tile brings its own subbasins.
inline Grid Tile(const Grid& g, int r0, int r1, int c0, int c1, int tilesX, int tilesY, int zoneStep = 0) {
  const int h = r1 - r0 + 1;
  const int w = c1 - c0 + 1;
  Grid t = g.Empty(w * tilesX, h * tilesY);
  for (int ty = 0; ty < tilesY; ++ty)
    for (int tx = 0; tx < tilesX; ++tx) {
      const float offset = static_cast<float>((ty * tilesX + tx) * zoneStep);
      for (int r = 0; r < h; ++r)
        for (int c = 0; c < w; ++c) {
          const float v = g.at(r0 + r, c0 + c);
          t.at(ty * h + r + 1, tx * w + c + 1) = (v == static_cast<float>(g.nodata)) ? v : v + offset;
        }
    }
  return t;
}

// The input grids of the example's control file.
struct InputGrids {
  Grid dem, zones, landuse, soil, topoindex, flowtimes;
};

// The 100 m elevation model with the other 500 m input grids of the example
// resampled onto it.
inline InputGrids Resampled100m(const std::filesystem::path& dem100, const std::filesystem::path& example) {
  InputGrids in;
  in.dem = ReadAscii(dem100);
  in.zones = NearestNeighbour(ReadAscii(example / "grids/zones.asc"), in.dem);
  in.landuse = NearestNeighbour(ReadAscii(example / "grids/landuse.asc"), in.dem);
  in.soil = NearestNeighbour(ReadAscii(example / "grids/soil.asc"), in.dem);
  in.topoindex = NearestNeighbour(ReadAscii(example / "grids/topoindex.asc"), in.dem);
  in.flowtimes = NearestNeighbour(ReadAscii(example / "grids/flowtimes.asc"), in.dem);
  return in;
}

// The bounding window of the basin with a margin of cells around it, tiled.
inline InputGrids TiledBasin(const InputGrids& in, int margin, int tilesX, int tilesY, int zoneCount) {
  int r0 = in.zones.nrows, r1 = 1, c0 = in.zones.ncols, c1 = 1;
  for (int r = 1; r <= in.zones.nrows; ++r)
    for (int c = 1; c <= in.zones.ncols; ++c)
      if (in.zones.at(r, c) != static_cast<float>(in.zones.nodata)) {
        r0 = std::min(r0, r);
        r1 = std::max(r1, r);
        c0 = std::min(c0, c);
        c1 = std::max(c1, c);
      }
  r0 = std::max(1, r0 - margin);
  r1 = std::min(in.zones.nrows, r1 + margin);
  c0 = std::max(1, c0 - margin);
  c1 = std::min(in.zones.ncols, c1 + margin);
  InputGrids t;
  t.dem = Tile(in.dem, r0, r1, c0, c1, tilesX, tilesY);
  t.zones = Tile(in.zones, r0, r1, c0, c1, tilesX, tilesY, zoneCount);
  t.landuse = Tile(in.landuse, r0, r1, c0, c1, tilesX, tilesY);
  t.soil = Tile(in.soil, r0, r1, c0, c1, tilesX, tilesY);
  t.topoindex = Tile(in.topoindex, r0, r1, c0, c1, tilesX, tilesY);
  t.flowtimes = Tile(in.flowtimes, r0, r1, c0, c1, tilesX, tilesY);
  return t;
}

// Writes the grids into dir/grids under the names the example's control file uses
// (binary grids keep those names: the reader tells the formats apart by their first
// bytes), an empty dir/output, and copies of the control file, the station files and
// the table of subbasins.
inline void WriteRun(const std::filesystem::path& dir, const std::filesystem::path& example, const InputGrids& in,
                     bool binary) {
  std::filesystem::create_directories(dir / "grids");
  std::filesystem::create_directories(dir / "output");
  const auto write = binary ? WriteBinary : WriteAscii;
  write(dir / "grids/dem.asc", in.dem);
  write(dir / "grids/zones.asc", in.zones);
  write(dir / "grids/landuse.asc", in.landuse);
  write(dir / "grids/soil.asc", in.soil);
  write(dir / "grids/topoindex.asc", in.topoindex);
  write(dir / "grids/flowtimes.asc", in.flowtimes);
  // The evapotranspiration needs its meteorological inputs at set-up already, so the
  // interpolators are set up too, on the example's stations.
  std::filesystem::copy_file(example / "luxembourg.cntrl", dir / "luxembourg.cntrl");
  std::filesystem::copy_file(example / "subbasins.csv", dir / "subbasins.csv");
  std::filesystem::copy(example / "stations", dir / "stations", std::filesystem::copy_options::recursive);
}

inline long BasinCells(const Grid& zones) {
  long n = 0;
  for (float v : zones.values) n += v != static_cast<float>(zones.nodata);
  return n;
}

}  // namespace benchgrids
