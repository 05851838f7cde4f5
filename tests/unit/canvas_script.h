#pragma once
// What the toolkits' canvas tests paint and expect: the same scene through
// Qt and GDI must give the same pixels, and the same events must arrive.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "forms/canvas.h"
#include "forms/services.h"

namespace tarvex::testing {

struct CanvasRecorder : forms::CanvasEvents {
  std::function<void(forms::Painter&, int, int)> paint;
  std::vector<forms::Point> clicks;
  std::vector<std::string> keys;
  int ticks = 0;
  int closed = 0;

  void Paint(forms::Painter& p, int w, int h) override {
    if (paint) paint(p, w, h);
  }
  void MouseDown(forms::Point at) override { clicks.push_back(at); }
  void Key(std::string_view key) override { keys.emplace_back(key); }
  void Tick() override { ++ticks; }
  void Closed() override { ++closed; }
};

inline void PaintShapes(forms::Painter& p, int w, int h) {
  p.FillRect({0, 0, w, h}, clWhite);
  p.FillRect({5, 5, 4, 3}, clRed);
  p.Line({20, 2}, {30, 2}, clAccentOrange);
  p.Line({25, 10}, {25, 20}, clAccentOrange);
  p.Line({40, 5}, {45, 10}, clAccentOrange);
  p.Line({50, 30}, {50, 30}, clAccentOrange);
  p.Polyline({{2, 30}, {10, 30}, {10, 36}}, clLime);
}

// One-pixel lines with both ends, nothing blended into their neighbours.
struct PixelCase {
  const char* what;
  forms::Point at;
  TColor color;
};
inline const PixelCase kShapePixels[] = {
    {"rect top-left", {5, 5}, clRed},           {"rect bottom-right", {8, 7}, clRed},
    {"right of rect", {9, 7}, clWhite},         {"below rect", {8, 8}, clWhite},
    {"horizontal start", {20, 2}, clAccentOrange}, {"horizontal end", {30, 2}, clAccentOrange},
    {"before horizontal", {19, 2}, clWhite},    {"after horizontal", {31, 2}, clWhite},
    {"under horizontal", {25, 3}, clWhite},     {"vertical end", {25, 20}, clAccentOrange},
    {"after vertical", {25, 21}, clWhite},      {"beside vertical", {26, 15}, clWhite},
    {"diagonal middle", {42, 7}, clAccentOrange}, {"diagonal end", {45, 10}, clAccentOrange},
    {"after diagonal", {46, 11}, clWhite},      {"beside diagonal", {43, 7}, clWhite},
    {"point line", {50, 30}, clAccentOrange},   {"beside point", {51, 30}, clWhite},
    {"polyline start", {2, 30}, clLime},        {"polyline corner", {10, 30}, clLime},
    {"polyline end", {10, 36}, clLime},         {"after polyline", {10, 37}, clWhite},
    {"inside the bend", {9, 31}, clWhite},      {"past the corner", {11, 30}, clWhite},
};

struct TextMeasures {
  int one = 0, five = 0, regular = 0, bold = 0, height = 0, big = 0;
};
inline constexpr forms::Point kTextAt{10, 8};

inline void PaintText(forms::Painter& p, int w, int h, TextMeasures& m) {
  p.FillRect({0, 0, w, h}, clWhite);
  p.SetFont({u"Arial", 12, false});
  m.one = p.TextWidth(u"8");
  m.five = p.TextWidth(u"88888");
  m.height = p.TextHeight();
  p.DrawText(kTextAt, u"88888", clBlack);
  // Bold is wider at a size where hinting cannot round the difference away.
  p.SetFont({u"Arial", 24, false});
  m.big = p.TextHeight();
  m.regular = p.TextWidth(u"mmmmm");
  p.SetFont({u"Arial", 24, true});
  m.bold = p.TextWidth(u"mmmmm");
}

// The measures grow as they should, and the ink lies in the box they give
// with its top-left at the point drawn to.
inline void ExpectText(const TextMeasures& m, int w, int h, const std::function<bool(int, int)>& inked) {
  EXPECT_GT(m.one, 0);
  EXPECT_GT(m.five, 4 * m.one);
  EXPECT_GT(m.bold, m.regular);
  EXPECT_GE(m.height, 12);
  EXPECT_GT(m.big, m.height);
  int inside = 0, outside = 0;
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      if (!inked(x, y)) continue;
      const bool in = x >= kTextAt.x - 1 && x <= kTextAt.x + m.five && y >= kTextAt.y && y < kTextAt.y + m.height;
      ++(in ? inside : outside);
    }
  }
  EXPECT_GT(inside, 20);
  EXPECT_EQ(outside, 0);
}

// A plain window to own a canvas.
struct IgnoredHandlers : forms::EventSink {
  void Handle(std::string_view) override {}
};
inline forms::FormDesign OwnerDesign() {
  forms::FormDesign design;
  design.name = "Owner";
  design.font = {u"Arial", 12, false};
  return design;
}

// Runs the toolkit's event loop for up to `ms`, until `done` holds; says
// whether it does.
using Spin = std::function<bool(int ms, const std::function<bool()>& done)>;

inline void ExpectTicksOnlyWhileShown(forms::Canvas& canvas, const CanvasRecorder& events, const Spin& spin) {
  auto tickedSince = [&](int ticks) { return [&events, ticks] { return events.ticks > ticks; }; };
  canvas.setTickInterval(10);
  EXPECT_FALSE(spin(60, tickedSince(0))) << "never shown";
  canvas.show();
  ASSERT_TRUE(spin(2000, tickedSince(1)));
  canvas.hide();
  EXPECT_FALSE(spin(60, tickedSince(events.ticks))) << "hidden";
  canvas.show();
  ASSERT_TRUE(spin(2000, tickedSince(events.ticks)));
  canvas.setTickInterval(0);
  EXPECT_FALSE(spin(60, tickedSince(events.ticks))) << "stopped";
}

}  // namespace tarvex::testing
