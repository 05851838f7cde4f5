// The trend window and the large readout over a canvas that records what
// they paint: what they keep, when they redraw, and that the statistics
// agree with a recording of the same readings.

#include <cmath>
#include <fstream>
#include <sstream>

#include "forms/large_readout.h"
#include "forms/recording.h"
#include "forms/trend_window.h"
#include "tests/gui/fakes.h"
#include "ui/qt/qt_canvas.h"

namespace tarvex::testing {
namespace {

class TrendTest : public WindowsTest {
 protected:
  ScriptedDesktop desktop;
  void SetUp() override {
    WindowsTest::SetUp();
    services->desktop = &desktop;
    OpenPort(3);
    main->state.resolucija_prebrana = 10;  // 1 um per count
    main->state.decimalk = 3;
  }
  FakeCanvas& Canvas(std::size_t i) { return *desktop.canvases.at(i); }
};

TEST_F(TrendTest, KeepsReadingsFromItsFirstOpeningAndMarksFaults) {
  Poll(PositionReply(100, 0));  // before: nobody keeps it
  main->TrendClick();
  ASSERT_NE(main->trendWindow(), nullptr);
  EXPECT_TRUE(Canvas(0).visible);
  EXPECT_EQ(Canvas(0).caption, u"Trend");
  EXPECT_EQ(Canvas(0).tickInterval, TrendWindow::kRedrawIntervalMs);
  const int updates = Canvas(0).updates;
  Poll(PositionReply(200, 0));
  Poll(PositionReply(300, 0x0200));       // data unavailable: counted, not drawn
  Poll(PositionReply(400, 0, 0xEA, 0));   // comm error
  main->TimerPosiljajTimer();             // link lost
  EXPECT_EQ(Canvas(0).updates, updates) << "readings alone never redraw";

  const TrendHistory& h = main->trendWindow()->history();
  ASSERT_EQ(h.End() - h.Begin(), 4u);
  EXPECT_EQ(h.ValueAt(h.Begin()), std::optional<std::int64_t>(200 * 1000));
  EXPECT_EQ(h.ValueAt(h.Begin() + 1), std::nullopt);
  const TrendSummary all = h.Summarize(h.Begin(), h.End());
  EXPECT_EQ(all.readings, 2u);
  EXPECT_EQ(all.commErrors, 1u);
  EXPECT_EQ(all.linkLosts, 1u);

  // Closing stops the drawing, not the keeping.
  Canvas(0).events.Key("Esc");
  EXPECT_FALSE(Canvas(0).visible);
  Canvas(0).events.Tick();
  EXPECT_EQ(Canvas(0).updates, updates);
  OpenPort(3);
  Poll(PositionReply(500, 0));
  EXPECT_EQ(h.End() - h.Begin(), 5u);
  main->TrendClick();
  EXPECT_EQ(desktop.canvases.size(), 1u) << "the same window again";
}

TEST_F(TrendTest, ButtonsAndKeysChooseTheSpanAndPause) {
  main->TrendClick();
  TrendWindow& t = *main->trendWindow();
  struct Case {
    const char* what;
    std::function<void()> act;
    TrendSpan span;
    bool paused;
    const char16_t* pauseLabel;
  };
  const auto click = [&](int i) {
    const forms::Rect b = TrendWindow::ButtonRect(i);
    t.MouseDown({b.left + 2, b.top + 2});
  };
  const Case cases[] = {
      {"10 s button", [&] { click(0); }, TrendSpan::Seconds10, false, u"Pause"},
      {"1 h button", [&] { click(3); }, TrendSpan::Hour1, false, u"Pause"},
      {"Pause button", [&] { click(4); }, TrendSpan::Hour1, true, u"Resume"},
      {"key 2", [&] { t.Key("2"); }, TrendSpan::Minute1, true, u"Resume"},
      {"Space resumes", [&] { t.Key("Space"); }, TrendSpan::Minute1, false, u"Pause"},
      {"a click beside the buttons", [&] { t.MouseDown({2, 2}); }, TrendSpan::Minute1, false, u"Pause"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    c.act();
    EXPECT_EQ(t.view().Span(), c.span);
    EXPECT_EQ(t.view().Paused(), c.paused);
    bool labelled = false;
    for (const auto& call : Canvas(0).Paint().calls) labelled |= call.what == "text" && call.text == c.pauseLabel;
    EXPECT_TRUE(labelled);
  }
  // A paused view with nothing new is not redrawn; a running one moves.
  t.Key("Space");
  Canvas(0).Paint();
  const int before = Canvas(0).updates;
  t.Tick();
  EXPECT_EQ(Canvas(0).updates, before);
  t.Key("Space");
  t.Tick();
  EXPECT_GT(Canvas(0).updates, before + 1);
}

// The same polls recorded and shown: the window's numbers are the file's.
TEST_F(TrendTest, StatisticsEqualThoseOfARecordingOfTheSameReadings) {
  QTemporaryDir dir;
  const std::string path = dir.filePath("same.csv").toStdString();
  desktop.save = SaveChoice{path, 0};
  main->RecordingClick();
  main->TrendClick();
  std::uint32_t noise = 12345;
  for (int i = 0; i < 400; ++i) {
    noise = noise * 1103515245u + 12345u;
    Poll(PositionReply(1000000 + static_cast<std::int32_t>(noise >> 28) - 8, 0));
  }
  main->RecordingClick();

  long double sum = 0, sumSq = 0, lo = 1e30L, hi = -1e30L;
  int n = 0;
  std::ifstream in(path);
  for (std::string line; std::getline(in, line);) {
    std::vector<std::string> f;
    std::stringstream ss(line);
    for (std::string x; std::getline(ss, x, ',');) f.push_back(x);
    if (f.size() < 6 || f[2] != "reading") continue;
    const long double mm = std::stold(f[5]);
    sum += mm, sumSq += mm * mm, lo = std::min(lo, mm), hi = std::max(hi, mm), ++n;
  }
  ASSERT_EQ(n, 400);
  const TrendHistory& h = main->trendWindow()->history();
  const TrendStatistics s = ComputeStatistics(h, h.TimeAt(h.Begin()) - 1, h.TimeAt(h.End() - 1));
  EXPECT_EQ(s.valued, 400u);
  EXPECT_EQ(static_cast<long double>(s.minNm) / 1e6L, lo);
  EXPECT_EQ(static_cast<long double>(s.maxNm) / 1e6L, hi);
  const long double mean = sum / n;
  EXPECT_NEAR(static_cast<double>(s.meanNm / 1e6L), static_cast<double>(mean), 1e-9);
  const long double sd = std::sqrt((sumSq - n * mean * mean) / (n - 1));
  EXPECT_NEAR(static_cast<double>(s.stdDevNm / 1e6L), static_cast<double>(sd), 1e-9);
}

TEST_F(TrendTest, LargeReadoutShowsTheReadoutFramedInTheLedColour) {
  main->state.Nicla = 0;
  Poll(PositionReply(123456, 0x0100));  // degraded: the amber LED
  main->LargeReadoutClick();
  ASSERT_NE(main->largeReadout(), nullptr);
  FakeCanvas& c = Canvas(0);
  EXPECT_EQ(c.caption, u"Readout");
  const RecordingPainter p = c.Paint();
  ASSERT_FALSE(p.calls.empty());
  EXPECT_EQ(p.calls[0].what, "fill");
  EXPECT_EQ(p.calls[0].color, main->shStatusLed->brushColor());
  const auto& text = p.calls.back();
  ASSERT_EQ(text.what, "text");
  EXPECT_EQ(text.text, Readout());
  EXPECT_LE(text.rect.width, c.width);
  EXPECT_GT(text.font.pixelHeight, 60) << "the digits fill the window";

  // Repainted when what it shows changes, not on every tick.
  const int before = c.updates;
  c.events.Tick();
  EXPECT_EQ(c.updates, before);
  Poll(PositionReply(123457, 0x0100));
  c.events.Tick();
  EXPECT_EQ(c.updates, before + 1);

  struct Step {
    const char* key;
    bool fullScreen;
    bool visible;
  };
  for (const Step s : {Step{"F11", true, true}, Step{"Esc", false, true}, Step{"F11", true, true},
                       Step{"F11", false, true}, Step{"Esc", false, false}}) {
    c.events.Key(s.key);
    EXPECT_EQ(c.fullScreen, s.fullScreen) << s.key;
    EXPECT_EQ(c.visible, s.visible) << s.key;
  }
}

// Poll times the test sets, 20 ms apart.
class StepClock final : public ReadingClock {
 public:
  std::int64_t now = 1'000'000;
  std::int64_t WallMs() override { return now; }
  std::int64_t MonotonicMs() override { return now; }
};

struct QtCanvasDesktop : ScriptedDesktop {
  std::unique_ptr<forms::Canvas> CreateCanvas(forms::Window* owner, forms::CanvasEvents& events, const Text& caption,
                                              int width, int height) override {
    return qtui::CreateCanvas(owner, events, caption, width, height);
  }
};

// Painted by the real canvas: the line's pixels, and a one-reading spike's
// column, are where the picture put them.
TEST_F(TrendTest, PaintedPixelsFollowThePicture) {
  QtCanvasDesktop qtDesktop;
  StepClock steps;
  services->desktop = &qtDesktop;
  services->readingClock = &steps;
  main->TrendClick();
  TrendWindow& t = *main->trendWindow();
  t.Key("1");  // 10 s
  for (int i = 0; i < 300; ++i) {
    steps.now += 20;
    Poll(PositionReply(i == 150 ? 9000 : 1000 + i % 7, 0));
  }
  const QImage image = qtui::WidgetOf(&t.canvas())->grab().toImage();
  const forms::Rect plot = TrendWindow::PlotRect(image.width(), image.height());
  const TrendPicture& picture = t.picture();
  ASSERT_GT(picture.columns.size(), 50u);
  const QColor line(0x10, 0x30, 0xA0);
  const auto at = [&](int x, int y) { return image.pixelColor(plot.left + x, plot.top + y); };
  const TrendColumn* spike = &picture.columns.front();
  for (const TrendColumn& c : picture.columns) {
    EXPECT_EQ(at(c.x, c.yTop), line) << c.x;
    EXPECT_EQ(at(c.x, c.yBottom), line) << c.x;
    if (c.yTop < spike->yTop) spike = &c;
  }
  ASSERT_LT(spike->yTop, picture.columns.front().yTop - 50) << "the spike stands out";
  EXPECT_NE(at(spike->x, spike->yTop - 1), line);
  for (int y = spike->yTop; y <= spike->yBottom; ++y) EXPECT_EQ(at(spike->x, y), line) << y;
}

TEST(LargeReadoutFit, PixelHeightFitsBothWaysAndNeverVanishes) {
  struct Case {
    int refW, refH, fitW, fitH, expected;
  };
  for (const Case c : {Case{500, 120, 1000, 1000, 200}, Case{500, 120, 1000, 120, 100}, Case{0, 120, 10, 10, 1},
                       Case{500, 120, 1, 1, 1}}) {
    EXPECT_EQ(LargeReadout::FittingPixelHeight(c.refW, c.refH, 100, c.fitW, c.fitH), c.expected);
  }
}

}  // namespace
}  // namespace tarvex::testing
