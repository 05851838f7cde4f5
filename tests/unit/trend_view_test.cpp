/*
 * Builds TrendHistory contents from positions and marks and checks the TrendPicture produced by
 * TrendView::Compute. Each column's bar must span the minimum and maximum of the readings that
 * ColumnOf places there, and spikes must stand out. Marks must land on their events' columns with
 * their colours, and the line must break after a lost link or a reading without a value. The
 * statistics rows are checked as text under both separator settings.
 */
#include "trend/trend_view.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <random>
#include <utility>
#include <vector>

namespace tarvex {
namespace {

const FormatSettings kPointDecimal{u",", u"."};
const FormatSettings kCommaDecimal{u".", u","};

// Column of a time in a view, worked out apart from the engine.
int ColumnOf(std::int64_t t, std::int64_t end, std::int64_t span, int width) {
  // Maps the window (end - span, end] linearly onto columns 0..width - 1, rounding halves up. With
  // end 60,000, span 10,000 and width 1000, t = 55,521 gives floor(5,521 * 999 / 10,000 + 0.5) =
  // 552.
  return static_cast<int>(std::floor(static_cast<double>(t - (end - span)) * (width - 1) / span + 0.5));
}

TEST(TrendView, EveryColumnShowsTheExtremesOfItsReadings) {
  // An hour at 50 FPS of noise around 1000 mm, one reading jumping up and one
  // down inside every span's view.
  constexpr std::int64_t kEnd = 3'600'000;
  TrendHistory h;
  std::mt19937 rng(7);
  std::uniform_int_distribution<int> noise(-3, 3);
  std::map<std::int64_t, std::int32_t> spikes = {{kEnd - 4'020, 1'000}, {kEnd - 7'500, -1'000},
                                                 {kEnd - 55'000, 5'000}, {kEnd - 599'000, -5'000},
                                                 {kEnd - 3'599'980, 9'000}};
  std::vector<std::pair<std::int64_t, std::int64_t>> readings;
  for (std::int64_t t = 0; t <= kEnd; t += 20) {
    const auto it = spikes.find(t);
    // Positions are in 0.1 µm units, so 10,000,000 is 1,000 mm and the noise is ±0.3 µm; the
    // stored reading is 100 times this, in nm.
    const std::int32_t pos = 10'000'000 + noise(rng) + (it != spikes.end() ? it->second : 0);
    h.AddPosition(t, pos, 0, 1);
    readings.emplace_back(t, std::int64_t{pos} * 100);
  }
  for (const TrendSpan span : {TrendSpan::Seconds10, TrendSpan::Minute1, TrendSpan::Minutes10, TrendSpan::Hour1}) {
    for (const int width : {1000, 333}) {
      SCOPED_TRACE(::testing::Message() << SpanMs(span) << " ms at " << width << " px");
      TrendView view;
      view.SetSpan(span);
      TrendPicture pic;
      view.Compute(h, kEnd, width, 300, kPointDecimal, pic);
      std::map<int, std::pair<std::int64_t, std::int64_t>> expected;  // column -> min, max
      for (const auto& [t, v] : readings) {
        // A reading exactly at the span's start lies outside the view.
        if (t <= kEnd - SpanMs(span)) continue;
        auto [it, added] = expected.try_emplace(ColumnOf(t, kEnd, SpanMs(span), width), v, v);
        it->second.first = std::min(it->second.first, v);
        it->second.second = std::max(it->second.second, v);
      }
      ASSERT_EQ(pic.columns.size(), expected.size());
      for (const TrendColumn& col : pic.columns) {
        const auto& [lo, hi] = expected.at(col.x);
        EXPECT_EQ(col.yTop, ValueToY(hi, pic.valueAxis, 300)) << col.x;
        EXPECT_EQ(col.yBottom, ValueToY(lo, pic.valueAxis, 300)) << col.x;
        // Every column except the leftmost joins its neighbour, since these readings have no gaps
        // or marks.
        EXPECT_TRUE(col.joined || col.x == pic.columns.front().x) << col.x;
      }
      // Each spike in view stands out of the noise in its own column.
      for (const auto& [t, d] : spikes) {
        if (t <= kEnd - SpanMs(span)) continue;
        const int x = ColumnOf(t, kEnd, SpanMs(span), width);
        const auto col = std::find_if(pic.columns.begin(), pic.columns.end(), [&](auto& c) { return c.x == x; });
        ASSERT_NE(col, pic.columns.end()) << t;
        const int spikeY = ValueToY((10'000'000 + d) * std::int64_t{100}, pic.valueAxis, 300);
        EXPECT_EQ(d > 0 ? col->yTop : col->yBottom, spikeY) << t;
        // The spike must also sit at least two rows away from the baseline row at 1,000 mm.
        EXPECT_GE(std::abs(spikeY - ValueToY(1'000'000'000, pic.valueAxis, 300)), 2) << t;
      }
    }
  }
}

TEST(TrendView, MarksSitAtTheTimesOfTheirEvents) {
  struct Event {
    std::int64_t t;
    TrendMarkKind kind;
  };
  // In time order; the first at the view's start, out of it.
  const Event events[] = {{50'000, TrendMarkKind::CommError}, {50'010, TrendMarkKind::CommError},
                          {51'230, TrendMarkKind::CommError}, {53'000, TrendMarkKind::LinkLost},
                          {57'777, TrendMarkKind::CommError}, {58'020, TrendMarkKind::LinkLost},
                          {60'000, TrendMarkKind::LinkLost}};
  TrendHistory h;
  std::size_t next = 0;
  for (std::int64_t t = 40'000; t <= 60'000; t += 20) {
    // Marks are added before the reading at the same time step; readings are stamped 1 ms later.
    for (; next < std::size(events) && events[next].t <= t; ++next) h.AddMark(events[next].t, events[next].kind);
    // No readings while the link is lost; one without a value, counted but not drawn.
    if (t < 53'000 || t > 55'500) h.AddPosition(t + 1, 5'000, 0, t == 59'000 ? 0 : 10);
  }
  TrendView view;
  view.SetSpan(TrendSpan::Seconds10);
  TrendPicture pic;
  view.Compute(h, 60'000, 1000, 200, kPointDecimal, pic);
  std::vector<std::pair<int, TrendMarkKind>> got, want;
  for (const TrendMarkPx& m : pic.marks) {
    got.emplace_back(m.x, m.kind);
    EXPECT_EQ(m.color, m.kind == TrendMarkKind::CommError ? clAccentOrange : clRed);
  }
  for (const Event& e : events) {
    // The event at exactly 50,000 is the view's start, so it is excluded, like readings at that
    // time.
    if (e.t > 50'000) want.emplace_back(ColumnOf(e.t, 60'000, 10'000, 1000), e.kind);
  }
  EXPECT_EQ(got, want);
  // Comm errors at 50,010, 51,230 and 57,777, and link losses at 53,000, 58,020 and 60,000, fall
  // inside the view; the reading at 59,001 is counted but has no value.
  EXPECT_EQ(pic.stats.commErrors, 2u + 1u);
  EXPECT_EQ(pic.stats.linkLosts, 3u);
  EXPECT_EQ(pic.stats.readings, pic.stats.valued + 1);
  // The line goes on across comm errors but not across a lost link or a
  // reading without a value.
  for (const TrendColumn& col : pic.columns) {
    // The breaks fall on the first reading after the lost link (55,521), the reading after the
    // 58,020 loss (58,021) and the reading after the one without a value (59,021).
    const bool broken = col.x == ColumnOf(55'521, 60'000, 10'000, 1000) ||
                        col.x == ColumnOf(58'021, 60'000, 10'000, 1000) ||
                        col.x == ColumnOf(59'021, 60'000, 10'000, 1000);
    EXPECT_EQ(col.joined, col.x != pic.columns.front().x && !broken) << col.x;
  }
}

TEST(TrendView, StatisticsTexts) {
  struct Case {
    std::vector<std::pair<std::int64_t, std::int32_t>> readings;  // time, position at 0.1 um
    std::int64_t now;
    std::vector<Text> values;  // with ',' thousands and '.' decimal
  };
  // Rows are matched by position. In the first case, the mean 1,000.00010 mm lies halfway between
  // readings 0.2 µm apart, and 0.141 µm is their sample deviation, 0.2 / √2. An empty history
  // shows dashes except in its count rows.
  const Case cases[] = {
      {{{1'000, 10'000'000}, {1'020, 10'000'002}},
       1'500,
       {u"2", u"1,000.0000 mm", u"1,000.0002 mm", u"0.0002 mm", u"1,000.00010 mm", u"0.141 \u00B5m",
        u"0.010 mm/s", u"50.0", u"20 ms", u"20 ms", u"0", u"0"}},
      {{{1'000, -30}, {1'019, -10}, {1'040, -20}, {4'000, 0}},
       5'000,
       {u"4", u"-0.0030 mm", u"0.0000 mm", u"0.0030 mm", u"-0.00150 mm", u"1.291 \u00B5m", u"\u2014", u"1.0",
        u"21 ms", u"\u2265 2,000 ms", u"0", u"0"}},
      {{{1'000, 0}, {1'500, 10}, {2'000, 30}},
       2'500,
       {u"3", u"0.0000 mm", u"0.0030 mm", u"0.0030 mm", u"0.00133 mm", u"1.528 \u00B5m", u"0.004 mm/s", u"2.0",
        u"500 ms", u"500 ms", u"0", u"0"}},
      {{}, 5'000, {u"0", u"\u2014", u"\u2014", u"\u2014", u"\u2014", u"\u2014", u"\u2014", u"\u2014", u"\u2014", u"\u2014",
            u"0", u"0"}},
  };
  for (const Case& c : cases) {
    TrendHistory h;
    for (const auto& [t, p] : c.readings) h.AddPosition(t, p, 0, 1);
    TrendView view;
    // One view is computed twice, once with each separator setting, and the point-decimal
    // expectations are swapped in place for the comma run.
    for (const bool comma : {false, true}) {
      TrendPicture pic;
      view.Compute(h, c.now, 400, 200, comma ? kCommaDecimal : kPointDecimal, pic);
      ASSERT_EQ(pic.rows.size(), c.values.size());
      for (std::size_t i = 0; i < c.values.size(); ++i) {
        Text want = c.values[i];
        if (comma) {
          for (char16_t& ch : want) ch = ch == u',' ? u'.' : ch == u'.' ? u',' : ch;
        }
        EXPECT_EQ(pic.rows[i].value, want) << i;
      }
    }
  }
}

}  // namespace
}  // namespace tarvex
