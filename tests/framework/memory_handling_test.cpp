#include "framework/memory_handling.h"

#include <gtest/gtest.h>

#include <sstream>

#include "framework/ModelError.h"
#include "support/fixtures.h"

namespace {

using testsupport::ErrorCodeOf;

// memory_handling with its messages collected.
class Allocator : public memory_handling {
 public:
  std::ostringstream out;

 protected:
  std::ostream& MemoryMessages() override { return out; }
  std::string_view MemoryOwnerName() const override { return "test_module"; }
};

// The address sanitizer ends the program on a failed allocation instead of
// reporting it, so cases that really try to allocate run only without it.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kAllocationFailuresReported = false;
#else
constexpr bool kAllocationFailuresReported = true;
#endif

TEST(MemoryHandling, MatricesAreZeroFilledWithRowAndColumnZero) {
  Allocator a;
  FloatGrid m = a.matrix(1, 10, 1, 10);
  EXPECT_EQ(m.maxRow(), 10);
  EXPECT_EQ(m.maxCol(), 10);
  ASSERT_EQ(m.size(), 121u);
  for (int r = 0; r <= 10; ++r)
    for (int c = 0; c <= 10; ++c) EXPECT_EQ(m[r][c], 0.0f);
  // Rows are contiguous: the cell after the last column of a row is column 0 of the next.
  EXPECT_EQ(&m[3][10] + 1, &m[4][0]);

  DoubleGrid d = a.DoubleMatrix(1, 3, 1, 4);
  EXPECT_EQ(d.size(), 20u);
  d[3][4] = 2.5;
  EXPECT_EQ(d[3][4], 2.5);
  a.FreeDoubleMatrix(d);
  EXPECT_TRUE(d.empty());

  Grid3D g = a.Matrix3D(1, 2, 1, 3, 4);
  EXPECT_EQ(g.layers(), 4);
  for (int r = 0; r <= 2; ++r)
    for (int c = 0; c <= 3; ++c)
      for (int l = 0; l <= 4; ++l) EXPECT_EQ(g(r, c)[l], 0.0f);
  g(2, 3)[4] = 7;
  EXPECT_EQ(g(2, 3)[4], 7.0f);
  EXPECT_EQ(g(2, 3) - g(2, 2), 5);
}

TEST(MemoryHandling, ImpossibleSizesAreTheMemoryErrorWithCodeOne) {
  struct Case {
    const char* name;
    int rows, cols;
    bool isDouble;
    const char* message;
    bool allocates;
  };
  const Case cases[] = {
      // Rows longer than 2147480000 bytes are refused before anything is allocated.
      {"float row too long", 1, 536870000, false, "too long matrix rows\n", false},
      {"double row too long", 1, 268435000, true, "too long grid rows\n", false},
      // 2^31 rows of 2^20 floats is 8 PiB: computed in 64 bits, it does not wrap to a small size.
      {"8 PiB in total", 2147483646, 1048575, false, "memory allocation error 2 in matrix()\n", true},
      {"negative size", -5, 10, false, "memory allocation error 1 in matrix()\n", false},
  };
  for (const Case& c : cases) {
    if (c.allocates && !kAllocationFailuresReported) continue;
    Allocator a;
    const int code = ErrorCodeOf([&] {
      if (c.isDouble)
        a.DoubleMatrix(1, c.rows, 1, c.cols);
      else
        a.matrix(1, c.rows, 1, c.cols);
    });
    EXPECT_EQ(code, 1) << c.name;
    EXPECT_EQ(a.out.str(), c.message) << c.name;
  }
  // 2^31 x 2^31 cells of 1001 layers wrap around 64 bits; refused before allocating.
  Allocator a;
  EXPECT_EQ(ErrorCodeOf([&] { a.Matrix3D(1, 2147483646, 1, 2147483646, 1000); }), 1);
  EXPECT_EQ(a.out.str(), "memory allocation error 2 in matrix()\n");
}

TEST(MemoryHandling, MemoryErrorNamesTheModule) {
  Allocator a;
  EXPECT_EQ(ErrorCodeOf([&] { a.MemoryError(1); }), 1);
  EXPECT_EQ(a.out.str(), "Speicherbelegungsfehler in test_module (1\n");
  Allocator b;
  if (kAllocationFailuresReported) {
    EXPECT_EQ(ErrorCodeOf([&] { b.AllocBuffer(static_cast<std::size_t>(1) << 62, 7); }), 7);
    EXPECT_EQ(b.out.str(), "Speicherbelegungsfehler in test_module (7\n");
  }
  EXPECT_EQ(b.AllocBuffer(16, 1), std::vector<char>(16, 0));
}

TEST(MemoryHandling, CeilLog2) {
  const std::pair<double, double> cases[] = {{-3, 0}, {0, 0}, {1, 0},      {1.5, 1},    {2, 1},     {3, 2},
                                             {4, 2},  {5, 3}, {32768, 15}, {32769, 16}, {44068, 16}};
  for (auto [x, h] : cases) EXPECT_EQ(memory_handling::CeilLog2(x), h) << x;
}

}  // namespace
