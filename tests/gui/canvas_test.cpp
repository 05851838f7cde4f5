// The painted window over Qt: exact pixels, text measures, and the user's
// events reaching the program.

#include <functional>
#include <string>
#include <vector>

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWidget>
#include <gtest/gtest.h>

#include "forms/canvas.h"
#include "ui/qt/controls.h"
#include "ui/qt/qt_canvas.h"
#include "ui/qt/qt_toolkit.h"

namespace tarvex::testing {
namespace {

using forms::Point;

struct Recorder : forms::CanvasEvents {
  std::function<void(forms::Painter&, int, int)> paint;
  std::vector<Point> clicks;
  std::vector<std::string> keys;
  int ticks = 0;
  int closed = 0;

  void Paint(forms::Painter& p, int w, int h) override {
    if (paint) paint(p, w, h);
  }
  void MouseDown(Point at) override { clicks.push_back(at); }
  void Key(std::string_view key) override { keys.emplace_back(key); }
  void Tick() override { ++ticks; }
  void Closed() override { ++closed; }
};

void Spin(int ms) {
  QElapsedTimer t;
  t.start();
  while (t.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

template <class Done>
bool SpinUntil(Done done, int ms = 2000) {
  QElapsedTimer t;
  t.start();
  while (!done()) {
    if (t.elapsed() > ms) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  }
  return true;
}

class CanvasTest : public ::testing::Test {
 protected:
  QWidget* Widget() { return qtui::WidgetOf(canvas.get()); }
  QImage Grab() { return Widget()->grab().toImage(); }

  Recorder events;
  std::unique_ptr<forms::Canvas> canvas = qtui::CreateCanvas(nullptr, events, u"Trend", 60, 40);
};

TEST_F(CanvasTest, StartsHiddenAtItsClientSize) {
  ASSERT_NE(Widget(), nullptr);
  EXPECT_FALSE(canvas->isVisible());
  EXPECT_TRUE(Widget()->isWindow());
  EXPECT_EQ(Widget()->size(), QSize(60, 40));
  EXPECT_EQ(Widget()->windowTitle(), QStringLiteral("Trend"));
}

TEST_F(CanvasTest, OwnedButASeparateWindow) {
  struct : forms::EventSink {
    void Handle(std::string_view) override {}
  } sink;
  forms::FormDesign design;
  design.name = "Owner";
  design.clientWidth = 100;
  design.clientHeight = 50;
  design.font = {u"Arial", 12, false};
  qtui::QtToolkit toolkit;
  auto form = toolkit.Realise(design, sink, nullptr);
  auto owned = qtui::CreateCanvas(&form->window(), events, u"Owned", 30, 20);
  QWidget* w = qtui::WidgetOf(owned.get());
  EXPECT_EQ(w->parentWidget(), qtui::WidgetOf(*form));
  EXPECT_TRUE(w->isWindow());
  EXPECT_FALSE(w->isModal());
}

// Lines and polylines are one pixel wide, both ends included, no blending.
TEST_F(CanvasTest, PaintsExactPixels) {
  events.paint = [](forms::Painter& p, int w, int h) {
    p.FillRect({0, 0, w, h}, clWhite);
    p.FillRect({5, 5, 4, 3}, clRed);
    p.Line({20, 2}, {30, 2}, clAccentOrange);
    p.Line({25, 10}, {25, 20}, clAccentOrange);
    p.Line({40, 5}, {45, 10}, clAccentOrange);
    p.Line({50, 30}, {50, 30}, clAccentOrange);
    p.Polyline({{2, 30}, {10, 30}, {10, 36}}, clLime);
  };
  const QImage image = Grab();
  ASSERT_EQ(image.size(), QSize(60, 40));
  const struct {
    const char* what;
    Point at;
    TColor color;
  } cases[] = {
      {"rect top-left", {5, 5}, clRed},          {"rect bottom-right", {8, 7}, clRed},
      {"right of rect", {9, 7}, clWhite},        {"below rect", {8, 8}, clWhite},
      {"above rect", {5, 4}, clWhite},           {"horizontal start", {20, 2}, clAccentOrange},
      {"horizontal end", {30, 2}, clAccentOrange}, {"before horizontal", {19, 2}, clWhite},
      {"after horizontal", {31, 2}, clWhite},    {"under horizontal", {25, 3}, clWhite},
      {"vertical start", {25, 10}, clAccentOrange}, {"vertical end", {25, 20}, clAccentOrange},
      {"after vertical", {25, 21}, clWhite},     {"beside vertical", {26, 15}, clWhite},
      {"diagonal middle", {42, 7}, clAccentOrange}, {"diagonal end", {45, 10}, clAccentOrange},
      {"after diagonal", {46, 11}, clWhite},     {"beside diagonal", {43, 7}, clWhite},
      {"point line", {50, 30}, clAccentOrange},  {"beside point", {51, 30}, clWhite},
      {"polyline start", {2, 30}, clLime},       {"polyline corner", {10, 30}, clLime},
      {"polyline end", {10, 36}, clLime},        {"after polyline", {10, 37}, clWhite},
      {"inside polyline bend", {9, 31}, clWhite}, {"past polyline corner", {11, 30}, clWhite},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(QColor(image.pixel(c.at.x, c.at.y)).name().toStdString(), ColorFromTColor(c.color).name().toStdString())
        << c.what;
  }
}

TEST_F(CanvasTest, TextMeasuresAndPlacement) {
  struct {
    int one = 0, five = 0, regular = 0, bold = 0, height = 0, big = 0;
  } m;
  const Point at{10, 8};
  events.paint = [&](forms::Painter& p, int w, int h) {
    p.FillRect({0, 0, w, h}, clWhite);
    p.SetFont({u"Arial", 12, false});
    m.one = p.TextWidth(u"8");
    m.five = p.TextWidth(u"88888");
    m.height = p.TextHeight();
    m.regular = p.TextWidth(u"mmmmm");
    p.DrawText(at, u"88888", clBlack);
    p.SetFont({u"Arial", 12, true});
    m.bold = p.TextWidth(u"mmmmm");
    p.SetFont({u"Arial", 24, false});
    m.big = p.TextHeight();
  };
  const QImage image = Grab();
  EXPECT_GT(m.one, 0);
  EXPECT_GT(m.five, 4 * m.one);
  EXPECT_GT(m.bold, m.regular);
  EXPECT_GE(m.height, 12);
  EXPECT_GT(m.big, m.height);
  // The ink lies in the box the measures give, with its top-left at the point.
  int inkInside = 0, inkOutside = 0;
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) {
      if (qGray(image.pixel(x, y)) > 200) continue;
      const bool inside = x >= at.x - 1 && x <= at.x + m.five && y >= at.y && y < at.y + m.height;
      (inside ? inkInside : inkOutside) += 1;
    }
  }
  EXPECT_GT(inkInside, 20);
  EXPECT_EQ(inkOutside, 0);
}

TEST_F(CanvasTest, LeftPressAndKeysReachTheEvents) {
  for (const auto button : {Qt::RightButton, Qt::LeftButton}) {
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(7, 9), QPointF(7, 9), button, button, Qt::NoModifier);
    QApplication::sendEvent(Widget(), &press);
  }
  EXPECT_EQ(events.clicks, (std::vector<Point>{{7, 9}}));

  const struct {
    int key;
    const char16_t* text;
    const char* reported;  // nullptr: nothing
  } keys[] = {
      {Qt::Key_Escape, u"\x1b", "Esc"}, {Qt::Key_F11, u"", "F11"},     {Qt::Key_Space, u" ", "Space"},
      {Qt::Key_Left, u"", "Left"},      {Qt::Key_Right, u"", "Right"}, {Qt::Key_A, u"a", "a"},
      {Qt::Key_Plus, u"+", "+"},        {Qt::Key_unknown, u"\u010D", "\xC4\x8D"},
      {Qt::Key_Shift, u"", nullptr},    {Qt::Key_Return, u"\r", nullptr},
  };
  for (const auto& k : keys) {
    events.keys.clear();
    QKeyEvent e(QEvent::KeyPress, k.key, Qt::NoModifier, QString::fromUtf16(k.text));
    QApplication::sendEvent(Widget(), &e);
    EXPECT_EQ(events.keys, k.reported ? std::vector<std::string>{k.reported} : std::vector<std::string>{})
        << k.key;
  }
}

TEST_F(CanvasTest, TicksOnlyWhileShown) {
  canvas->setTickInterval(5);
  Spin(40);
  EXPECT_EQ(events.ticks, 0) << "hidden";
  canvas->show();
  ASSERT_TRUE(SpinUntil([&] { return events.ticks >= 2; }));
  canvas->hide();
  int ticks = events.ticks;
  Spin(40);
  EXPECT_EQ(events.ticks, ticks) << "hidden again";
  canvas->show();
  ASSERT_TRUE(SpinUntil([&] { return events.ticks > ticks; }));
  canvas->setTickInterval(0);
  ticks = events.ticks;
  Spin(40);
  EXPECT_EQ(events.ticks, ticks) << "stopped";
}

TEST_F(CanvasTest, ClosingHidesAndReports) {
  canvas->show();
  ASSERT_TRUE(canvas->isVisible());
  Widget()->close();
  EXPECT_FALSE(canvas->isVisible());
  EXPECT_EQ(events.closed, 1);
  canvas->show();  // shown again, not destroyed
  EXPECT_TRUE(canvas->isVisible());
}

TEST_F(CanvasTest, FullScreenOnAndOff) {
  canvas->setFullScreen(true);  // hidden: taken at the showing
  EXPECT_TRUE(canvas->isFullScreen());
  EXPECT_FALSE(canvas->isVisible());
  canvas->show();
  EXPECT_TRUE(canvas->isFullScreen());
  canvas->setFullScreen(false);
  EXPECT_FALSE(canvas->isFullScreen());
  EXPECT_TRUE(canvas->isVisible());
  canvas->setFullScreen(true);
  EXPECT_TRUE(canvas->isFullScreen());
}

}  // namespace
}  // namespace tarvex::testing
