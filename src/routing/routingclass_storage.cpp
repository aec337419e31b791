// The routing element's part of the routing block of the storage-content file.
//
// Per element, in the order of the routing descriptions:
//   "<TG> (routing subbasin with tributaries <OL codes>)"
//   per subbasin channel (OL, SUMTRIB) and per subbasin of it (the further ones of a
//   SUMTRIB channel first, the channel's own last):
//     "0 <slot> (tracer/flow index and tributary subbasin)", the storage elements
//     1..nelem + S, ten to a line, then per sub-channel k its lines of `Qaus`[k][1..S],
//     `qvzuq`[k] and `outoffset`[k] (the end of its register, which the next step
//     moves on from) and, with exchange records, the subbasin's record;
//   per inflow: "0 <slot> (tracer/flow index and external inflow)", the storage
//     elements of the inflow's own channel and the sub-channel lines of that channel;
//   "<n> (number of reservoirs)" and one line per reservoir; then two line ends.
// Floats are written with nine significant digits and doubles with seventeen, so
// that every value comes back as it was.

#include <cstdio>
#include <sstream>

#include "framework/ModelError.h"
#include "routing/routingclass.h"

namespace {

void WriteElements(std::FILE* file, const float* elements, int count) {
  for (int j = 1; j <= count; ++j) {
    std::fprintf(file, "%.9g ", static_cast<double>(elements[j]));
    if (j % 10 == 0) std::fputc('\n', file);
  }
}

void SkipLine(std::FILE* file) {
  int c = 0;
  while ((c = std::getc(file)) != EOF && c != '\n') {
  }
}

}  // namespace

void routingclass::WriteStorageState(std::FILE* file) const {
  const int S = subintervals_;
  std::fprintf(file, "%d (routing subbasin with tributaries", tgCode_);
  for (int i = 1; i <= counts_.ol; ++i) std::fprintf(file, " %d", Channel(i).code);
  std::fputs(")\n", file);

  const auto subChannels = [&](const ChannelRecord& ch) {
    const channel::wqtab& table = ch.table;
    for (int k = 1; k <= static_cast<int>(table.nsub); ++k) {
      for (int s = 1; s <= S; ++s) std::fprintf(file, "%.9g ", static_cast<double>(table.Qaus[k][s]));
      std::fprintf(file, " (wqtab[local tributary %d].Qaus[subchannel %d][1..%d])\n", ch.index, k, S);
      std::fprintf(file, "%.9g (wqtab[local tributary %d].qvzuq[subchannel %d])\n",
                   static_cast<double>(table.qvzuq[static_cast<std::size_t>(k)]), ch.index, k);
      std::fprintf(file, "%d (wqtab[local tributary %d].outoffset[subchannel %d])\n",
                   table.outoffset[static_cast<std::size_t>(k)], ch.index, k);
    }
  };

  for (int i = 1; i <= counts_.ol + counts_.sumtrib; ++i) {
    const ChannelRecord& ch = Channel(i);
    const int count = ch.table.nelem + S;
    for (std::size_t n = 1; n <= ch.cascades.size(); ++n) {
      // The further subbasins of a SUMTRIB channel first, the channel's own last.
      const CascadeArray& c = ch.cascades[n % ch.cascades.size()];
      std::fprintf(file, "%d %d (tracer/flow index and tributary subbasin)\n", 0, c.slot);
      WriteElements(file, c.elements.data(), count);
      std::fputc('\n', file);
      subChannels(ch);
      if (riverflow_ && static_cast<std::size_t>(c.slot) < riverflow_->size()) {
        const riverflow_record& record = (*riverflow_)[static_cast<std::size_t>(c.slot)];
        std::fprintf(file, "%.17g (riverflow_table[%d].flow_mm[%d])\n", record.flow_mm, c.slot, 0);
        std::fprintf(file, "%.17g %.17g (riverflow_table[%d].flowm3s/speed\n", record.flowm3s, record.speed, c.slot);
      }
    }
  }

  for (int k = 1; k <= counts_.zl; ++k) {
    const ChannelRecord& ch = Channel(counts_.ol + counts_.sumtrib + k);
    std::fprintf(file, "%d %d (tracer/flow index and external inflow)\n", 0, ch.slot);
    WriteElements(file, ch.cascade, ch.table.nelem + S);
    std::fputc('\n', file);
    subChannels(ch);
  }

  const std::vector<std::vector<double>> reservoirs = ReservoirContents();
  std::fprintf(file, "%d (number of reservoirs)\n", static_cast<int>(reservoirs.size()));
  for (std::size_t i = 0; i < reservoirs.size(); ++i) {
    for (const double v : reservoirs[i]) std::fprintf(file, "%.17g ", v);
    std::fprintf(file, " (reservoir %d)\n", static_cast<int>(i) + 1);
  }
  std::fputs("\n\n", file);
}

void routingclass::ReadStorageState(std::FILE* file, const std::string& fileName) {
  const int S = subintervals_;
  int position = 1;
  const auto fail = [&](const std::string& what, int at) {
    std::ostringstream text;
    text << what << fileName << " (position " << at << ")\n";
    Stop(text.str(), 71);
  };
  const auto readInt = [&](int& value, const char* what) {
    if (std::fscanf(file, "%d", &value) != 1) fail(what, position);
  };
  const auto readFloat = [&](float& value, const char* what) {
    if (std::fscanf(file, "%f", &value) != 1) fail(what, position);
  };
  const auto readDouble = [&](double& value, const char* what) {
    if (std::fscanf(file, "%lf", &value) != 1) fail(what, position);
  };
  constexpr const char* kValues = "error reading storage values in file ";

  int code = 0;
  readInt(code, "error reading subbasin code in file ");
  if (code != tgCode_) fail("error reading subbasin code in file ", position);
  SkipLine(file);

  const auto header = [&](int slot) {
    ++position;
    int t = -1;
    int L = -1;
    readInt(t, "error reading tracer code in file ");
    if (t != 0) fail("error reading tracer code in file ", position);
    readInt(L, "error reading tributary index in file ");
    if (L != slot) fail("error reading tributary index in file ", position);
    SkipLine(file);
  };
  const auto elements = [&](float* target, int count) {
    for (int j = 1; j <= count; ++j) readFloat(target[j], kValues);
  };
  const auto subChannels = [&](ChannelRecord& ch) {
    channel::wqtab& table = ch.table;
    const int stride = table.deltamax + S;
    for (int k = 1; k <= static_cast<int>(table.nsub); ++k) {
      position += 2;
      for (int s = 1; s <= S; ++s) readFloat(table.Qaus[k][s], kValues);
      SkipLine(file);
      readFloat(table.qvzuq[static_cast<std::size_t>(k)], kValues);
      SkipLine(file);
      ++position;
      int last = 0;
      readInt(last, kValues);
      // The register of sub-channel k holds elements (k - 1) stride + 1 .. k stride.
      if (last < stride * (k - 1) || last > stride * k)
        fail("error reading sub-channel register end in file ", position);
      table.outoffset[static_cast<std::size_t>(k)] = last;
      SkipLine(file);
    }
  };

  for (int i = 1; i <= counts_.ol + counts_.sumtrib; ++i) {
    ChannelRecord& ch = channels_[static_cast<std::size_t>(i)];
    const int count = ch.table.nelem + S;
    for (std::size_t n = 1; n <= ch.cascades.size(); ++n) {
      CascadeArray& c = ch.cascades[n % ch.cascades.size()];
      header(c.slot);
      elements(c.elements.data(), count);
      subChannels(ch);
      if (riverflow_ && static_cast<std::size_t>(c.slot) < riverflow_->size()) {
        riverflow_record& record = (*riverflow_)[static_cast<std::size_t>(c.slot)];
        position += 2;
        readDouble(record.flow_mm, kValues);
        SkipLine(file);
        readDouble(record.flowm3s, kValues);
        readDouble(record.speed, kValues);
        SkipLine(file);
      }
    }
  }

  for (int k = 1; k <= counts_.zl; ++k) {
    ChannelRecord& ch = channels_[static_cast<std::size_t>(counts_.ol + counts_.sumtrib + k)];
    header(ch.slot);
    elements(ch.cascade, ch.table.nelem + S);
    SkipLine(file);
    subChannels(ch);
  }

  const int expected = static_cast<int>(ReservoirContents().size());
  int reservoirs = -1;
  if (std::fscanf(file, "%d", &reservoirs) != 1 || reservoirs != expected)
    fail("error reading reservoir code in file ", position + 1);
  SkipLine(file);
  std::vector<std::vector<double>> contents = ReservoirContents();
  for (std::vector<double>& values : contents) {
    ++position;
    for (double& v : values) readDouble(v, kValues);
    SkipLine(file);
  }
  if (!contents.empty()) RestoreReservoirContents(contents);
}
