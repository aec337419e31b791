// The routing descriptions taken apart on a three-subbasin list (codes 1, 2, 3),
// the order of the routing network, the connections of internal abstractions and
// inflows, the warm-up count and the goodness-of-fit sums of one pair, each against
// cases worked by hand.

#include "routing/routing_descriptions.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "framework/routstatistic.h"
#include "routing/routing_network.h"
#include "support/fixtures.h"
#include "support/routing_module_fixtures.h"

namespace {

using ::testing::HasSubstr;
using testsupport::Channel;
using testsupport::ErrorCodeOf;

// Codes 1, 2, 3 at indexes 1, 2, 3 (code 4 and up are no subbasin); two inflows.
const std::vector<int> kRank = {0, 1, 2, 3, 0, 0};

// The range holds a pointer to kRank, not a copy. kRank is a namespace constant, so the returned
// range stays valid for the whole run. The 3 and the 2 are the limits that the fault cases below
// run into: code 7 is no subbasin, and ZL 3 is one inflow too many.
routingtext::CodeRange Range() { return routingtext::CodeRange{&kRank, 3, 2, "routing_model"}; }

// The description number is fixed at 1, which is why the expected messages of the parser tests
// speak of "routing description 1". Whatever the parser reports goes to out, so a test can look at
// the text after the call.
routingtext::Description Parse(const std::string& text, std::ostream& out) {
  return routingtext::ParseDescription(text, 1, Range(), out);
}

// The search moves on by one character after a hit, not by the length of the word: in "aaa" the
// word "aa" is found at 0 and again at 1. Word boundaries do not matter either, so "SP" is found
// inside "SPREE".
TEST(RoutingText, SubstringsCountOverlappingOccurrences) {
  struct Case {
    const char* text;
    const char* word;
    int count;
  };
  const std::vector<Case> cases = {
      {"OLOLOL", "OL", 3}, {"aaa", "aa", 2},         {"the SPREE river", "SP", 1},
      {"", "TG", 0},       {"TG 1 & 2 & 3", "&", 2}, {"tg 1 ol 2", "OL", 0},  // case-sensitive
  };
  for (const Case& c : cases) EXPECT_EQ(routingtext::CountSubstrings(c.text, c.word), c.count) << c.text;

  // CountLine adds to the counts it is given, so one WordCounts can run over many lines. The line
  // holds TG twice, at its start and at its end, yet adds a single description, while the other
  // words are counted by occurrence.
  routingtext::WordCounts counts;
  routingtext::CountLine(counts, "TG 3 (A = 6, f = 1) OL 1 (...) SUMTRIB 2 & 1 (...) TG");
  EXPECT_EQ(counts.descriptions, 1);  // once per line
  EXPECT_EQ(counts.ol, 1);
  EXPECT_EQ(counts.sumtrib, 1);
  EXPECT_EQ(counts.ampersand, 1);
}

TEST(RoutingText, DescriptionsGiveTheirOutletChannelsAndInflows) {
  std::ostringstream out;
  // A description of only its TG line: an element without channels.
  const routingtext::Description alone = Parse(" TG 2 (A = 1.5 km2, f = 2)", out);
  EXPECT_EQ(alone.tgCode, 2);
  EXPECT_FLOAT_EQ(alone.tgarea, 1.5f);
  EXPECT_FLOAT_EQ(alone.tgfactor, 2);
  EXPECT_TRUE(alone.ol.empty() && alone.sumtrib.empty() && alone.zl.empty());

  // SUMTRIB 3 & 4 & 5 on a list that has those codes.
  const std::vector<int> wide = {0, 1, 2, 3, 4, 5, 6};
  // Code 6 has to be known here, and 3, 4 and 5 as sources, so the three-code Range() will not do.
  // The range points into wide, which must live until the parsing is done. It allows no inflows,
  // as the text has no ZL.
  const routingtext::CodeRange range{&wide, 6, 0, "routing_model"};
  const routingtext::Description sum =
      routingtext::ParseDescription(" TG 6 (A = 6, f = 1) SUMTRIB 3 & 4 & 5 " + Channel(3), 1, range, out);
  ASSERT_EQ(sum.sumtrib.size(), 1u);
  EXPECT_EQ(sum.sumtrib[0].code, 3);
  // The first code after SUMTRIB is kept in code and those after each "&" in further, in the order
  // of the text. The three sources share one channel and so one set of ten values.
  EXPECT_EQ(sum.sumtrib[0].further, (std::vector<int>{4, 5}));
  EXPECT_EQ(sum.counts.ampersand, 2);
  EXPECT_FLOAT_EQ(sum.sumtrib[0].values[9], 3);  // the area, the tenth value

  // ZL 2 stands before ZL 1 on purpose: the entries are kept in the order of the text and are not
  // sorted by number, so zl[0] is inflow 2. The two modes also differ in what comes before the
  // channel values: one constant, or a file name with two integers.
  const routingtext::Description full =
      Parse(" TG 3 (A = 6, f = 1) OL 1 " + Channel(2, 4000, 0.003f) + " ZL 2 = constant 2.5 m3/s " + Channel(10) +
                " ZL 1 = extern inflow.txt 3 5 " + Channel(20),
            out);
  ASSERT_EQ(full.ol.size(), 1u);
  EXPECT_EQ(full.ol[0].code, 1);
  // The values stand in the order of the text, which is not the order of Channel's arguments:
  // 0.003 comes eighth, 4000 ninth and the area 2 last. The comparison is exact, so each number
  // must read back as the same float.
  const routingtext::ChannelValues expected = {0.5f, 1, 5, 50, 1, 30, 15, 0.003f, 4000, 2};
  EXPECT_EQ(full.ol[0].values, expected);
  ASSERT_EQ(full.zl.size(), 2u);
  EXPECT_EQ(full.zl[0].number, 2);
  EXPECT_EQ(full.zl[0].mode, routingtext::kConstant);
  EXPECT_FLOAT_EQ(full.zl[0].constant, 2.5f);
  EXPECT_EQ(full.zl[1].mode, routingtext::kExtern);
  EXPECT_EQ(full.zl[1].file, "inflow.txt");
  // The two integers after the file name are the first row and then the column. They must be taken
  // before the search for the ten channel values begins.
  EXPECT_EQ(full.zl[1].firstRow, 3);
  EXPECT_EQ(full.zl[1].column, 5);
  EXPECT_FLOAT_EQ(full.zl[1].values[9], 20);

  // Free text between the values, as long as it holds no "=".
  const routingtext::Description text = Parse(" TG 1 (area of all: = 2 km2; factor: = 1) whatever", out);
  EXPECT_FLOAT_EQ(text.tgarea, 2);
}

// The codes group the faults: 41 for subbasin codes, 38 for a missing code, bracket or value, 42
// for inflows, 35 for reservoirs and 44 for abstractions. Several faults share a code, so the
// message is checked as well.
TEST(RoutingText, EveryFaultOfADescriptionStopsWithItsCodeAndMessage) {
  // A complete set of channel values, so that a text which uses it fails for the fault it is named
  // after and not for a short channel.
  const std::string ten = Channel(2);
  struct Case {
    const char* name;
    std::string text;
    int code;
    std::string message;
  };
  // In the inflow messages the upper end of the range is the number found in the text, hence 1..3
  // for ZL 3 and 1..0 for ZL 0. In the SPREE case the letters SP count as a reservoir entry; no
  // number follows them, so the reservoir is reported as 0 and the set-up stops at its missing
  // file.
  const std::vector<Case> cases = {
      {"unknown outlet", " TG 7 (A = 1, f = 1)", 41,
       "there is no subbasin with code 7\n(the outlet of routing description 1 (TG 7))"},
      {"negative outlet", " TG -1 (A = 1, f = 1)", 41, "there is no subbasin with code -1"},
      {"outlet without code", " TG (A = 1, f = 1)", 38, "TG has no code"},
      {"unknown OL", " TG 3 (A = 1, f = 1) OL 9 " + ten, 41,
       "there cant be a tributary with code 9 for no subbasin (according to zones)\n(OL 9 in routing description 1 "
       "(TG 3))"},
      {"OL equal to TG", " TG 3 (A = 1, f = 1) OL 3 " + ten, 41,
       "subbasin 3: code of tributary 1 (3) is equal to subbasin code!"},
      {"unknown code after &", " TG 3 (A = 1, f = 1) SUMTRIB 1 & 8 " + ten, 41,
       "there cant be a tributary with code 8"},
      {"outlet after &", " TG 3 (A = 1, f = 1) SUMTRIB 1 & 3 " + ten, 41, "code of tributary 1 (3) is equal"},
      {"SUMTRIB without (", " TG 3 (A = 1, f = 1) SUMTRIB 1 & 2 k = 1 = 2", 38, "SUMTRIB 1 has no \"(\""},
      {"ZL 3 of two", " TG 3 (A = 1, f = 1) ZL 3 = constant 1 " + ten, 42,
       "there is/are only 2 inflow(s) for the entire basin,\n but the codes ranges from 1..3! in routing_model"},
      {"ZL 0", " TG 3 (A = 1, f = 1) ZL 0 = constant 1 " + ten, 42, "codes ranges from 1..0!"},
      {"mode const", " TG 3 (A = 1, f = 1) ZL 1 = const 1 " + ten, 42,
       "the modus \"const\" is not supported for inflow 1\n"},
      // Nine values, then the next entry: the Part would take the first value of OL 2.
      {"nine values", " TG 3 (A = 1, f = 1) OL 1 (= 1, = 1, = 5, = 50, = 1, = 30, = 15, = 0.002, = 5000) OL 2 " + ten,
       38, "OL 1 has 9 of the 10 values it needs"},
      {"one TG value", " TG 3 (A = 1) OL 1 " + ten, 38, "TG 3 has 1 of the 2 values it needs"},
      {"a word for a value", " TG 3 (A = many, f = 1)", 38, "TG 3 has no number after its \"=\" number 1"},
      {"no end of the extern entry", " TG 3 (A = 1, f = 1) ZL 1 = extern file.txt " + ten, 38, "ZL 1 has no first row"},
      {"SPREE in free text", " TG 3 (A = 1, f = 1) (a tributary of the SPREE)", 35,
       "for reservoir 0: no \"file =\" found!"},
      {"reservoir without V0", " TG 3 (A = 1, f = 1) SP 4 (file = sp4.txt)", 35, "for reservoir 4: no \"V0 =\" found!"},
      {"abstraction mode", " TG 3 (A = 1, f = 1) AL 5 = sometimes 1 2 3", 44,
       "the modus \"sometimes\" is not supported for abstraction 5\n"},
  };
  for (const Case& c : cases) {
    // A new stream for each case, so that the message of an earlier case cannot satisfy the check
    // of a later one.
    std::ostringstream out;
    EXPECT_EQ(ErrorCodeOf([&] { Parse(c.text, out); }), c.code) << c.name;
    EXPECT_THAT(out.str(), HasSubstr(c.message)) << c.name;
  }
}

TEST(RoutingText, AbstractionsAndReservoirsAreReadForTheirElement) {
  std::ostringstream out;
  // The mode ends before the closing bracket, which is not part of the word. C0 takes all the
  // numbers up to its bracket, here two, while V0 takes one and accepts an exponent.
  const routingtext::Description d =
      Parse(" TG 3 (A = 1, f = 1) AL 2 = intern_with_rule) SP 7 (file = sp7.txt V0 = 1e6 C0 = 0.5 2)", out);
  ASSERT_EQ(d.al.size(), 1u);
  EXPECT_EQ(d.al[0].code, 2);
  EXPECT_EQ(d.al[0].mode, routingtext::kAbsInternRule);
  ASSERT_EQ(d.sp.size(), 1u);
  EXPECT_EQ(d.sp[0].code, 7);
  EXPECT_EQ(d.sp[0].file, "sp7.txt");
  EXPECT_DOUBLE_EQ(d.sp[0].V0, 1e6);
  EXPECT_EQ(d.sp[0].C0, (std::vector<double>{0.5, 2}));
}

// Builds a description directly, without the parser, so the network tests do not depend on the
// text format. Only the numbers and codes are set; the channel values, files and constants stay
// empty or zero because the topology check is about who feeds whom.
routingtext::Description Outlet(int number, int tg, std::vector<int> ol, std::vector<int> zl = {}) {
  routingtext::Description d;
  d.number = number;
  d.tgCode = tg;
  for (int code : ol) d.ol.push_back(routingtext::ChannelEntry{code, {}, {}});
  for (int z : zl) d.zl.push_back(routingtext::InflowEntry{z, routingtext::kConstant, "", 0, 0, 0, {}});
  return d;
}

// The elements are routed in the order of the list, so an outflow must be computed before a
// channel takes it. A source may also feed only one channel, or the same water would be counted
// twice.
TEST(RoutingNetwork, UpstreamComesFirstAndEverySourceFeedsOneChannel) {
  struct Case {
    const char* name;
    std::vector<routingtext::Description> list;
    int code;
    std::string message;
  };
  // The valid list expects code 0 and an empty message, which matches any output, so there the
  // code alone decides. The cycle needs no test of its own in the checker: in a ring of outlets at
  // least one takes a source that is routed later, here description 1 with subbasin 2.
  const std::vector<Case> cases = {
      {"upstream first", {Outlet(1, 1, {}), Outlet(2, 2, {1}), Outlet(3, 3, {2})}, 0, ""},
      {"outlet of a later description",
       {Outlet(1, 2, {1}), Outlet(2, 3, {2}), Outlet(3, 1, {})},
       41,
       "routing description 1 (TG 2) takes the outflow of subbasin 1 as a channel source,\nbut routing description 3 "
       "(TG 1) routes it only later in the list."},
      {"source routed later",
       {Outlet(1, 3, {1}), Outlet(2, 1, {})},
       41,
       "routing description 1 (TG 3) takes the outflow of subbasin 1 as a channel source,\nbut routing description 2 "
       "(TG 1) routes it only later"},
      {"a cycle",
       {Outlet(1, 1, {2}), Outlet(2, 2, {1})},
       41,
       "routing description 1 (TG 1) takes the outflow of subbasin 2"},
      {"source used twice",
       {Outlet(1, 2, {1}), Outlet(2, 3, {1})},
       41,
       "subbasin 1 is a channel source of routing description 1 (TG 2)\nand again of routing description 2 (TG 3)"},
      {"twice in one description",
       {Outlet(1, 3, {1, 1})},
       41,
       "subbasin 1 is a channel source of routing description 1"},
      {"inflow used twice", {Outlet(1, 2, {}, {1}), Outlet(2, 3, {}, {1})}, 41, "inflow ZL 1 feeds a channel of"},
      // The second TG 3 would route subbasin 2 into outlet 3 after description 2 took
      // its outflow: that water would never arrive at outlet 4.
      {"an outlet described twice",
       {Outlet(1, 3, {1}), Outlet(2, 4, {3}), Outlet(3, 3, {2})},
       41,
       "routing description 1 (TG 3) and routing description 3 (TG 3) route the same outlet."},
  };
  for (const Case& c : cases) {
    std::ostringstream out;
    EXPECT_EQ(ErrorCodeOf([&] { routingtext::CheckTopology(c.list, out); }), c.code) << c.name;
    EXPECT_THAT(out.str(), HasSubstr(c.message)) << c.name;
  }
}

TEST(RoutingNetwork, InternalAbstractionsConnectToExactlyOneInflowOfAnotherOutlet) {
  using routingnet::ElementLinks;
  // An abstraction is a pair of its code and its mode. Modes 3 and 6 take part in the matching;
  // mode 4 is left out, so AL 4 needs no inflow of its number.
  const auto element = [](int tg, std::vector<int> inflows, std::vector<ElementLinks::Abstraction> abstractions) {
    return ElementLinks{tg, std::move(inflows), std::move(abstractions)};
  };
  {
    // AL 1 of outlet 2 (intern) feeds ZL 1 of outlet 3; AL 4 is external.
    std::ostringstream out;
    // The result has one list per element in the order given, so targets[1] belongs to outlet 2,
    // with one entry per abstraction. The 0 stands for the external one, which has no target.
    const auto targets = routingnet::ConnectInternal({element(3, {1}, {}), element(2, {}, {{1, 3}, {4, 4}})}, out);
    EXPECT_EQ(targets[1], (std::vector<int>{1, 0}));
  }
  struct Case {
    const char* name;
    std::vector<ElementLinks> elements;
    int code;
    std::string message;
  };
  const std::string head = "\n ---> Error in connecting internal abstractions with internal inflows:\n";
  // An abstraction and an inflow belong together when their numbers are equal. In case 302 both ZL
  // 2 and AL 1 are without a partner, and the inflow is the one reported, so inflows are checked
  // before left-over abstractions. The description number in a message is the element's place in
  // the list, counted from 1.
  const std::vector<Case> cases = {
      {"300 two abstractions",
       {element(3, {1}, {}), element(2, {}, {{1, 3}}), element(1, {}, {{1, 6}})},
       300,
       head + "in routing description 3 for TG 1:\nInflow 1 is already connected to an internal abstraction.\nEach "
              "abstaction (AL-element) must be conencted to exactly one internal inflow(ZL-element)\n\n"},
      {"301 same outlet",
       {element(3, {1}, {{1, 3}})},
       301,
       head + "Abstraction AL 1 from routing description 1 and inflow ZL 1 are both defined for the same "
              "routing-subbasin TG 3.\nthis is not allowed\n\n"},
      {"302 inflow alone",
       {element(3, {2}, {}), element(2, {}, {{1, 3}})},
       302,
       head + "in routing description 1 for TG 3:\nInternal Inflow ZL 2 has no conenction to an internal "
              "abstraction.\nthis is not allowed\n\n"},
      {"303 abstraction alone",
       {element(3, {}, {}), element(2, {}, {{5, 6}})},
       303,
       head + "in routing description 2 for TG 2:\nInternal abstraction AL 5 is not connected to any internal "
              "inflow.\n\n"},
  };
  for (const Case& c : cases) {
    std::ostringstream out;
    EXPECT_EQ(ErrorCodeOf([&] { routingnet::ConnectInternal(c.elements, out); }), c.code) << c.name;
    // The whole output is compared here, not a part of it, so nothing else may be written before
    // or after the message.
    EXPECT_EQ(out.str(), c.message) << c.name;
  }
}

// The hours are cut to whole ones per element before they are added: 5.6 and 3.4 give 5 + 3 = 8,
// not 9. The sum is then turned into time steps and rounded up, as in 50 h * 60 / 1440 = 2.08,
// which gives 3. At least one pass is made, also for an empty list.
TEST(RoutingNetwork, WarmUpPassesCoverTheSlowestChannelsInWholeHours) {
  struct Case {
    std::vector<float> slowest;  // h, per element
    float interval;              // min
    int passes;
  };
  const std::vector<Case> cases = {
      {{5.6f, 3.4f}, 60, 8},  // 5 + 3 whole hours at 60 minutes
      {{0.9f, 0.2f}, 60, 1},  // below an hour: S = 0, one pass
      {{}, 60, 1},
      {{31.5f}, 60, 31},       // 31 h, not lifted to 32 by rounding
      {{30, 20.7f}, 1440, 3},  // 50 h in daily steps: ceil(2.08)
      {{12}, 15, 48},
  };
  for (const Case& c : cases) EXPECT_EQ(routingnet::WarmUpPasses(c.slowest, c.interval), c.passes);
}

// The variance of the observations is the divisor of the efficiency. For a constant series it is
// zero in theory, but sums of rounded values can leave a tiny remainder, and dividing by that
// would give a huge meaningless number in place of -9999.
TEST(GoodnessOfFit, AConstantObservedSeriesHasNoVariance) {
  // 100 pairs against a constant observation: no efficiency (-9999), also where the
  // observation or its logarithm is not exact in float.
  for (const float value : {2.3f, 0.7f, 5.0f}) {
    FitSums lin, log;
    for (int k = 0; k < 100; ++k) {
      // The simulation runs from 0 to 6 % above the observation, so the residuals are not all zero
      // and the missing variance is the only reason for -9999.
      const float sim = value * (1 + 0.01f * static_cast<float>(k % 7));
      routingnet::AddPair(lin, log, sim, static_cast<float>(std::log(sim)), value, static_cast<float>(std::log(value)));
    }
    EXPECT_EQ(routstatistic::Efficiency(lin, false), -9999) << value;
    EXPECT_EQ(routstatistic::Efficiency(log, false), -9999) << value;
    EXPECT_EQ(routstatistic::Efficiency(log, true), -9999) << value;
  }
}

TEST(GoodnessOfFit, SumsOfFourPairsGiveTheEfficienciesWorkedByHand) {
  // obs 1, 2, 3, 4 and sim 1.5, 2, 2.5, 5: residuals 0.5, 0, -0.5, 1, so Nd = 4,
  // Sd = 1, Qd = 1.5; No = 4, So = 10, Qo = 30. Variance of obs V = (30 - 100/4)/3 = 5/3.
  // R-square 1 - (Qd/3)/V = 1 - 0.5/(5/3) = 0.70; variation coefficient
  // 1 - ((Qd - Sd^2/Nd)/3)/V = 1 - (1.25/3)/(5/3) = 0.75.
  FitSums lin, log;
  const float obs[] = {1, 2, 3, 4};
  const float sim[] = {1.5f, 2, 2.5f, 5};
  // The logarithms are worked out by the caller and handed over as floats; AddPair does not take
  // them from the plain values.
  for (int k = 0; k < 4; ++k)
    routingnet::AddPair(lin, log, sim[k], static_cast<float>(std::log(sim[k])), obs[k],
                        static_cast<float>(std::log(obs[k])));
  EXPECT_EQ(lin.Nd, 4);
  // The sum is +1 and not -1, which fixes the residual as simulated minus observed. All these sums
  // are exact in binary, so no tolerance is needed.
  EXPECT_DOUBLE_EQ(lin.Sd, 1);
  EXPECT_DOUBLE_EQ(lin.Qd, 1.5);
  EXPECT_EQ(lin.No, 4);
  EXPECT_DOUBLE_EQ(lin.So, 10);
  EXPECT_DOUBLE_EQ(lin.Qo, 30);
  EXPECT_NEAR(routstatistic::Efficiency(lin, false), 0.70, 1e-12);
  // With true the mean residual is taken out first, so a constant offset costs nothing. If sim
  // were obs + 1 throughout, Qd and Sd would both be 4: the first form gives 1 - (4/3)/(5/3) =
  // 0.2, the second 1.
  EXPECT_NEAR(routstatistic::Efficiency(lin, true), 0.75, 1e-12);
  // The logarithms: sum ln(obs) = ln 24.
  EXPECT_EQ(log.No, 4);
  // The tolerance is wider than for the linear sums because each logarithm was rounded to float
  // before it was added.
  EXPECT_NEAR(log.So, std::log(24.0), 1e-6);

  // A simulated 0 counts in the linear sums only; an observed 0, -9999 in neither.
  FitSums lin0, log0;
  // The logarithm of 0 does not exist, so the caller passes 0 in its place. AddPair must decide by
  // the simulated value itself; otherwise this 0 would enter the sums as the logarithm of 1. The
  // linear residual is 0 - 2, hence Qd = 4.
  routingnet::AddPair(lin0, log0, 0, 0, 2, static_cast<float>(std::log(2.0)));
  EXPECT_EQ(lin0.Nd, 1);
  EXPECT_DOUBLE_EQ(lin0.Qd, 4);
  EXPECT_EQ(log0.Nd, 0);
  routingnet::AddPair(lin0, log0, 1, 0, 0, 0);
  routingnet::AddPair(lin0, log0, 1, 0, -9999, 0);
  // Still the one pair from the first call: neither of the two later calls was counted.
  EXPECT_EQ(lin0.Nd, 1);
}

}  // namespace
