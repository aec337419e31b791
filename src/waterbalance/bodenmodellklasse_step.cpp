// The soil model's step: every cell of the subbasins through the kernels, the
// flow-time queue, the linear stores and the base flow of every subbasin, the
// statistics and the grid outputs; its flush and clean-up.

#include <cstdio>
#include <ostream>
#include <sstream>

#include "framework/ModelError.h"
#include "framework/gridinfo.h"
#include "waterbalance/bodenmodellklasse.h"

namespace {

constexpr std::size_t At(int index) { return static_cast<std::size_t>(index); }

// Weighted mean of a record: values 2 and 4 with weights 1 and 0.5 give sx = 4 over 1.5, so 2.67.
// A record without weight gives 0 instead of a division by zero.
double Mean(const ZoneRecord& r) { return r.RelCellSum > 0 ? r.sx / r.RelCellSum : 0; }

// Leaves zonenwert and rel alone: WriteStorageContent takes the subbasin code from the zonenwert
// of zoneList_.
void Clear(std::vector<ZoneRecord>& records) {
  for (ZoneRecord& r : records) r.n = r.sx = r.RelCellSum = 0;
}

// A value of 0 still adds its weight and so lowers the mean; the lake and glacier branch below
// relies on this.
void Add(ZoneRecord& r, double value, double weight) {
  r.n += 1;
  r.sx += value * weight;
  r.RelCellSum += weight;
}

}  // namespace

void bodenmodellklasse::TimeStep(int hour, int day, int month, int year) {
  if (!BeginStep(hour, day, month, year)) return;
  const int count = zoneCount_;
  Clear(zoneList_);
  Clear(sdSums_);
  Clear(qiSums_);
  Clear(rechargeSums_);
  // The queue moves on by one step.
  for (int z = 1; z <= count; ++z) {
    std::vector<ZoneRecord>& queue = queues_[At(z)];
    const int maxzeit = subbasins_[At(z)].maxzeit;
    // Upward order matters, since a slot must be copied down before it is overwritten. With
    // maxzeit 3, slot 2 goes to 1, slot 3 to 2, and slot 3 is emptied; with maxzeit 1 the loop
    // does nothing and slot 1 is just emptied. The weights travel with the water, so after maxzeit
    // steps slot 1 holds the near cells of this step and the farther cells of earlier steps,
    // together the area of the whole subbasin.
    for (int t = 2; t <= maxzeit; ++t) {
      queue[At(t - 1)].n = queue[At(t)].n;
      queue[At(t - 1)].sx = queue[At(t)].sx;
      queue[At(t - 1)].RelCellSum = queue[At(t)].RelCellSum;
    }
    queue[At(maxzeit)].n = queue[At(maxzeit)].sx = queue[At(maxzeit)].RelCellSum = 0;
  }
  zonalstatistic* suzStatistics = statistics_[kSUZ].get();
  zonalstatistic* sifStatistics = statistics_[kSIF].get();
  zonalstatistic* sbStatistics = statistics_[kSB].get();
  // These three take cell values, so they stay open from here across the cell loop until their
  // EndStep near the end of the step.
  suzStatistics->NewStep();
  sifStatistics->NewStep();
  sbStatistics->NewStep();

  const bool delayedBaseFlow = method_ == kDelayedBaseFlow;
  const float nodata = Nodata();
  const int intNodata = static_cast<int>(nodata);
  const int layers = layerCount_;
  const float* const* roots = rootRows_.data();
  // Runs through cells_ in the order in which Basin() yields the cells. It advances before the
  // zone test, so cells of zone 0 must have an entry too.
  std::size_t i = 0;
  for (const BasinRow row : Basin()) {
    const int r = row.row;
    // roots points into rootRows_, so the row pointers are renewed in place for each row; the
    // vector must not be resized inside the loop.
    for (int L = 1; L <= layers; ++L) rootRows_[At(L)] = (*rootDepth_[At(L)])[r];
    float* SB = (*SB_)[r];
    float* SBold = (*SBold_)[r];
    float* SD = (*SD_)[r];
    float* SUZ = (*SUZ_)[r];
    float* SIF = (*SIF_)[r];
    float* SSP = (*SSP_)[r];
    float* SBia = (*SBia_)[r];
    float* nFKia = (*nFKia_)[r];
    float* QDgrid = (*QD_)[r];
    float* QIgrid = (*QI_)[r];
    float* peak = (*peak_)[r];
    float* input = (*input_)[r];
    const float* nFK = (*nFK_)[r];
    const float* topo = (*topography_)[r];
    const float* conductivity = (*conductivity_)[r];
    // Grids that are not in use give null rows; the cell then counts as having no snow, no
    // infiltration excess, no lake and no glacier.
    const float* snow = snow_ ? (*snow_)[r] : nullptr;
    const float* glacier = glacier_ ? (*glacier_)[r] : nullptr;
    const float* lake = lakeCodes_ ? (*lakeCodes_)[r] : nullptr;
    float* pond = lakeCodes_ ? (*pond_)[r] : nullptr;
    float* excess = infiltrationExcess_ ? (*infiltrationExcess_)[r] : nullptr;
    for (int c = row.first; c <= row.last; ++c) {
      const CellInfo& info = cells_[i++];
      const int z = info.zone;
      if (z == 0) continue;
      const double w = info.weight;
      std::vector<ZoneRecord>& queue = queues_[At(z)];
      const int lakeCode = lake ? static_cast<int>(lake[c]) : intNodata;
      const bool isLake = lakeCode != intNodata && lakeCode > 0;
      const bool isGlacier = glacier && static_cast<int>(glacier[c]) != intNodata;
      if (!isLake && !isGlacier) {
        const soil::Parameters& p = parameters_[At(z)];
        // The kernel works on a copy of the state. It goes back to the grids after the fault
        // check, so a stop leaves the state grids of the failing cell as they were before the
        // step.
        soil::CellState s{SB[c], SBold[c], SD[c], SUZ[c], SIF[c], SSP[c], SBia[c], nFKia[c]};
        soil::CellInputs in;
        in.nFK = nFK[c];
        in.reach = soil::CapillaryReach(p.Rrueck, soil::DeepestRoot(roots, layers, c, nodata), info.porosity);
        in.input = input[c];
        in.snow = snow ? snow[c] : 0;
        in.conductivity = conductivity[c];
        in.infiltrationExcess = excess ? excess[c] : 0;
        // SDmean is still the value of the previous step, because the subbasin loop renews it
        // after the last cell. The result therefore does not depend on the order of the cells.
        const soil::CellResult result = soil::SoilCell(s, in, p, subbasins_[At(z)].SDmean, topo[c], delayedBaseFlow);
        if (result.exchange.rising) StopAtCapillaryFault(r, c, s, result.exchange, in.nFK);
        SB[c] = s.SB;
        SBold[c] = s.SBold;
        SD[c] = s.SD;
        SUZ[c] = s.SUZ;
        SIF[c] = s.SIF;
        SSP[c] = s.SSP;
        SBia[c] = s.SBia;
        nFKia[c] = s.nFKia;
        input[c] = result.input;
        // Filled by soil cells alone, so the RelCellSum of this record is the soil area of the
        // subbasin, while the percolation, interflow and queue records count its lake and glacier
        // cells as well.
        Add(sdSums_[At(z)], result.SD, w);
        QIgrid[c] = result.QI;
        Add(qiSums_[At(z)], result.QI, w);
        // The queue has already moved on, so water put into slot 1 reaches the subbasin outflow in
        // this same step.
        Add(queue[At(info.slot)], result.QD, w);
        QDgrid[c] = result.QD;
        if (result.QD > peak[c]) peak[c] = result.QD;
        Add(zoneList_[At(z)], result.percolation, w);
        if (delayedBaseFlow) Add(rechargeSums_[At(z)], result.recharge, w);
      } else {
        // Lake and glacier cells have no soil: the lake takes the input water into its
        // pond, the snow model the glacier's runoff. They count in the subbasin's area
        // with nothing, but not in its mean deficit.
        if (isLake) pond[c] += input[c];
        if (excess) excess[c] = 0;
        QDgrid[c] = peak[c] = QIgrid[c] = 0;
        // Fixed values replace whatever the cell held before, and they enter the SUZ, SIF and SB
        // statistics below like those of a soil cell.
        SB[c] = 1;
        SUZ[c] = 0;
        SD[c] = 0;
        nFKia[c] = 1;
        SBia[c] = 1;
        SBold[c] = 1;
        SIF[c] = 0;
        SSP[c] = 1;
        Add(zoneList_[At(z)], 0, w);
        Add(qiSums_[At(z)], 0, w);
        Add(rechargeSums_[At(z)], 0, w);
        Add(queue[At(info.slot)], 0, w);
      }
      suzStatistics->AddValue(r, c, z, SUZ[c]);
      sifStatistics->AddValue(r, c, z, SIF[c]);
      sbStatistics->AddValue(r, c, z, SB[c]);
    }
  }

  for (int z = 1; z <= count; ++z) {
    SubbasinState& s = subbasins_[At(z)];
    const soil::Parameters& p = parameters_[At(z)];
    const ZoneRecord& arriving = queues_[At(z)][1];
    s.QDd = arriving.RelCellSum > 0 ? static_cast<float>(arriving.sx / arriving.RelCellSum) : 0.0f;
    // QD is both the outflow and the memory of the store, which is why the storage file carries
    // it, like QBB, for a restart.
    s.QD = soil::LinearStore(s.QD, s.QDd, directFlowFactor_[At(z)]);
    s.QI = static_cast<float>(Mean(qiSums_[At(z)]));
    s.percolation = static_cast<float>(Mean(zoneList_[At(z)]));
    // The deficit lives under the soil cells; the fluxes are depths over the whole
    // subbasin and are converted to the soil cells' area.
    const double soilWeight = sdSums_[At(z)].RelCellSum;
    // Leaving the loop here keeps the table entry untouched, so the kQges statistic reports the
    // value that was already there. A subbasin without soil but also without glacier goes on: its
    // base flow is 0, SDmean keeps its value and the table is written.
    if (s.glacier && soilWeight == 0) {
      // Glacier only: the snow model gives the whole runoff.
      s.QB = s.QBB = s.recharge = s.SDmean = 0;
      continue;
    }
    // Uses the deficit from the end of the previous step; SDmean must not be renewed before this
    // line.
    s.QB = soilWeight > 0 ? soil::BaseFlow(s.Q0, s.SDmean, p.m) : 0.0f;
    if (delayedBaseFlow) {
      s.recharge = soilWeight > 0 ? static_cast<float>(Mean(rechargeSums_[At(z)])) : 0.0f;
      s.QBB = soil::LinearStore(s.QBB, s.recharge, delayedBaseFlowFactor_[At(z)]);
    } else {
      s.QBB = 0;
      s.recharge = 0;
    }
    if (soilWeight > 0) {
      // Whole weight over soil weight: with 100 in total and 80 of soil the factor is 1.25. A mean
      // deficit of 50, base flow 2, percolation 4 and no recharge then give 50 + 2.5 - 5 = 47.5.
      // Outflow and recharge raise the deficit, percolation lowers it.
      const double toSoil = zoneList_[At(z)].RelCellSum / soilWeight;
      s.SDmean =
          static_cast<float>(Mean(sdSums_[At(z)]) + s.QB * toSoil - s.percolation * toSoil + s.recharge * toSoil);
    }
    const float runoff = s.QI + s.QD + s.QB + s.QBB;
    // With the table handed out, the snow model has written the glacier runoff of a
    // glacier subbasin (as a depth over the subbasin) before this step; the runoff of
    // its soil cells, a depth over the subbasin too, joins it.
    if (s.glacier && GetFlowControl() == 1)
      zoneRunoffTable_[0][z] += runoff;
    else
      zoneRunoffTable_[0][z] = runoff;
  }

  // Opens, fills and closes one statistic with a value per subbasin, and skips a statistic that
  // was not created. It must run after the loop above, which sets the values it reads.
  const auto perSubbasin = [&](Stat k, auto value) {
    zonalstatistic* statistics = statistics_[k].get();
    if (!statistics) return;
    statistics->NewStep();
    for (int z = 1; z <= count; ++z) statistics->AddValue(0, 0, z, value(subbasins_[At(z)], z));
    statistics->EndStep(year, month, day, hour);
  };
  perSubbasin(kQD, [](const SubbasinState& s, int) { return s.QD; });
  // The value under kQI includes both base flow terms, so kQD plus kQI already gives the runoff of
  // the soil; adding kQB would count the base flow twice.
  perSubbasin(kQI, [](const SubbasinState& s, int) { return s.QI + s.QB + s.QBB; });
  perSubbasin(kQB, [](const SubbasinState& s, int) { return s.QBB + s.QB; });
  perSubbasin(kQBB, [](const SubbasinState& s, int) { return s.QBB; });
  perSubbasin(kQges, [&](const SubbasinState&, int z) { return zoneRunoffTable_[0][z]; });
  suzStatistics->EndStep(year, month, day, hour);
  sifStatistics->EndStep(year, month, day, hour);
  perSubbasin(kSD, [](const SubbasinState& s, int) { return s.SDmean; });
  sbStatistics->EndStep(year, month, day, hour);

  // The peak grid is not among these; ClearMemory writes it once, when its maximum over the run is
  // final.
  for (int index : {suzIndex_, sifIndex_, sspIndex_, sdIndex_, qdIndex_, qiIndex_, sbiaIndex_, nfkiaIndex_})
    WriteGridOutputs(index);
}

// Reports the cell to the message stream and to the log, then throws, so it does not return and
// the step ends midway. Cells handled before this one keep their new values.
void bodenmodellklasse::StopAtCapillaryFault(int row, int column, const soil::CellState& s, const soil::Exchange& e,
                                             float nFK) {
  std::ostringstream text;
  text << "\nFehler bei Kapillarflow in Zelle " << row << "," << column << "\n"
       << "dump: SSPneu = " << e.SSPneu << ", kapillarflow = " << e.kapillarflow << " \n      SSP[" << row << "]["
       << column << "] = " << s.SSP << ", nFK[" << row << "][" << column << "] = " << nFK << "\n      SB[" << row
       << "][" << column << "]  = " << s.SB << ", SD[" << row << "][" << column << "] = " << s.SD << "\n\n";
  Messages() << text.str() << std::flush;
  char first[200];
  std::snprintf(first, sizeof first, "\nFehler bei Kapillarflow in Zelle %d, %d\n", row, column);
  char second[1000];
  std::snprintf(second, sizeof second,
                "dump: SSPneu = %f, kapillarflow = %f \n      SSP[%d][%d] = %f, nFK[%d][%d] = %f\n      SB[%d][%d]  = "
                "%f, SD[%d][%d] = %f\n\n",
                e.SSPneu, e.kapillarflow, row, column, s.SSP, row, column, nFK, row, column, s.SB, row, column, s.SD);
  AppendToLog(std::string(first) + second);
  throw ModelError(55);
}

// Does nothing while the flow control is 0; statistics that were not created are passed over.
void bodenmodellklasse::FlushStatistics() {
  if (GetFlowControl() == 0) return;
  for (const std::unique_ptr<zonalstatistic>& statistics : statistics_)
    if (statistics) statistics->FlushBuffer();
}

void bodenmodellklasse::ClearMemory() {
  // Outputs come first, because WriteStorageContent reads the parameters, subbasins and queues
  // that are released further down. The base class clean-up at the end runs in either case.
  if (GetFlowControl() > 0 && Grids()) {
    if (IsInitialized() == 1 && peakIndex_ != 0) WriteGridOutputs(peakIndex_);
    if (IsInitialized() == 1) WriteStorageContent();
    // The land-use update after the last step rescaled the stores below the root zone
    // to the new root depth: the state grids of the end are those.
    if (IsInitialized() == 1)
      for (int index : {sspIndex_, sbiaIndex_, nfkiaIndex_}) RewriteEndOfRunGrid(index);
    for (std::unique_ptr<zonalstatistic>& statistics : statistics_) {
      if (statistics) statistics->ClearMemory();
      statistics.reset();
    }
    // Index 0 means that no grid is held. Resetting each index after the release keeps a second
    // call from freeing the same grid again.
    for (int* index : {&sdIndex_, &suzIndex_, &sifIndex_, &sbiaIndex_, &nfkiaIndex_, &sspIndex_, &sboldIndex_,
                       &qdIndex_, &qiIndex_, &peakIndex_}) {
      if (*index != 0) FreeGrid(*index);
      *index = 0;
    }
    SD_ = SUZ_ = SIF_ = SBia_ = nFKia_ = SSP_ = SBold_ = QD_ = QI_ = peak_ = nullptr;
    // Swapping with an empty vector gives the memory back, which clear() would not do.
    std::vector<soil::Parameters>().swap(parameters_);
    std::vector<SubbasinState>().swap(subbasins_);
    std::vector<std::vector<ZoneRecord>>().swap(queues_);
    std::vector<ZoneRecord>().swap(sdSums_);
    std::vector<ZoneRecord>().swap(qiSums_);
    std::vector<ZoneRecord>().swap(rechargeSums_);
    std::vector<CellInfo>().swap(cells_);
    std::vector<const FloatGrid*>().swap(rootDepth_);
    zoneRunoffTable_.Release();
    storageFileName_.clear();
  }
  teilmodellklasse::ClearMemory();
}
