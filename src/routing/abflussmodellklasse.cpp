// The routing module's set-up: the section "[routing_model]", the two passes over
// the routing descriptions, the routing elements with their channels and inflows,
// "[lake_model]", the routed-discharge statistics and the output unit.

#include "routing/abflussmodellklasse.h"

#include <cstdio>
#include <exception>
#include <optional>
#include <ostream>
#include <sstream>

#include "framework/ModelError.h"
#include "framework/gridinfo.h"

namespace {

// Construct drives the set-up through one open control file, and the order of its calls matters.
// ReadSectionValues leaves the file at the first routing description, CountDescriptions reads on
// from there only to count, and ReadDescriptions finds the section again to parse the text and
// build the elements. The lake section and its grids are taken between the two passes, because
// BuildElement hands the reservoir settings to the elements. Links, factors and areas share the
// subbasin index 1..n, which the rank table gives for a code. A failure leaves the constructor as
// a ModelError, with its code also in the caller's status.
constexpr const char* kModuleName = "routing_model";

// One line of the control file; hasLineEnd is false when the file ended inside it.
struct Line {
  std::string text;
  bool hasLineEnd = true;
};

// An empty line comes back as a Line with empty text, while no value means that the file had ended
// before the first character. The two must stay apart, since an empty line may close the list of
// descriptions and the end of the file may not.
std::optional<Line> ReadLine(std::FILE* file) {
  Line line;
  int c = std::getc(file);
  if (c == EOF) return std::nullopt;
  while (c != EOF && c != '\n') {
    line.text.push_back(static_cast<char>(c));
    c = std::getc(file);
  }
  line.hasLineEnd = c == '\n';
  return line;
}

// Takes one character and puts it back, so the next ReadLine still sees the whole line.
bool AtEnd(std::FILE* file) {
  const int c = std::getc(file);
  if (c == EOF) return true;
  std::ungetc(c, file);
  return false;
}

}  // namespace

// The try block spans the base class and the member initialisers as well as the body, so a failure
// in teilmodellklasse is turned into a status too. The handler touches only the parameter, because
// the members are already destroyed when it runs.
abflussmodellklasse::abflussmodellklasse(int& status, const SubmodelSettings& settings) try
    : teilmodellklasse(kModuleName, settings) {
  status = 0;
  Construct(settings);
} catch (...) {
  status = SetupErrorCode(std::current_exception());
  throw ModelError(status);
}

abflussmodellklasse::~abflussmodellklasse() = default;

// Callers rely on this not returning: the code after a failed check uses the value without testing
// it again, as with the line pointer in CountDescriptions.
void abflussmodellklasse::Stop(const std::string& message, int code) const { Fail(Messages(), message, code); }

void abflussmodellklasse::Construct(const SubmodelSettings& settings) {
  // With flow control 0 or without a subbasin list the module stays empty: no elements, no
  // statistics and no per-slot arrays.
  if (GetFlowControl() == 0 || !Zones().rank) return;
  std::ostream& out = Messages();
  out << "file " << __FILE__ << ", compiled at " << __DATE__ << ", " << __TIME__ << "\n";
  registry_ = settings.registry;
  registryHighest_ = settings.registryHighest;
  start_ = Period().start;
  observedReplaces_ = GetFlowControl() == 2 ? 1 : 0;

  const int n = Zones().count;
  const std::vector<ZoneRecord>& zones = *Zones().records;
  // Row 0 starts with the shares from the subbasin records and row 1 with a factor of 1. The
  // elements get this table when they are built.
  areatable_ = matrix(0, 1, 0, n);
  for (int i = 0; i <= n; ++i) {
    areatable_[0][i] = static_cast<float>(zones[static_cast<std::size_t>(i)].rel);
    areatable_[1][i] = 1.0f;
  }
  // Entry 0 is unused and a 0 in the list marks a free place, which BuildElement looks for when it
  // adds a channel source.
  links_.tributaries.assign(static_cast<std::size_t>(2 * n) + 1, 0);
  links_.downstream.assign(static_cast<std::size_t>(n) + 1, 0);
  links_.outletElement.assign(static_cast<std::size_t>(n) + 1, 0);
  outletFactor_.assign(static_cast<std::size_t>(n) + 1, 0.0f);
  observedColumn_.assign(static_cast<std::size_t>(n) + 1, 0);

  ReadSectionValues();
  CountDescriptions();
  // No module carries substances: a count of 0 creates nothing.
  int tracerStatus = 0;
  InitTracers(tracerStatus, 0, nullptr, registry_, kStatRegistryHighest);
  if (tracerStatus != 0) throw ModelError(tracerStatus);
  ReadLakeModelSection("[lake_model]");
  ResolveLakeGrids();
  ReadDescriptions();
  for (const std::unique_ptr<routingclass>& element : elements_) {
    element->ReadReservoirRules(ControlFileHandle());
    element->ReadAbstractionRules(ControlFileHandle());
  }

  // The areas of the outlets are final only when every element has written its own.
  for (const std::unique_ptr<routingclass>& element : elements_) {
    element->CheckSubbasinAreas();
    element->WriteWqTables();
  }
  // Only outlets receive a factor here; a subbasin that is no element's outlet keeps the 0 set
  // above.
  for (const std::unique_ptr<routingclass>& element : elements_)
    outletFactor_[static_cast<std::size_t>(Zones().rank->at(static_cast<std::size_t>(element->TgCode())))] =
        element->TgFactor();

  int statStatus = 0;
  statistics_ = std::make_unique<routstatistic>(statcode_, out, statStatus, zones, n, statFileName_, OutputList()[0],
                                                OutputList(), areatable_[0]);
  // The unit must be known before WriteHeader, because Title chooses its text from it.
  ReadOutputUnit();
  if (statStatus != 0) throw ModelError(statStatus);
  observedRegistryIndex_ = statistics_->WriteHeader(Title(), ModuleName(), registry_, kStatRegistryHighest);

  // Inflows follow the subbasins in the slot numbering. With 5 subbasins and 2 inflows there are 7
  // slots, inflow 2 has slot 7, and the vectors hold 8 entries because slot 0 exists too.
  const int slots = n + basinCounts_.zl;
  cascades_.assign(static_cast<std::size_t>(slots) + 1, nullptr);
  subInput_ = matrix(0, subintervals_, 0, slots);
  input_.assign(static_cast<std::size_t>(slots) + 1, 0.0f);
  warmUpKeep_.assign(static_cast<std::size_t>(slots) + 1, 0.0f);
  // The highest row is 20, so rows 0 to 20 hold the time shifts -10 to 10, with shift 0 in row 10.
  lin_ = FitSumTable(kRingRows - 1, n);
  log_ = FitSumTable(kRingRows - 1, n);

  OpenObservedFile();
  if (!CloseControlFile()) Stop("error closing " + ControlFileName() + "\n", 11);
}

void abflussmodellklasse::ReadSectionValues() {
  std::FILE* file = ControlFileHandle();
  if (controlfile::Scan(file, qmin_) != 1 || controlfile::Scan(file, qmax_) != 1 ||
      controlfile::Scan(file, intervals_) != 1 || controlfile::Scan(file, subintervals_) != 1)
    Stop(
        "values for min/max specific discharge and/or discharge and time interval splitting   \nnot found in control "
        "file\n",
        17);
  ReadRestOfLine();
  // The w-q tables take logarithms of qmin and qmax and count their levels and
  // sub-intervals from these values.
  if (!(qmin_ > 0) || !(qmax_ >= qmin_) || !(intervals_ >= 1) || subintervals_ < 1) {
    std::ostringstream text;
    text << "error in control file, [" << ModuleName()
         << "] line 3: min. and max. specific discharge, intervals and sub-intervals are " << qmin_ << ", " << qmax_
         << ", " << intervals_ << ", " << subintervals_
         << ";\nthe min. specific discharge must be above 0, the max. not below it, the intervals and "
            "sub-intervals 1 or more\n";
    Stop(text.str(), 17);
  }
  ReadParameterPair(statFileName_, statcode_, "name of the Qstatfiles for ");
  ReadParameter(observedFileName_, "name of spec.discharge files for ");
  ReadParameter(descriptorCount_, "number column descriptors for");
  if (descriptorCount_ < 0) {
    std::ostringstream text;
    text << "error in control file, [" << ModuleName() << "]: " << descriptorCount_
         << " column descriptors; the number must be 0 or more\n";
    Stop(text.str(), 17);
  }
  for (int k = 1; k <= descriptorCount_; ++k) {
    int code = 0;
    int column = 0;
    if (controlfile::Scan(file, code) != 1)
      Stop("error reading a subbasin index for column indexing in routing model\n", 17);
    if (controlfile::Scan(file, column) != 1)
      Stop("error reading a column number for column indexing in routing model\n", 17);
    // Column descriptors name subbasins, so the range is given 0 inflows; the inflows are not
    // counted until CountDescriptions runs.
    const routingtext::CodeRange range{Zones().rank, Zones().count, 0, ModuleName()};
    const int index = range.IndexOf(code);
    if (index == 0) {
      std::ostringstream text;
      text << "there is no subbasin with code " << code << "\n(column descriptor " << k << " of [" << ModuleName()
           << "])\n";
      Stop(text.str(), 41);
    }
    if (column < 0) {
      std::ostringstream text;
      text << "error in control file, [" << ModuleName() << "]: column descriptor " << k << " gives subbasin " << code
           << " the column " << column << "; columns count from 1, 0 = no observed discharge\n";
      Stop(text.str(), 17);
    }
    // A later descriptor for the same subbasin replaces the earlier one, and column 0 takes the
    // observed discharge away again.
    observedColumn_[static_cast<std::size_t>(index)] = column;
  }
  // Scan stops behind the last number and leaves the rest of its line. Without descriptors nothing
  // is left over, and this call would swallow the line of the offset.
  if (descriptorCount_ > 0) ReadRestOfLine();
  ReadParameter(offset_, "Zeitoffset fuer Beginn der R-square-Berechnung fuer ");
}

void abflussmodellklasse::CountDescriptions() {
  std::FILE* file = ControlFileHandle();
  std::ostream& out = Messages();
  basinCounts_ = routingtext::WordCounts{};
  constexpr const char* kEof = "error reading a routing description from control file! (eof reached).\n";
  if (AtEnd(file)) Stop(kEof, 35);
  for (;;) {
    const std::optional<Line> line = ReadLine(file);
    // A list that runs up to the end of the file stops here with 38, even if its last line has a
    // line end, because a closing line must follow it.
    if (!line) Stop(kEof, 38);
    // The closing line is recognised before its line end is checked, so it may itself be the last,
    // unfinished line of the file.
    if (!routingtext::HoldsAnyWord(line->text)) break;
    if (!line->hasLineEnd) {
      std::ostringstream text;
      text << "the routing description line has no line end (the control file ends inside it):\n"
           << line->text
           << "\nthe list of routing descriptions must be followed by a line without TG, OL, SUMTRIB, "
              "ZL, AL and SP\n";
      Stop(text.str(), 40);
    }
    routingtext::CountLine(basinCounts_, line->text);
  }
  const routingtext::WordCounts& c = basinCounts_;
  // Further sources of a SUMTRIB entry are tributaries but share its channel. With 3 OL, 2 SUMTRIB
  // and 1 further source the output gives 6 tributaries and 5 channels.
  out << "number inbetween areas (routings)    : " << c.descriptions << "\n"
      << "number tributaries  total      (OL)  : " << c.ol + c.sumtrib + c.ampersand << "\n"
      << " - flowing into another at the end   : " << c.ol << "\n"
      << " - flowing into another at the start : " << c.sumtrib + c.ampersand << "\n"
      << "so the total of routingchannels is   : " << c.ol + c.sumtrib << "\n"
      << "number of inflows              (ZL)  : " << c.zl << "\n"
      << "number of abstractions         (AL)  : " << c.al << "\n"
      << "number reservoirs              (SP)  : " << c.sp << "\n";
}

void abflussmodellklasse::ReadLakeModelSection(const std::string& section) {
  if (GetFlowControl() == 0) return;
  // Without the grid the section is not looked for at all, so a control file without lakes needs
  // no lake section.
  if (FindGrid("lake_codes") == 0) {
    Messages() << "WARNING --> no LAKE-grid was found in " << ModuleName() << "\n"
               << "Lake modelling is switched off for " << ModuleName() << ".\n";
    lakeFlowControl_ = 0;
    readgrids_ = 0;
    return;
  }
  FindSection(section, true);
  ReadParameter(lakeFlowControl_, "flow control parameter for ");
  // The three lines between the flow control and readgrids are passed over unread.
  for (int k = 0; k < 3; ++k) ReadRestOfLine();
  ReadParameter(readgrids_, "readgrids for ");
}

void abflussmodellklasse::ReadDescriptions() {
  std::FILE* file = ControlFileHandle();
  std::ostream& out = Messages();
  FindSection("[" + ModuleName() + "]", true);
  // Passes over the seven fixed lines of the section and one line per column descriptor, so 3
  // descriptors make 10 lines. The first pass reads descriptors as numbers regardless of line
  // breaks, but this count needs each on its own line. A line added to the section must be added
  // here too.
  for (int k = 0; k < descriptorCount_ + 7; ++k) {
    if (!ReadLine(file))
      Stop("error searching the second time for routing descriptions\nthe first run was ok., but not the second\n", 38);
  }
  if (AtEnd(file)) Stop("rerror reading routing description \n2nd run, (1st run: o.k.)\n", 38);
  std::optional<Line> pending = ReadLine(file);
  if (!pending || pending->text.find("TG") == std::string::npos) {
    std::ostringstream text;
    text << "error in control file, [" << ModuleName()
         << "]: the routing descriptions must begin with a line holding \"TG\"";
    if (pending) text << ", not with:\n" << pending->text;
    text << "\n";
    Stop(text.str(), 38);
  }

  const routingtext::CodeRange range{Zones().rank, Zones().count, basinCounts_.zl, ModuleName()};
  // The space in front keeps the last word of one line from joining the first word of the next:
  // "TG 5" and "OL 3" become " TG 5 OL 3".
  const auto append = [&](std::string& text, const Line& line) {
    if (!line.hasLineEnd) {
      std::ostringstream message;
      message << "the routing description line has no line end (the control file ends inside it):\n"
              << line.text << "\n";
      Stop(message.str(), 40);
    }
    text += " ";
    text += line.text;
  };
  int k = 0;
  while (pending && pending->text.find("TG") != std::string::npos) {
    out << "routing description " << k + 1 << "\n";
    ++k;
    std::string text;
    append(text, *pending);
    // Collects one description. A line with another routing word but no TG continues it; a line
    // with TG, or with no routing word, ends it. That line is kept in pending, where the outer
    // loop either starts the next description with it or stops.
    for (;;) {
      std::optional<Line> next = ReadLine(file);
      if (!next) Stop("unexpected end of control file reached reading routing descriptions\n", 38);
      if (next->text.find("TG") == std::string::npos && routingtext::HoldsAnyWord(next->text)) {
        append(text, *next);
        continue;
      }
      pending = std::move(next);
      break;
    }
    descriptions_.push_back(routingtext::ParseDescription(text, k, range, out));
  }
  // The inflow count of the first pass bounds the codes here and later sizes the slot arrays, so
  // both passes must have seen the same list.
  if (k != basinCounts_.descriptions) {
    std::ostringstream text;
    text << "error in control file, [" << ModuleName() << "]: " << basinCounts_.descriptions
         << " routing descriptions counted, but " << k << " built\n";
    Stop(text.str(), 38);
  }
  // The network is checked as a whole before the first element is built, since a description may
  // refer to outlets of others.
  routingtext::CheckTopology(descriptions_, out);
  for (const routingtext::Description& d : descriptions_) {
    // The outlet factor divides the outlet's routed discharge and the inputs that
    // later channels take from it.
    if (!(d.tgfactor > 0)) {
      std::ostringstream text;
      text << "error in routing description " << d.number << " (TG " << d.tgCode << "): the outlet factor is "
           << d.tgfactor << "; it must be above 0\n";
      Stop(text.str(), 38);
    }
    BuildElement(d);
  }
}

void abflussmodellklasse::BuildElement(const routingtext::Description& d) {
  const int n = Zones().count;
  const std::vector<int>& rank = *Zones().rank;
  // The code is used as an index without a check, so it must belong to the subbasin list.
  const auto indexOf = [&](int code) { return rank[static_cast<std::size_t>(code)]; };
  const routingclass::Counts counts{d.counts.ol, d.counts.sumtrib, d.counts.ampersand,
                                    d.counts.zl, d.counts.al,      d.counts.sp};
  int status = 0;
  auto element = std::make_unique<routingclass>(status, Messages(), ControlFileName(), TimeIntervalMinutes(), n, counts,
                                                d.tgCode, d.tgarea, d.tgfactor, areatable_, rank, &reservoirSetting_);
  if (status != 0) throw ModelError(status);
  const int outlet = indexOf(d.tgCode);
  links_.outletElement[static_cast<std::size_t>(outlet)] = d.number;

  // Channel sources join the tributary list in order; each drains to the outlet.
  const auto addTributary = [&](int code) {
    for (std::size_t t = 1; t < links_.tributaries.size(); ++t) {
      if (links_.tributaries[t] > 0) continue;
      links_.tributaries[t] = indexOf(code);
      break;
    }
    links_.downstream[static_cast<std::size_t>(indexOf(code))] = outlet;
  };
  // One number runs through all kinds of entries in the order OL, SUMTRIB, ZL, AL, SP. With 2 OL,
  // 1 SUMTRIB and 1 ZL, the inflow is channel 4 and the first abstraction 5; changing the order of
  // the loops would renumber them.
  int channel = 0;
  for (const routingtext::ChannelEntry& c : d.ol) {
    element->InitChannel(++channel, c.code, {0}, c.values, qmin_, qmax_, intervals_, subintervals_, observedReplaces_);
    addTributary(c.code);
  }
  for (const routingtext::ChannelEntry& c : d.sumtrib) {
    // The list begins with its own length: further sources 7 and 9 give {2, 7, 9}, and an OL
    // channel passes {0}.
    std::vector<int> list{static_cast<int>(c.further.size())};
    list.insert(list.end(), c.further.begin(), c.further.end());
    addTributary(c.code);
    for (int code : c.further) addTributary(code);
    element->InitChannel(++channel, c.code, list, c.values, qmin_, qmax_, intervals_, subintervals_, observedReplaces_);
  }
  // An inflow has no subbasin as its source, so it takes a channel number but no place among the
  // tributaries or downstream links.
  for (const routingtext::InflowEntry& z : d.zl) {
    ++channel;
    element->InitInflow(channel, z.number, z.mode, z.file, z.firstRow, z.column, z.constant, start_.year, start_.month,
                        start_.day, start_.hour);
    element->InitChannel(channel, z.number, {}, z.values, qmin_, qmax_, intervals_, subintervals_, observedReplaces_);
  }
  for (const routingtext::AbstractionEntry& a : d.al)
    element->SetAblaufModus(++channel, a, subintervals_, start_.year, start_.month, start_.day, start_.hour);
  for (const routingtext::ReservoirEntry& r : d.sp) element->SetSpeicherParams(++channel, r, subintervals_);
  elements_.push_back(std::move(element));
}

void abflussmodellklasse::ReadOutputUnit() {
  // The unit stays 0, mm per subbasin, when the section is absent or its third line does not begin
  // with a number.
  outputUnit_ = 0;
  if (!FindSection("[output_interval]", true)) return;
  ReadRestOfLine();
  ReadRestOfLine();
  int unit = 0;
  if (controlfile::Scan(ControlFileHandle(), unit) == 1) outputUnit_ = unit;
  ReadRestOfLine();
}

std::string abflussmodellklasse::Title() const {
  if (outputUnit_ == 0) return "routed discharge [mm per subbasin] ";
  if (outputUnit_ == 1) return "routed discharge [ m3 per sec ] ";
  return "routed discharge (unknown measure)";
}

void abflussmodellklasse::SetRiverflowTable(std::vector<riverflow_record>* table) {
  if (GetFlowControl() == 0) return;
  riverflow_ = table;
  // Elements are numbered from 1 here, as in Element(k), while the vector counts from 0.
  for (std::size_t k = 0; k < elements_.size(); ++k) elements_[k]->SetRiverflowTable(table, static_cast<int>(k) + 1);
}
