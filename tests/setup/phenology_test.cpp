#include "setup/phenology.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "setup/root_zone.h"

namespace {

using phenology::CellState;

constexpr float kNodata = -9999.0f;

landuse_table_entry PhenologyEntry(int method, const std::vector<int>& days) {
  landuse_table_entry e;
  e.method = method;
  e.sample_count = static_cast<int>(days.size());
  e.JulDays = {days.back() - 366};
  e.JulDays.insert(e.JulDays.end(), days.begin(), days.end());
  e.StressFactorDynPhen = -1.0f;  // the block default: increments unscaled
  return e;
}

TEST(Phenology, ForcingChillingAndStressUnits) {
  // Sigmoid forcing: 28.4 / (1 + exp(-0.185 (T - B - 18.4))), 0 up to the base.
  EXPECT_EQ(phenology::ForcingUnit(-1.0f, 0.0f), 0.0f);
  EXPECT_EQ(phenology::ForcingUnit(3.0f, 3.0f), 0.0f);
  EXPECT_FLOAT_EQ(phenology::ForcingUnit(21.4f, 3.0f), 14.2f);        // at the inflection: half of 28.4
  EXPECT_FLOAT_EQ(phenology::ForcingUnit(31.4f, 3.0f), 24.5412097f);  // 28.4 / (1 + exp(-1.85))

  // Chilling triangle with the offsets -3.4 and 12.0 and its peak at 5.
  landuse_table_entry e = PhenologyEntry(4, {1, -1, 30, 366});
  e.DP2_Offset_1 = -3.4f;
  e.DP2_Offset_2 = 12.0f;
  e.DP2_T_Bc = 5.0f;
  const std::vector<std::pair<float, float>> chilling = {{5.0f, 1.0f},  {0.8f, 0.5f},  {8.5f, 0.5f},
                                                         {-3.4f, 0.0f}, {-8.0f, 0.0f}, {12.0f, 0.0f}};
  for (auto [T, expected] : chilling) EXPECT_NEAR(phenology::ChillingUnit(e, T), expected, 1e-6f) << T;

  EXPECT_EQ(phenology::StressFactor(40.0f, 50.0f), 0.0f);
  EXPECT_FLOAT_EQ(phenology::StressFactor(100.0f, 50.0f), 0.5f);
  EXPECT_FLOAT_EQ(phenology::StressFactor(150.0f, 50.0f), 1.0f);
  EXPECT_EQ(phenology::ScaledIncrement(10.0f, -1.0f, 0.5f), 10.0f);
  EXPECT_FLOAT_EQ(phenology::ScaledIncrement(10.0f, 2.0f, 0.5f), 20.0f);  // (2 * 0.5 + 1) * 10
}

TEST(Phenology, ModelOfEachMethod) {
  struct Case {
    int method;
    unsigned char simple;
    int model;
  };
  const std::vector<Case> cases = {{1, 0, 0}, {2, 0, 0}, {3, 0, 1}, {4, 1, 1}, {4, 0, 2},
                                   {5, 0, 3}, {5, 1, 3}, {6, 1, 1}, {6, 0, 4}};
  for (const Case& c : cases) {
    landuse_table_entry e;
    e.method = c.method;
    e.simple_start_phase = c.simple;
    EXPECT_EQ(phenology::ModelOf(e), c.model) << c.method << " " << int(c.simple);
  }
}

// Days from..to with one temperature; returns the first day with a start found.
template <typename Step>
int FirstStart(int from, int to, Step&& step, const CellState& s) {
  for (int doy = from; doy <= to; ++doy) {
    step(doy);
    if (s.phenoStart >= 0) return doy;
  }
  return -1;
}

TEST(Phenology, Model1StartsWhenTheForcingSumExceedsFStar) {
  // T = 18.4 above a base of 0 gives 14.2 units a day from day 60: 56.8 > 50 on day 63.
  landuse_table_entry e = PhenologyEntry(3, {1, -1, 30, 366});
  e.FStar = 50;
  e.DP1_t1_dorm = 60;
  e.DP1_T_Bf = 0;
  e.JDReset_TStart = 300;
  CellState s;
  EXPECT_EQ(FirstStart(
                1, 365, [&](int doy) { phenology::Model1(e, doy, 18.4f, 1.0f, s); }, s),
            63);
  EXPECT_FLOAT_EQ(s.forcingSum, 56.8f);
  for (int doy = 64; doy <= 299; ++doy) phenology::Model1(e, doy, 18.4f, 1.0f, s);
  EXPECT_EQ(s.phenoStart, 63.0f);  // no more forcing once started
  phenology::Model1(e, 300, 18.4f, 1.0f, s);
  EXPECT_EQ(s.phenoStart, -1.0f);
  EXPECT_EQ(s.forcingSum, 0.0f);

  // A sum that only reaches F* starts nothing: a day at the base temperature adds no
  // unit to 50; the next unit goes beyond it.
  CellState atFStar;
  atFStar.forcingSum = 50;
  phenology::Model1(e, 100, 0.0f, 1.0f, atFStar);
  EXPECT_EQ(atFStar.forcingSum, 50.0f);
  EXPECT_EQ(atFStar.phenoStart, -1.0f);
  phenology::Model1(e, 101, 18.4f, 1.0f, atFStar);
  EXPECT_EQ(atFStar.phenoStart, 101.0f);

  // A positive stress factor scales the units by (0.5 * s + 1): 21.3 a day, start on day 62.
  e.StressFactorDynPhen = 0.5f;
  CellState stressed;
  EXPECT_EQ(FirstStart(
                1, 365, [&](int doy) { phenology::Model1(e, doy, 18.4f, 1.0f, stressed); }, stressed),
            62);
}

TEST(Phenology, Model2ThresholdFollowsTheChilling) {
  landuse_table_entry e = PhenologyEntry(4, {1, -1, 30, 366});
  e.DP2_t0_dorm = 270;
  e.DP2_t1_dorm = 30;
  e.DP2_T_Bf = 0;
  e.DP2_T_Bc = 5;
  e.DP2_Offset_1 = -3.4f;
  e.DP2_Offset_2 = 12.0f;
  e.DP2_Par_a = 100;
  e.DP2_Par_b = -0.05f;
  e.JDReset_TStart = 250;
  CellState s;
  s.forcingThreshold = 500;  // F* until the chilling sets it
  // Days 1..29 at 5 degrees: one chilling unit each; on day 29 the threshold is
  // 100 exp(-0.05 * 29) = 23.457. Then 14.2 forcing units a day: 28.4 on day 31.
  auto step = [&](int doy) { phenology::Model2(e, doy, doy < 30 ? 5.0f : 18.4f, 1.0f, s); };
  EXPECT_EQ(FirstStart(1, 365, step, s), 31);
  EXPECT_FLOAT_EQ(s.chillingSum, 29.0f);
  EXPECT_FLOAT_EQ(s.forcingThreshold, 23.4570288f);
  for (int doy = 32; doy <= 250; ++doy) step(doy);
  EXPECT_EQ(s.phenoStart, -1.0f);  // reset day
  for (int doy = 251; doy <= 268; ++doy) phenology::Model2(e, doy, 5.0f, 1.0f, s);
  EXPECT_FLOAT_EQ(s.chillingSum, 29.0f);  // no chilling between the dormancy periods
  phenology::Model2(e, 269, 5.0f, 1.0f, s);
  EXPECT_EQ(s.chillingSum, 0.0f);  // the day before the chilling period
  phenology::Model2(e, 270, 0.8f, 1.0f, s);
  EXPECT_FLOAT_EQ(s.chillingSum, 0.5f);
}

TEST(Phenology, Model3ReachesSamplesByForcingOrOnTheirTableDay) {
  // Sample 2 is reached by 40 degree days (at the latest on day 150); samples 1 and
  // 3 keep their table days.
  landuse_table_entry e = PhenologyEntry(5, {1, 150, 366});
  e.ForcingThreshold = {-1, -1, 40, -1};
  e.DP1_T_Bf = 5;
  std::vector<float> c = {0, 1, -1, 366};
  CellState s;
  EXPECT_EQ(phenology::CurrentSample(c.data(), 3, 2, kNodata), 2);
  for (int doy = 2; doy <= 4; ++doy) phenology::Model3(e, doy, 15.0f, 1.0f, kNodata, s, c.data());
  EXPECT_EQ(c, (std::vector<float>{0, 1, -1, 366}));
  phenology::Model3(e, 5, 15.0f, 1.0f, kNodata, s, c.data());  // 4 x 10 degree days
  EXPECT_EQ(c, (std::vector<float>{40, 1, 5, 366}));
  for (int doy = 6; doy <= 365; ++doy) phenology::Model3(e, doy, 15.0f, 1.0f, kNodata, s, c.data());
  EXPECT_EQ(c, (std::vector<float>{40, 1, 5, 366}));

  // A cold year: the table day.
  std::vector<float> cold = {0, 1, -1, 366};
  CellState sc;
  for (int doy = 2; doy <= 149; ++doy) phenology::Model3(e, doy, 0.0f, 1.0f, kNodata, sc, cold.data());
  EXPECT_EQ(cold[2], -1.0f);
  phenology::Model3(e, 150, 0.0f, 1.0f, kNodata, sc, cold.data());
  EXPECT_EQ(cold, (std::vector<float>{40, 1, 150, 366}));

  // Day 1 resets: samples with a threshold of 0 or more (and a day after 1) are unreached.
  phenology::Model3(e, 1, 15.0f, 1.0f, kNodata, s, c.data());
  EXPECT_EQ(c, (std::vector<float>{0, 1, -1, 366}));
  EXPECT_EQ(s.forcingSum, 0.0f);

  // Elements beyond the cell's samples (nodata) end the search.
  const std::vector<float> shortCell = {0, 1, 100, kNodata, kNodata};
  EXPECT_EQ(phenology::CurrentSample(shortCell.data(), 4, 150, kNodata), 2);
}

landuse_table_entry Model4Entry() {
  // Sample 2 is the start, sample 3 lies 30 days after it, sample 4 marks the leaf
  // fall (at the latest on day 290) and sample 5 follows it.
  landuse_table_entry e = PhenologyEntry(6, {1, -1, 30, 290, 366});
  e.first_tstart_sample = 2;
  e.DP4_t0_dorm = 270;
  e.DP4_t1_dorm = 20;
  e.DP4_T0 = 5;
  e.DP4_T1 = 4;
  e.DP4_Par_a = 300;
  e.DP4_Par_b = -50;
  e.DP4_T_xylstop = 8;
  e.DP4_t_xs1 = 240;
  e.DP4_SPSLF = 4;
  e.JDReset_TStart = 330;
  return e;
}

// One day of model 4 in one cell as the daily update runs it: the cell's cold-day
// counter advances while the leaf fall is awaited, then the model.
void Model4Day(const landuse_table_entry& e, int doy, float T, float movingAverage7, CellState& s,
               std::vector<float>& c) {
  if (phenology::AwaitsLeafFall(e, doy, s)) s.coldDays = phenology::ColdDays(e, movingAverage7, s.coldDays);
  phenology::Model4(e, doy, T, 1.0f, kNodata, s, c.data());
}

TEST(Phenology, Model4StartAndLeafFallMoveTheSampleDays) {
  const landuse_table_entry e = Model4Entry();
  std::vector<float> c = {0, 1, -1, 30, 290, 366};
  CellState s;
  s.chillingSum = 99;
  // Day 19 is the last chill day (0 degrees): threshold 300 - 50 ln(100) = 69.74.
  Model4Day(e, 19, 0.0f, 20.0f, s, c);
  EXPECT_EQ(s.chillingSum, 100.0f);
  EXPECT_FLOAT_EQ(s.forcingThreshold, 69.7414907f);
  // 10 degree days a day from day 20: 70 on day 26 starts the vegetation, sample 3 follows 30 days later.
  for (int doy = 20; doy <= 26; ++doy) Model4Day(e, doy, 14.0f, 20.0f, s, c);
  EXPECT_EQ(s.phenoStart, 26.0f);
  EXPECT_EQ(c, (std::vector<float>{0, 1, 26, 56, 290, 366}));

  // Five days in a row with a 7-day mean below 8 (days 242 to 246) start the leaf fall.
  std::vector<float> fall = c;
  CellState sf = s;
  for (int doy = 27; doy <= 243; ++doy) Model4Day(e, doy, 14.0f, doy < 242 ? 12.0f : 6.0f, sf, fall);
  EXPECT_EQ(sf.coldDays, 2.0f);
  EXPECT_EQ(sf.leafFallStart, 0.0f);
  for (int doy = 244; doy <= 246; ++doy) Model4Day(e, doy, 14.0f, 6.0f, sf, fall);
  EXPECT_EQ(sf.leafFallStart, 246.0f);
  EXPECT_EQ(fall, (std::vector<float>{0, 1, 26, 56, 246, 322}));  // sample 5 keeps its 76 days
  Model4Day(e, 247, 14.0f, 6.0f, sf, fall);
  EXPECT_EQ(sf.coldDays, 5.0f);  // no longer counted after the leaf fall

  // Without cold days the table day of the leaf-fall sample; samples before it that
  // lie after the day are moved to the day before.
  std::vector<float> late = {0, 1, 26, 300, 290, 366};
  CellState sl = s;
  for (int doy = 240; doy <= 290; ++doy) Model4Day(e, doy, 14.0f, 12.0f, sl, late);
  EXPECT_EQ(sl.leafFallStart, 290.0f);
  EXPECT_EQ(late, (std::vector<float>{0, 1, 26, 289, 290, 366}));

  // The reset day restores the table days.
  Model4Day(e, 330, 14.0f, 6.0f, sl, late);
  EXPECT_EQ(late, (std::vector<float>{0, 1, -1, 30, 290, 366}));
  EXPECT_EQ(sl.phenoStart, -1.0f);
  EXPECT_EQ(sl.leafFallStart, 0.0f);
  EXPECT_EQ(sl.forcingSum, 0.0f);
}

TEST(Phenology, Model4StartOnTheLastSampleStaysInsideTheCellArray) {
  // No start sample: every day is reached, the current sample is the last one and
  // there is no sample after it to move. The array holds exactly n + 1 elements.
  landuse_table_entry e = Model4Entry();
  e.JulDays = {0, 1, 100, 366};
  e.sample_count = 3;
  e.first_tstart_sample = -1;
  e.DP4_SPSLF = 2;
  e.DP4_t_xs1 = 400;  // no leaf fall this year
  std::vector<float> c = {0, 1, 100, 366};
  CellState s;
  s.forcingThreshold = 5;
  phenology::Model4(e, 366, 14.0f, 1.0f, kNodata, s, c.data());
  EXPECT_EQ(s.phenoStart, 366.0f);
  EXPECT_EQ(c, (std::vector<float>{0, 1, 100, 366}));
}

TEST(Phenology, SampleDaysAreNeverMovedPastTheYearEnd) {
  landuse_table_entry e = Model4Entry();
  // The leaf fall comes first on day 300, after the leaf-fall sample's table day 290:
  // sample 5, 76 days after sample 4, would lie on day 376.
  std::vector<float> fall = {0, 1, 70, 100, 290, 366};
  CellState s;
  s.phenoStart = 70;
  phenology::Model4(e, 300, 14.0f, 1.0f, kNodata, s, fall.data());
  EXPECT_EQ(s.leafFallStart, 300.0f);
  EXPECT_EQ(fall, (std::vector<float>{0, 1, 70, 100, 300, 366}));

  // A start on day 350 with sample 3 lying 30 days after it (no leaf fall this year).
  e.DP4_t_xs1 = 400;
  std::vector<float> start = {0, 1, -1, 30, 290, 366};
  CellState late;
  late.forcingThreshold = 5;
  phenology::Model4(e, 350, 14.0f, 1.0f, kNodata, late, start.data());
  EXPECT_EQ(late.phenoStart, 350.0f);
  EXPECT_EQ(start, (std::vector<float>{0, 1, 350, 366, 290, 366}));
  // The same move at set-up, and for the last sample, which has none after it.
  std::vector<float> filled = {0, 1, -1, 30, 290, 366};
  phenology::MoveStartSample(e, 2, 340, filled.data());
  EXPECT_EQ(filled, (std::vector<float>{0, 1, 340, 366, 290, 366}));
  phenology::MoveStartSample(e, 5, 340, filled.data());
  EXPECT_EQ(filled, (std::vector<float>{0, 1, 340, 366, 290, 340}));
}

TEST(Phenology, Model1MovesTheStartSampleOfACellArray) {
  // A "DynamicPhenology_4" entry in its simple start phase: F* 50 is exceeded on day
  // 63 (14.2 units a day from day 60); the reset day restores the table days.
  landuse_table_entry e = Model4Entry();
  e.FStar = 50;
  e.DP1_t1_dorm = 60;
  e.DP1_T_Bf = 0;
  e.JDReset_TStart = 200;
  std::vector<float> c = {0, 1, -1, 30, 290, 366};
  CellState s;
  for (int doy = 1; doy <= 63; ++doy) phenology::Model1(e, doy, 18.4f, 1.0f, s, c.data());
  EXPECT_EQ(s.phenoStart, 63.0f);
  EXPECT_EQ(c, (std::vector<float>{0, 1, 63, 93, 290, 366}));
  for (int doy = 64; doy <= 200; ++doy) phenology::Model1(e, doy, 18.4f, 1.0f, s, c.data());
  EXPECT_EQ(s.phenoStart, -1.0f);
  EXPECT_EQ(c, (std::vector<float>{0, 1, -1, 30, 290, 366}));
  // Without an array the model leaves the sample days alone.
  CellState plain;
  for (int doy = 1; doy <= 63; ++doy) phenology::Model1(e, doy, 18.4f, 1.0f, plain);
  EXPECT_EQ(plain.phenoStart, 63.0f);
}

TEST(RootZone, RescalingKeepsTheWaterWhereTheStoresCanHoldIt) {
  struct Case {
    const char* why;
    float rootOld, rootNew;
    rootzone::Stores in;
    rootzone::Stores out;
    float waterAdded;  // SB * nFK + SBia * nFKia after minus before
  };
  // Stores: nFK, SB, nFKia, SBia, SSP, SBold (worked by hand).
  const std::vector<Case> cases = {
      // 100 -> 50 mm: 50 mm at 0.6 join the inactive store: (50 * 0.2 + 50 * 0.6) / 100.
      // The saturated share (0.1 - 1) * 2 + 1 = -0.8 is kept at 0.
      {"root zone shrinks", 1.0f, 0.5f, {100, 0.6f, 50, 0.2f, 0.1f, 0}, {50, 0.6f, 100, 0.4f, 0, 0.6f}, 0},
      // 50 -> 100 mm, filled from the inactive store: (0.6 * 50 + 50 * 0.4) / 100.
      {"grows from the inactive store",
       0.5f,
       1.0f,
       {50, 0.6f, 100, 0.4f, 0.5f, 0},
       {100, 0.5f, 50, 0.4f, 0.75f, 0.5f},
       0},
      // 50 -> 100 mm with only 20 mm inactive: the deficits (20 + 10 mm) are kept, the
      // remaining 30 mm of the new capacity count as saturated.
      {"grows beyond the inactive store", 0.5f, 1.0f, {50, 0.6f, 20, 0.5f, 0.2f, 0}, {100, 0.7f, 0, 1, 0.6f, 0.7f}, 30},
      // Exactly the inactive capacity: it is emptied into the root zone.
      {"takes the whole inactive store",
       0.5f,
       1.0f,
       {50, 0.6f, 50, 0.4f, 0.2f, 0},
       {100, 0.5f, 0, 0.4f, 0.6f, 0.5f},
       0},
      {"same depth", 0.8f, 0.8f, {80, 0.3f, 10, 0.5f, 0.2f, 0}, {80, 0.3f, 10, 0.5f, 0.2f, 0.3f}, 0},
      // No capacity: nothing to rescale (no 0/0), only the filling is taken over.
      {"no capacity", 0.5f, 1.0f, {0, 0.4f, 20, 0.5f, 0.2f, 0}, {0, 0.4f, 20, 0.5f, 0.2f, 0.4f}, 0},
      {"capacity nodata", 0.5f, 1.0f, {-9999, 0.4f, 20, 0.5f, 0.2f, 0}, {-9999, 0.4f, 20, 0.5f, 0.2f, 0.4f}, 0},
      {"root depth nodata", -9999, -9999, {80, 0.3f, 10, 0.5f, 0.2f, 0}, {80, 0.3f, 10, 0.5f, 0.2f, 0.3f}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    rootzone::Stores s = c.in;
    rootzone::Rescale(c.rootOld, c.rootNew, s);
    EXPECT_FLOAT_EQ(s.nFK, c.out.nFK);
    EXPECT_FLOAT_EQ(s.SB, c.out.SB);
    EXPECT_FLOAT_EQ(s.nFKia, c.out.nFKia);
    EXPECT_FLOAT_EQ(s.SBia, c.out.SBia);
    EXPECT_NEAR(s.SSP, c.out.SSP, 1e-6f);
    EXPECT_GE(s.SSP, 0.0f);
    EXPECT_FLOAT_EQ(s.SBold, c.out.SBold);
    if (c.in.nFK > 0) {
      const double before = double(c.in.SB) * c.in.nFK + double(c.in.SBia) * c.in.nFKia;
      const double after = double(s.SB) * s.nFK + double(s.SBia) * s.nFKia;
      EXPECT_NEAR(after - before, c.waterAdded, 1e-4);
    }
  }
}

}  // namespace
