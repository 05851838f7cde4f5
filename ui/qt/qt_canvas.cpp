/*
 * Gives the program its painted windows as QWidgets: CreateCanvas makes a CanvasWidget and wraps
 * it in a QtCanvas, which the rest of the program drives. The widget passes paint events, left
 * clicks, named keys, closing and timer ticks on to the caller's CanvasEvents. Each paint event
 * wraps the widget's QPainter in a QtPainter for the length of the Paint call. The tick timer runs
 * only while an interval above zero is set and the widget is visible, and syncTimer restores that
 * rule after each interval change, show and hide.
 */
#include "ui/qt/qt_canvas.h"

#include <string>
#include <vector>

#include <QApplication>
#include <QCloseEvent>
#include <QFontInfo>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include "ui/qt/controls.h"
#include "ui/qt/pictures.h"
#include "ui/qt/qt_toolkit.h"

namespace tarvex::qtui {

namespace {

// Text is UTF-16, so it converts without a change of encoding.
QString Q(const Text& t) { return QString::fromStdU16String(t); }

// One-pixel pens without antialiasing: the trend's pixels are exact. The
// square cap keeps a line's last pixel.
class QtPainter final : public forms::Painter {
 public:
  // Starts from a default FontDesign so that text drawn before any SetFont call has a font; an
  // empty face and a height of zero or less take the application font's.
  explicit QtPainter(QPainter& p) : p_(p) {
    p_.setRenderHint(QPainter::Antialiasing, false);
    p_.setRenderHint(QPainter::TextAntialiasing, true);
    SetFont({});
  }

  void FillRect(const forms::Rect& r, TColor color) override {
    p_.fillRect(r.left, r.top, r.width, r.height, ColorFromTColor(color));
  }

  void Line(forms::Point a, forms::Point b, TColor color) override {
    Pen(color);
    // A line whose two ends are the same pixel is drawn as a point, so that the pixel still
    // appears.
    if (a == b) {
      p_.drawPoint(a.x, a.y);
    } else {
      p_.drawLine(a.x, a.y, b.x, b.y);
    }
  }

  void Polyline(const std::vector<forms::Point>& points, TColor color) override {
    if (points.empty()) return;
    Pen(color);
    // A single point is drawn as a point, as in Line, rather than as a one-point polyline.
    if (points.size() == 1) {
      p_.drawPoint(points.front().x, points.front().y);
      return;
    }
    std::vector<QPoint> q;
    q.reserve(points.size());
    for (const forms::Point& p : points) q.emplace_back(p.x, p.y);
    p_.drawPolyline(q.data(), static_cast<int>(q.size()));
  }

  void SetFont(const forms::FontDesign& f) override {
    const QFont base = QApplication::font();
    const QString family = f.face.empty() ? base.family()
                                          : QString::fromUtf16(f.face.data(), static_cast<qsizetype>(f.face.size()));
    // The fallback height comes from QFontInfo, so it is in pixels even when the application font
    // was given in points.
    const int pixels = f.pixelHeight > 0 ? f.pixelHeight : QFontInfo(base).pixelSize();
    p_.setFont(MakeFont(family, pixels, f.bold));
  }

  int TextWidth(const Text& text) override { return p_.fontMetrics().horizontalAdvance(Q(text)); }

  int TextHeight() override {
    const QFontMetrics m = p_.fontMetrics();
    // Ascent plus descent, without leading: the band DrawText fills below topLeft.
    return m.ascent() + m.descent();
  }

  void DrawText(forms::Point topLeft, const Text& text, TColor color) override {
    p_.setPen(ColorFromTColor(color));
    // drawText places text on a baseline, so adding the ascent makes topLeft the top of the text;
    // with ascent 14 and topLeft.y 10 the baseline is at 24.
    p_.drawText(topLeft.x, topLeft.y + p_.fontMetrics().ascent(), Q(text));
  }

 private:
  void Pen(TColor color) {
    QPen pen(ColorFromTColor(color), 1);
    pen.setCapStyle(Qt::SquareCap);
    p_.setPen(pen);
  }

  QPainter& p_;
};

// The keys the canvas names; any other key reports the character it types.
std::string KeyName(const QKeyEvent& e) {
  switch (e.key()) {
    case Qt::Key_Escape: return "Esc";
    case Qt::Key_F11: return "F11";
    case Qt::Key_Space: return "Space";
    case Qt::Key_Left: return "Left";
    case Qt::Key_Right: return "Right";
    default: break;
  }
  const QString text = e.text();
  // Any other key with no text, or with a control character, gives an empty name, and
  // keyPressEvent passes that key on to QWidget.
  if (text.isEmpty() || !text.front().isPrint()) return {};
  return text.toStdString();
}

class CanvasWidget final : public QWidget {
 public:
  // Qt::Window makes it a top-level window of its own even when it has an owner; StrongFocus lets
  // it take keys after a click or Tab.
  CanvasWidget(QWidget* owner, forms::CanvasEvents& events) : QWidget(owner, Qt::Window), events_(events) {
    setFocusPolicy(Qt::StrongFocus);
    setWindowIcon(ApplicationIcon());
    // Closing it only hides it; it never ends the program.
    setAttribute(Qt::WA_QuitOnClose, false);
    // The timer's ticks go straight to events_.Tick; syncTimer alone decides when it runs.
    timer_.setTimerType(Qt::PreciseTimer);
    QObject::connect(&timer_, &QTimer::timeout, this, [this] { events_.Tick(); });
  }

  void setTickInterval(int ms) {
    // A negative interval counts as zero, which stops the timer.
    interval_ = ms > 0 ? ms : 0;
    syncTimer();
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    QtPainter painter(p);
    events_.Paint(painter, width(), height());
  }

  void mousePressEvent(QMouseEvent* e) override {
    // Only the left button reaches events_; the other buttons get QWidget's own handling.
    if (e->button() != Qt::LeftButton) return QWidget::mousePressEvent(e);
    const QPoint at = e->position().toPoint();
    events_.MouseDown({at.x(), at.y()});
  }

  void keyPressEvent(QKeyEvent* e) override {
    const std::string key = KeyName(*e);
    if (key.empty()) return QWidget::keyPressEvent(e);
    events_.Key(key);
  }

  void closeEvent(QCloseEvent* e) override {
    // Ignoring the close keeps the widget alive. It is hidden instead, and then events_ hears of
    // it through Closed.
    e->ignore();
    hide();
    events_.Closed();
  }

  void showEvent(QShowEvent*) override { syncTimer(); }
  void hideEvent(QHideEvent*) override { syncTimer(); }

 private:
  void syncTimer() {
    // The timer restarts only when it is stopped or its interval has changed, so showing an
    // already ticking window does not shift its ticks.
    if (interval_ == 0 || !isVisible()) {
      timer_.stop();
    } else if (!timer_.isActive() || timer_.interval() != interval_) {
      timer_.start(interval_);
    }
  }

  forms::CanvasEvents& events_;
  QTimer timer_;
  int interval_ = 0;
};

class QtCanvas final : public forms::Canvas {
 public:
  explicit QtCanvas(CanvasWidget* w) : w_(w) {}
  // w_ is null when the owner has already deleted the widget, and deleting null does nothing.
  ~QtCanvas() override { delete w_.data(); }
  QtCanvas(const QtCanvas&) = delete;
  QtCanvas& operator=(const QtCanvas&) = delete;

  void setCaption(const Text& caption) override {
    if (w_) w_->setWindowTitle(Q(caption));
  }
  void show() override {
    if (!w_) return;
    w_->show();
    // raise and activateWindow bring a window that is already shown to the front, with focus.
    w_->raise();
    w_->activateWindow();
  }
  void hide() override {
    if (w_) w_->hide();
  }
  bool isVisible() const override { return w_ && w_->isVisible(); }
  void update() override {
    if (w_) w_->update();
  }
  void setFullScreen(bool on) override {
    if (!w_ || on == w_->isFullScreen()) return;
    // on differs from the current state here, so toggling the full-screen flag gives the requested
    // state without showing the window.
    if (!w_->isVisible()) {
      // Applies at the next showing.
      w_->setWindowState(w_->windowState() ^ Qt::WindowFullScreen);
    } else if (on) {
      w_->showFullScreen();
    } else {
      w_->showNormal();
    }
  }
  bool isFullScreen() const override { return w_ && w_->isFullScreen(); }
  void setTickInterval(int ms) override {
    if (w_) w_->setTickInterval(ms);
  }

  QWidget* widget() const { return w_.data(); }

 private:
  // The owner's widget may delete it first.
  QPointer<CanvasWidget> w_;
};

}  // namespace

std::unique_ptr<forms::Canvas> CreateCanvas(forms::Window* owner, forms::CanvasEvents& events, const Text& caption,
                                            int width, int height) {
  // With no owner the widget has no parent, and the QtCanvas alone deletes it.
  auto* w = new CanvasWidget(owner != nullptr ? WidgetOf(owner) : nullptr, events);
  w->setWindowTitle(Q(caption));
  w->resize(width, height);
  return std::make_unique<QtCanvas>(w);
}

QWidget* WidgetOf(forms::Canvas* canvas) {
  // A canvas of another kind casts to null and gives nullptr.
  auto* c = dynamic_cast<QtCanvas*>(canvas);
  return c != nullptr ? c->widget() : nullptr;
}

}  // namespace tarvex::qtui
