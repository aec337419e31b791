// The soil block of the storage-content file.
//
//   [soil_model]
//   <count> (number of subasins)
//   <code>\t... (code)
//   eleven lines of parameters per subbasin, in the units of the model (m in mm,
//   k_ELS_QD in minutes, k_ELS_QI as the factor per step, Pgrenz per step)
//   per subbasin: "<z> <maxzeit> (zone z and maxzeit)", the slots 1..maxzeit of its
//   flow-time queue (n, sx, zonenwert, rel, RelCellSum) and its QDd
//   "restart state of the subbasins: zone, QD, QBB, SDmean" and one line per
//   subbasin with them (a block without these lines still reads)
//   an empty line
//
// Floats are written with nine significant digits and doubles with seventeen, so
// that a restart continues with the values the run ended with.

#include <cmath>
#include <cstdio>
#include <cstring>
#include <ostream>
#include <sstream>

#include "framework/CFile.h"
#include "framework/ModelError.h"
#include "framework/replaced_file.h"
#include "waterbalance/bodenmodellklasse.h"

namespace {

constexpr std::size_t At(int index) { return static_cast<std::size_t>(index); }
constexpr const char* kRestartSection = "restart state of the subbasins";

// The parameter lines 4 to 14 of the block: name and comment.
struct ParameterLine {
  const char* name;
  const char* comment;
  float soil::Parameters::*field;
};
constexpr ParameterLine kParameterLines[] = {
    {"m", "(m:\trecession constant)", &soil::Parameters::m},
    {"Tkorr", "(Tkorr:\ttransmissivity scaling for saturated zone)", &soil::Parameters::Tkorr},
    {"Kkorr", "(Kkorr:\ttransmissivity scaling for unsaturated zone)", &soil::Parameters::Kkorr},
    {"k_ELS_QD", "(k_ELS_QD:\trecession constant surface flow)", &soil::Parameters::k_ELS_QD},
    {"SD_QI_lim", "(SD_QI_lim:\tmaximum interflow storage capacity)", &soil::Parameters::SHmax},
    {"k_ELS_QI", "(k_ELS_QI:\trecession constant interflow)", &soil::Parameters::k_ELS_QI},
    {"anffuell", "(anffuell:\tinitial interflow storage content)", &soil::Parameters::SUZini},
    {"anfdefi", "(anfdefi:\tinitial saturation deficit)", &soil::Parameters::SDini},
    {"Pgrenz", "(Pgrenz:\tthreshold precipitation intensity for starting macropore flow)", &soil::Parameters::Pgrenz},
    {"rueck", "(rueck:\treinfiltrating fraction of infiltration excess)", &soil::Parameters::Rrueck},
    {"SR_Anteil", "(SR_Anteil:\tsurface runoff fraction of snowmelt)", &soil::Parameters::QDsnow},
};

bool NextLine(std::FILE* file, std::string& line) {
  line.clear();
  int c = std::getc(file);
  if (c == EOF) return false;
  while (c != EOF && c != '\n') {
    line.push_back(static_cast<char>(c));
    c = std::getc(file);
  }
  return true;
}

}  // namespace

void bodenmodellklasse::WriteStorageContent() {
  const std::string& name = storageFileName_;
  std::string earlier;
  // What routing (or an earlier run) has written stays in front of the block.
  ReplacedFile::ReadWhole(name, earlier);
  ReplacedFile file;
  if (!file.Open(name))
    Fail(Messages(), "error appending the " + ModuleName() + " block to the storage content file " + name + "\n", 61);
  std::FILE* f = file.get();
  std::fwrite(earlier.data(), 1, earlier.size(), f);
  const int n = zoneCount_;
  std::fprintf(f, "[%s]\n", ModuleName().c_str());
  std::fprintf(f, "%d (number of subasins)\n", n);
  for (int z = 1; z <= n; ++z) std::fprintf(f, "%.0f\t", zoneList_[At(z)].zonenwert);
  std::fputs("(code)\n", f);
  for (const ParameterLine& line : kParameterLines) {
    for (int z = 1; z <= n; ++z) std::fprintf(f, "%.9g\t", static_cast<double>(parameters_[At(z)].*line.field));
    std::fprintf(f, "%s\n", line.comment);
  }
  for (int z = 1; z <= n; ++z) {
    const SubbasinState& s = subbasins_[At(z)];
    std::fprintf(f, "%d %d (zone %d and maxzeit)\n", z, s.maxzeit, z);
    const std::vector<ZoneRecord>& queue = queues_[At(z)];
    for (int t = 1; t <= s.maxzeit; ++t) {
      const ZoneRecord& r = queue[At(t)];
      std::fprintf(f, "%.17g %.17g %.17g %.17g %.17g (zoneFZT.n/.sx/.zonenwert/.rel/.RelCellSum)\n", r.n, r.sx,
                   r.zonenwert, r.rel, r.RelCellSum);
    }
    std::fprintf(f, "%.9g (QDd[%d])\n", static_cast<double>(s.QDd), z);
  }
  std::fprintf(f, "%s: zone, QD, QBB, SDmean\n", kRestartSection);
  for (int z = 1; z <= n; ++z) {
    const SubbasinState& s = subbasins_[At(z)];
    std::fprintf(f, "%d %.9g %.9g %.9g (zone %d: QD, QBB, SDmean)\n", z, static_cast<double>(s.QD),
                 static_cast<double>(s.QBB), static_cast<double>(s.SDmean), z);
  }
  std::fputc('\n', f);
  if (!file.Commit())
    Fail(Messages(), "error appending the " + ModuleName() + " block to the storage content file " + name + "\n", 61);
}

void bodenmodellklasse::StopAtUnreadableValue(const std::string& what) {
  std::ostringstream text;
  text << "error reading " << what << " from the " << ModuleName() << " block of the storage content file "
       << storageFileName_ << " (position " << storagePosition_ << ")\n";
  Fail(Messages(), text.str(), 71);
}

void bodenmodellklasse::SkipStorageLine() {
  int c = 0;
  while ((c = std::getc(storageFile_)) != EOF && c != '\n') {
  }
}

void bodenmodellklasse::ReportStorageMismatch(const std::string& name, double current, double stored) {
  std::ostringstream text;
  text << "error in storage file content reading " << name << ":\nvalue in actual control is:   " << current
       << "\nbut value in storage file is: " << stored << "\nTarvel throws...\n";
  Fail(Messages(), text.str(), 71);
}

void bodenmodellklasse::CheckStorageValue(float current, const std::string& name) {
  float stored = 0;
  if (std::fscanf(storageFile_, "%f", &stored) != 1) StopAtUnreadableValue(name);
  const bool differs = stored != 0 ? std::fabs((stored - current) / stored) > 0.00001f : current != 0;
  if (differs) ReportStorageMismatch(name, current, stored);
}

void bodenmodellklasse::ReadStorageContent() {
  const std::string& name = storageFileName_;
  CFile file;
  if (!file.Open(name, "r")) Fail(Messages(), "error opening storage content file " + name + "\n", 61);
  storageFile_ = file.get();
  // The last block of the file: a run without routing appends its block behind
  // older ones.
  std::string line;
  long start = -1;
  while (NextLine(storageFile_, line))
    if (line.find(ModuleName()) != std::string::npos) start = std::ftell(storageFile_);
  if (start < 0 || std::fseek(storageFile_, start, SEEK_SET) != 0) {
    storageFile_ = nullptr;
    Fail(Messages(), "error locking for the section " + ModuleName() + " in " + name + "\n", 71);
  }
  struct Done {
    std::FILE*& file;
    ~Done() { file = nullptr; }
  } done{storageFile_};

  const int n = zoneCount_;
  storagePosition_ = 2;
  int count = 0;
  if (std::fscanf(storageFile_, "%d", &count) != 1) StopAtUnreadableValue("number of subbasins");
  if (count != n) ReportStorageMismatch("number of subbasins", n, count);
  SkipStorageLine();

  storagePosition_ = 3;
  for (int z = 1; z <= n; ++z) {
    int code = 0;
    if (std::fscanf(storageFile_, "%d", &code) != 1) StopAtUnreadableValue("subbasin code");
    const double current = zoneList_[At(z)].zonenwert;
    if (code != current) ReportStorageMismatch("subbasin code", current, code);
  }
  SkipStorageLine();

  for (const ParameterLine& p : kParameterLines) {
    ++storagePosition_;
    for (int z = 1; z <= n; ++z) CheckStorageValue(parameters_[At(z)].*p.field, p.name);
    SkipStorageLine();
  }

  std::vector<std::vector<ZoneRecord>> queues = queues_;
  std::vector<float> QDd(At(n) + 1, 0.0f);
  for (int z = 1; z <= n; ++z) {
    ++storagePosition_;
    int zone = 0;
    int maxzeit = 0;
    if (std::fscanf(storageFile_, "%d%d", &zone, &maxzeit) != 2) StopAtUnreadableValue("actual zone and maxzeit");
    SkipStorageLine();
    if (zone != z) ReportStorageMismatch("actual zone", z, zone);
    const int current = subbasins_[At(z)].maxzeit;
    if (maxzeit != current) ReportStorageMismatch("maxzeit of actual subbasin", current, maxzeit);
    for (int t = 1; t <= maxzeit; ++t) {
      ++storagePosition_;
      ZoneRecord& r = queues[At(z)][At(t)];
      const int fields =
          std::fscanf(storageFile_, "%lf %lf %lf %lf %lf", &r.n, &r.sx, &r.zonenwert, &r.rel, &r.RelCellSum);
      if (fields != 5) ReportStorageMismatch("number of fields for zonal statistics QD", 5, fields < 0 ? 0 : fields);
      SkipStorageLine();
    }
    ++storagePosition_;
    if (std::fscanf(storageFile_, "%f", &QDd[At(z)]) != 1) StopAtUnreadableValue("QDd");
    SkipStorageLine();
  }

  // The stores of the subbasins, in blocks that carry them.
  ++storagePosition_;
  std::vector<SubbasinState> subbasins = subbasins_;
  if (NextLine(storageFile_, line) && line.compare(0, std::strlen(kRestartSection), kRestartSection) == 0) {
    for (int z = 1; z <= n; ++z) {
      ++storagePosition_;
      int zone = 0;
      SubbasinState& s = subbasins[At(z)];
      if (std::fscanf(storageFile_, "%d %f %f %f", &zone, &s.QD, &s.QBB, &s.SDmean) != 4)
        StopAtUnreadableValue("QD, QBB and SDmean");
      if (zone != z) ReportStorageMismatch("actual zone", z, zone);
      SkipStorageLine();
    }
  }
  for (int z = 1; z <= n; ++z) subbasins[At(z)].QDd = QDd[At(z)];
  queues_ = std::move(queues);
  subbasins_ = std::move(subbasins);
  file.Close();
}
