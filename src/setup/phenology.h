#pragma once
// Dynamic phenology of one cell and vegetation layer for one day: the four models
// of the land-use methods "DynamicPhenology_1" to "DynamicPhenology_4" find the
// day on which the vegetation starts from temperature sums and move the sample
// days of the land use accordingly. T is the day's mean temperature (deg C), DOY
// the day of the year.

#include "setup/landuse_table_entry.h"

namespace phenology {

// The phenology state grids of one cell and layer, loaded and stored by the caller.
struct CellState {
  float forcingSum = 0;        // "SumOfForcingUnits"
  float phenoStart = -1;       // "Pheno_start": the start day, negative while not found
  float chillingSum = 0;       // "SumOfChillingUnits"
  float forcingThreshold = 0;  // "FStar_ForcingThreshold"
  float leafFallStart = 0;     // model 4: the layer's leaf-fall day, 0 before
  float coldDays = 0;          // model 4: the cell's days in a row with a 7-day mean below DP4_T_xylstop
};

// The last day a sample of the cell's array can lie on.
constexpr float kLastSampleDay = 366.0f;

// Sigmoid forcing unit for the base temperature: 28.4 / (1 + exp(-0.185 (T - B - 18.4))) above it, else 0.
float ForcingUnit(float T, float base);
// Soil-moisture stress factor from the mean water content of the root zone.
float StressFactor(float theta, float HReduDry);
// An increment of the forcing sum, scaled by the entry's stress factor when it is positive.
float ScaledIncrement(float increment, float StressFactorDynPhen, float stress);
// Chilling unit of model 2: a triangle from DP2_Offset_1 to DP2_Offset_2 peaking at 1 at DP2_T_Bc.
float ChillingUnit(const landuse_table_entry& entry, float T);

// The model that advances an entry's phenology: 1 to 4, 0 for entries without one.
// Methods 4 and 6 use model 1 while their simple start phase lasts.
int ModelOf(const landuse_table_entry& entry);

// Moves sample k of a cell's array to the start day and the sample after it to its
// table days after the start (at most to day 366).
void MoveStartSample(const landuse_table_entry& entry, int k, float startDay, float* c);

// Model 1: the start is the day on which the forcing sum exceeds F*. With the cell's
// array c of a "DynamicPhenology_4" entry (null otherwise) the start sample follows
// the start, and the reset day restores it and the sample after it.
void Model1(const landuse_table_entry& entry, int DOY, float T, float stress, CellState& state, float* c = nullptr);
// Model 2: forcing from DP2_t1_dorm on against a threshold set by the chilling of
// the dormancy period.
void Model2(const landuse_table_entry& entry, int DOY, float T, float stress, CellState& state);
// Model 3: every sample with a forcing threshold is reached when the degree-day sum
// reaches it, at the latest on its table day. c is the cell's array of reached days
// [0..n], element 0 the threshold of the sample passed last; nodata marks elements
// beyond the cell's samples.
void Model3(const landuse_table_entry& entry, int DOY, float T, float stress, float nodata, CellState& state, float* c);
// Model 4's leaf fall is awaited: on and after DP4_t_xs1, once the vegetation has
// started and before its leaf fall.
bool AwaitsLeafFall(const landuse_table_entry& entry, int DOY, const CellState& state);
// The cold-day counter after a day with the 7-day mean temperature; the caller
// advances it once per cell and day.
float ColdDays(const landuse_table_entry& entry, float movingAverage7, float counter);
// Model 4: the start from forcing against a chill-day threshold, the leaf fall after
// five cold days (state.coldDays, advanced for the day) or on the table day of the
// leaf-fall sample; both move the cell's sample days, never past day 366.
void Model4(const landuse_table_entry& entry, int DOY, float T, float stress, float nodata, CellState& state, float* c);

// Index of the current sample in a cell's array (models 3 and 4): the first not
// reached, or the first on or after the day.
int CurrentSample(const float* c, int n, int DOY, float nodata);

}  // namespace phenology
