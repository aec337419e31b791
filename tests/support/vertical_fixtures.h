#pragma once
// The whole vertical water balance on a small basin: evapotranspiration (Penman-Monteith,
// daily), snow (degree-day), interception and the soil model with its infiltration,
// built on one grid table in the application's order and stepped in its order, with the
// water each store holds, so that a test can close the balance of the column.
//
//   testsupport::VerticalBasin basin({{1, 1, 2}, {1, 2, 2}});
//   basin.Step(24, 1, 1, 2000);   // the forcing grids as the test set them
//   double stored = basin.StoredWater();

#include <memory>
#include <string>
#include <vector>

#include "setup/landuse_table_entry.h"
#include "setup/soil_table_entry.h"
#include "support/evapotranspiration_fixtures.h"
#include "waterbalance/infiltrationsmodellklasse.h"
#include "waterbalance/interzeptionsmodellklasse.h"
#include "waterbalance/schneemodellklasse.h"
#include "waterbalance/verdunstungsmodellklasse.h"

namespace testsupport {

class VerticalBasin : public EtBasin {
 public:
  // The zones (code > 0) are the soil model's subbasins too. Conductivity 1e-7 m/s
  // (8.64 mm per day, so that heavy rain leaves an infiltration excess), soil type 1
  // (FCap 20 %, mSB 40 %, suction 50 mm), one meadow; every module on, daily. Builds
  // the modules (the status of each must be 0).
  explicit VerticalBasin(const Rows& zones);
  // Sets precipitation and the day and night temperature of every cell.
  void Weather(float precipitation, float temperature);
  // One step of the modules in the application's order.
  void Step(int hour, int day, int month, int year);
  // mm over the basin: snow (SSNOW + SLIQ), interception store, root zone and inactive
  // store (minus their deficits), drainage and interflow stores, saturated zone (minus
  // the mean deficit of each subbasin), the flow-time queue and the linear stores.
  double StoredWater();
  // mm over the basin in the last step: precipitation, the cell totals of real
  // evapotranspiration, the runoff of the subbasins.
  double Precipitation();
  double RealEvapotranspiration();
  double Runoff();

  std::vector<landuse_table_entry> landuse;
  std::vector<soil_table_entry> soilTable;
  std::unique_ptr<verdunstungsmodellklasse> evapotranspiration;
  std::unique_ptr<schneemodellklasse> snow;
  std::unique_ptr<interzeptionsmodellklasse> interception;
  std::unique_ptr<infiltrationsmodellklasse> soil;

 private:
  double BasinMean(const std::string& label);
  int cells_ = 0;
};

}  // namespace testsupport
