// The painted window over Qt: exact pixels, text measures, and the user's
// events reaching the program.

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWidget>
#include <gtest/gtest.h>

#include "ui/qt/controls.h"
#include "ui/qt/qt_canvas.h"
#include "ui/qt/qt_toolkit.h"
#include "unit/canvas_script.h"

namespace tarvex::testing {
namespace {

// Qt events are processed in slices of up to 5 ms until done() holds or ms milliseconds have
// passed. The result is done() checked once more, so a condition met on the last slice still
// counts.
bool SpinEvents(int ms, const std::function<bool()>& done) {
  QElapsedTimer t;
  t.start();
  while (!done() && t.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  return done();
}

class QtCanvasTest : public ::testing::Test {
 protected:
  QWidget* Widget() { return qtui::WidgetOf(canvas.get()); }

  // events is declared before canvas, so it is built before the canvas that reports to it and
  // destroyed after it.
  CanvasRecorder events;
  // The canvas has no owner and a 60 × 40 client size. Every paint, click, key and close reaches
  // events.
  std::unique_ptr<forms::Canvas> canvas = qtui::CreateCanvas(nullptr, events, u"Trend", 60, 40);
};

TEST_F(QtCanvasTest, PaintsExactPixelsAtItsClientSize) {
  events.paint = PaintShapes;
  // grab() paints the widget through events.paint, which must therefore be set first.
  const QImage image = Widget()->grab().toImage();
  ASSERT_EQ(image.size(), QSize(60, 40));
  for (const PixelCase& c : kShapePixels) {
    // Colour names compare as #rrggbb, so alpha plays no part.
    EXPECT_EQ(QColor(image.pixel(c.at.x, c.at.y)).name().toStdString(), ColorFromTColor(c.color).name().toStdString())
        << c.what;
  }
}

TEST_F(QtCanvasTest, TextMeasuresAndPlacement) {
  TextMeasures m;
  events.paint = [&](forms::Painter& p, int w, int h) { PaintText(p, w, h, m); };
  const QImage image = Widget()->grab().toImage();
  // A pixel counts as ink when its grey level is below 200.
  ExpectText(m, image.width(), image.height(), [&](int x, int y) { return qGray(image.pixel(x, y)) < 200; });
}

TEST_F(QtCanvasTest, LeftPressAndKeysReachTheEvents) {
  // A right press is sent before the left one, and only the left press may be recorded as a click.
  for (const auto button : {Qt::RightButton, Qt::LeftButton}) {
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(7, 9), QPointF(7, 9), button, button, Qt::NoModifier);
    QApplication::sendEvent(Widget(), &press);
  }
  EXPECT_EQ(events.clicks, (std::vector<forms::Point>{{7, 9}}));

  const struct {
    int key;
    const char16_t* text;
    std::vector<std::string> reported;
  } keys[] = {
      {Qt::Key_Escape, u"\x1b", {"Esc"}}, {Qt::Key_F11, u"", {"F11"}},     {Qt::Key_Space, u" ", {"Space"}},
      {Qt::Key_Left, u"", {"Left"}},      {Qt::Key_Right, u"", {"Right"}}, {Qt::Key_Plus, u"+", {"+"}},
      {Qt::Key_unknown, u"\u010D", {"\xC4\x8D"}}, {Qt::Key_Shift, u"", {}}, {Qt::Key_Return, u"\r", {}},
  };
  for (const auto& k : keys) {
    events.keys.clear();
    QKeyEvent e(QEvent::KeyPress, k.key, Qt::NoModifier, QString::fromUtf16(k.text));
    QApplication::sendEvent(Widget(), &e);
    EXPECT_EQ(events.keys, k.reported) << k.key;
  }
}

TEST_F(QtCanvasTest, TicksOnlyWhileShown) { ExpectTicksOnlyWhileShown(*canvas, events, SpinEvents); }

TEST_F(QtCanvasTest, ClosingHidesAndReports) {
  canvas->show();
  // Closing the widget only hides it and reports the close once. That is why show() works again
  // afterwards.
  Widget()->close();
  EXPECT_FALSE(canvas->isVisible());
  EXPECT_EQ(events.closed, 1);
  canvas->show();  // hidden, not destroyed
  EXPECT_TRUE(canvas->isVisible());
}

TEST_F(QtCanvasTest, FullScreenTakenAtShowingAndLeft) {
  // Asking for full screen while hidden does not show the window. It takes effect at show().
  canvas->setFullScreen(true);
  EXPECT_FALSE(canvas->isVisible());
  canvas->show();
  EXPECT_TRUE(canvas->isFullScreen());
  canvas->setFullScreen(false);
  EXPECT_FALSE(canvas->isFullScreen());
  EXPECT_TRUE(canvas->isVisible());
}

TEST_F(QtCanvasTest, OwnedYetASeparateWindow) {
  IgnoredHandlers sink;
  const forms::FormDesign design = OwnerDesign();
  qtui::QtToolkit toolkit;
  auto form = toolkit.Realise(design, sink, nullptr);
  auto owned = qtui::CreateCanvas(&form->window(), events, u"Owned", 30, 20);
  QWidget* w = qtui::WidgetOf(owned.get());
  EXPECT_EQ(w->parentWidget(), qtui::WidgetOf(*form));
  // The form is the parent widget, yet the canvas is still a top-level window and not modal.
  EXPECT_TRUE(w->isWindow());
  EXPECT_FALSE(w->isModal());
}

}  // namespace
}  // namespace tarvex::testing
