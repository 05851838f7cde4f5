/*
 * Tests the formatting of nanometre values and the axis builders MakeValueAxis and MakeTimeTicks.
 * Labels are checked by reading them back with ParseNm and by swapping separators, so that each
 * expectation covers both FormatSettings. Value axes must use 1-2-5 steps, have bounds on step
 * multiples that cover the data, put the first tick on the bottom row, keep ticks at least
 * kTrendMinTickSpacingPx apart, and give each label the exact value of the row ValueToY assigns to
 * it. Time ticks run from the span's start at column 0 to "0" at the right edge.
 */
#include "trend/trend_axis.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "trend/trend_format.h"

namespace tarvex {
namespace {

// The thousands separator comes first and the decimal separator second, as the expectations in the
// formatting test show.
const FormatSettings kPointDecimal{u",", u"."};
const FormatSettings kCommaDecimal{u".", u","};

Text Swapped(Text t) {
  // Turns a point-decimal expectation into its comma-decimal form, for example "1,234.5678"
  // becomes "1.234,5678".
  for (char16_t& c : t) c = c == u',' ? u'.' : c == u'.' ? u',' : c;
  return t;
}

// A label read back in nanometres, for either separator set.
std::int64_t ParseNm(const Text& label, const FormatSettings& fs, int unitExp) {
  // Collects all digits into v and ignores separators. After the decimal separator it counts the
  // digits that follow, then appends zeros up to unitExp places. Example: "0.100" in micrometres
  // reads 100 nm. A minus sign is honoured only as the first character.
  std::int64_t v = 0;
  int decimals = -1;
  for (std::size_t i = 0; i < label.size(); ++i) {
    if (label[i] >= u'0' && label[i] <= u'9') {
      v = v * 10 + (label[i] - u'0');
      if (decimals >= 0) ++decimals;
    }
    if (label.compare(i, 1, fs.decimalSeparator) == 0) decimals = 0;
  }
  for (int d = std::max(decimals, 0); d < unitExp; ++d) v *= 10;
  return label[0] == u'-' ? -v : v;
}

TEST(TrendFormat, NanometresExactlyWithEitherSeparators) {
  struct Case {
    std::int64_t nm;
    int unitExp, decimals;
    const char16_t* expected;  // ',' thousands, '.' decimal
  };
  // Rounding is half away from zero: 2,500 nm at three millimetre decimals is 0.0025, which gives
  // 0.003. A value that rounds to zero, such as -400 nm, carries no sign.
  const Case cases[] = {
      {12'345'600, kMillimetreExp, 4, u"12.3456"},
      {1'234'567'800, kMillimetreExp, 4, u"1,234.5678"},
      {-5'000'000, kMillimetreExp, 3, u"-5.000"},
      {2'500, kMillimetreExp, 3, u"0.003"},   // half away from zero
      {-2'500, kMillimetreExp, 3, u"-0.003"},
      {-400, kMillimetreExp, 3, u"0.000"},    // never "-0"
      {0, kMillimetreExp, 0, u"0"},
      {54'760'833'000'000, kMillimetreExp, 3, u"54,760,833.000"},
      {100, kMicrometreExp, 3, u"0.100"},
      {1'000'000'200, kMicrometreExp, 1, u"1,000,000.2"},
      {-1'499, kMicrometreExp, 0, u"-1"},
      {7, kMicrometreExp, 4, u"0.0070"},  // finer than a nanometre: zeros
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FormatNanometres(c.nm, c.unitExp, c.decimals, kPointDecimal), Text(c.expected)) << c.nm;
    EXPECT_EQ(FormatNanometres(c.nm, c.unitExp, c.decimals, kCommaDecimal), Swapped(c.expected)) << c.nm;
  }
  // The most negative int64 must format without overflowing when it is negated.
  EXPECT_EQ(FormatScaled(std::numeric_limits<std::int64_t>::min(), 0, kPointDecimal),
            Text(u"-9,223,372,036,854,775,808"));
}

TEST(TrendAxis, ValueTicksAreRoundCoverTheRangeAndNeverCrowd) {
  struct Case {
    std::int64_t min, max;
    int height;
  };
  const Case cases[] = {
      {0, 0, 400},                          // flat line
      {999'999'900, 1'000'000'100, 400},    // 1000 mm +- 0.1 um: micrometres
      {-5'000'000, 12'345'600, 300},
      {0, 54'760'833'000'000, 1000},        // the largest readout
      {-54'760'833'000'000, 54'760'833'000'000, 77},
      {-3'000, 7'000, 60},                  // crosses zero, room for one interval only
      {-3'000, 7'000, 90},                  // two intervals, only their ends labelled
      {-1, 1, 30},                          // too low for two labels
      {123, 456, 2},
      {9'999, 10'001, 101},
  };
  for (const Case& c : cases) {
    for (const FormatSettings& fs : {kPointDecimal, kCommaDecimal}) {
      SCOPED_TRACE(::testing::Message() << c.min << ".." << c.max << " h" << c.height);
      const TrendValueAxis axis = MakeValueAxis(c.min, c.max, c.height, fs);
      // Micrometre labels are used exactly when the range is below 10,000 nm.
      EXPECT_EQ(axis.micrometres, c.max - c.min < 10'000);
      // Removing the trailing zeros leaves the step's leading digit, which must be 1, 2 or 5.
      std::int64_t mant = axis.step;
      while (mant % 10 == 0) mant /= 10;
      EXPECT_TRUE(mant == 1 || mant == 2 || mant == 5) << axis.step;
      EXPECT_LE(axis.lo, c.min);
      EXPECT_GE(axis.hi, c.max);
      EXPECT_EQ(axis.lo % axis.step, 0);
      EXPECT_EQ(axis.hi % axis.step, 0);
      ASSERT_FALSE(axis.ticks.empty());
      // The first tick always sits on the bottom row, even on the very low heights among the
      // cases.
      EXPECT_EQ(axis.ticks.front().pos, c.height - 1);
      const int unitExp = axis.micrometres ? kMicrometreExp : kMillimetreExp;
      for (std::size_t i = 0; i < axis.ticks.size(); ++i) {
        const TrendTick& t = axis.ticks[i];
        if (i > 0) {
          EXPECT_GE(axis.ticks[i - 1].pos - t.pos, kTrendMinTickSpacingPx);
        }
        EXPECT_GE(t.pos, 0);
        // The label is the tick's value, exactly, at the row of that value.
        const std::int64_t nm = ParseNm(t.label, fs, unitExp);
        EXPECT_EQ((nm - axis.lo) % axis.step, 0) << std::string(t.label.begin(), t.label.end());
        EXPECT_EQ(t.pos, ValueToY(nm, axis, c.height));
      }
      // Only when there is room for two spacings must the last tick reach the top row.
      if (c.height - 1 >= 2 * kTrendMinTickSpacingPx) {
        EXPECT_EQ(axis.ticks.back().pos, 0);
      }
    }
  }
}

TEST(TrendAxis, ValueTickExamples) {
  struct Case {
    std::int64_t min, max;
    int height;
    std::vector<Text> labels;
  };
  // 0..1,000 nm is under 10 µm, so its labels are micrometres in 0.2 steps. 0..5 mm rounds its top
  // up to 6 in steps of 2. A 0.25 mm range at 1,000 mm gets 0.05 mm steps.
  const Case cases[] = {
      {0, 1'000, 401, {u"0.0", u"0.2", u"0.4", u"0.6", u"0.8", u"1.0"}},
      {0, 5'000'000, 201, {u"0", u"2", u"4", u"6"}},
      {1'000'000'000, 1'000'250'000, 301, {u"1,000.00", u"1,000.05", u"1,000.10", u"1,000.15", u"1,000.20", u"1,000.25"}},
  };
  for (const Case& c : cases) {
    const TrendValueAxis axis = MakeValueAxis(c.min, c.max, c.height, kPointDecimal);
    std::vector<Text> labels;
    for (const TrendTick& t : axis.ticks) labels.push_back(t.label);
    EXPECT_EQ(labels, c.labels) << c.max;
  }
}

TEST(TrendAxis, TimeTicksAreRoundCoverTheSpanAndNeverCrowd) {
  struct Case {
    std::int64_t span;
    int width;
    const char16_t* first;  // leftmost label; the rightmost reads 0
    std::size_t count;
  };
  // A 10 s span at 40 px has room for only the "0 s" label; 60 px still fits both ends of an hour.
  const Case cases[] = {
      {10'000, 1000, u"-10 s", 11},   {60'000, 1000, u"-60 s", 13},   {600'000, 1000, u"-10 min", 11},
      {3'600'000, 1000, u"-60 min", 13}, {3'600'000, 300, u"-60 min", 5}, {10'000, 120, u"-10 s", 3},
      {3'600'000, 60, u"-60 min", 2}, {10'000, 40, u"0 s", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.span << " ms at " << c.width << " px");
    const std::vector<TrendTick> ticks = MakeTimeTicks(c.span, c.width, kPointDecimal);
    ASSERT_EQ(ticks.size(), c.count);
    EXPECT_EQ(ticks.front().label, Text(c.first));
    // The label reading 0 sits at the rightmost column, and with more than one tick the oldest
    // sits at column 0.
    EXPECT_EQ(ticks.back().pos, c.width - 1);
    EXPECT_EQ(ticks.back().label.front(), u'0');
    if (c.count > 1) {
      EXPECT_EQ(ticks.front().pos, 0);
    }
    for (std::size_t i = 1; i < ticks.size(); ++i) EXPECT_GE(ticks[i].pos - ticks[i - 1].pos, kTrendMinTickSpacingPx);
  }
}

}  // namespace
}  // namespace tarvex
