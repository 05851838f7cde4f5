/*
 * Implements the Qt helpers and controls: 0x00BBGGRR colours turned into QColor, font substitutes,
 * palette-based text and background colours, and hints kept as dynamic properties. Panel paints
 * its own face, bevel and caption. For a font above 64 pixels, GlyphText composes the caption and
 * reports which pixels changed, so a new caption repaints only those. The restyled_ flag is set by
 * the constructor, setColor and changeEvent and consumed by layoutCaption, which alone hands
 * GlyphText a new font and colour. RadioGroup keeps its own selected index and emits clicked only
 * when the user moves it.
 */
#include "ui/qt/controls.h"


#include <QAccessible>
#include <QAccessibleWidget>
#include <QApplication>
#include <QComboBox>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPalette>
#include <QPointer>
#include <QProxyStyle>
#include <QRadioButton>
#include <QStyleOption>
#include <QStyleOptionComboBox>

namespace tarvex {

QColor ColorFromTColor(TColor color) {
  // clBtnFace is not a literal colour, so it must be caught before its bits are read as RGB.
  if (color == clBtnFace) return QApplication::palette().color(QPalette::Button);
  const auto c = static_cast<std::uint32_t>(color);
  // The low byte is red: 0x000000FF gives QColor(255, 0, 0) and 0x00FF0000 gives QColor(0, 0,
  // 255).
  return QColor(static_cast<int>(c & 0xFF), static_cast<int>((c >> 8) & 0xFF), static_cast<int>((c >> 16) & 0xFF));
}

QFont MakeFont(const QString& family, int pixelSize, bool bold) {
  QFont font(family);
  font.setPixelSize(pixelSize);
  font.setBold(bold);
  return font;
}

void InstallFontSubstitutes() {
  const QString liberation = QStringLiteral("Liberation Sans");
  // All three names map to the one family; QFont::insertSubstitution appends to that family's
  // substitute list.
  for (const char* family : {"Arial", "Tahoma", "MS Sans Serif"}) {
    QFont::insertSubstitution(QString::fromLatin1(family), liberation);
  }
}

void SetTextColor(QWidget* widget, TColor color) {
  QPalette p = widget->palette();
  // Both roles are set because QLabel-like widgets draw with WindowText while text-entry widgets
  // use Text.
  p.setColor(QPalette::WindowText, ColorFromTColor(color));
  p.setColor(QPalette::Text, ColorFromTColor(color));
  widget->setPalette(p);
}

void SetBackgroundColor(QWidget* widget, TColor color) {
  QPalette p = widget->palette();
  p.setColor(QPalette::Window, ColorFromTColor(color));
  widget->setPalette(p);
  // Without auto-fill the Window role is never painted behind the widget, so the colour would not
  // show.
  widget->setAutoFillBackground(true);
}

void SetHint(QWidget* widget, const QString& hint, bool shown) {
  // The hint is stored even when hidden so HintOf still returns it; only the tool tip depends on
  // `shown`.
  widget->setProperty("hint", hint);
  widget->setProperty("hintShown", shown);
  widget->setToolTip(shown ? hint : QString());
}

QString HintOf(const QWidget* widget) { return widget->property("hint").toString(); }

bool HintShown(const QWidget* widget) { return widget->property("hintShown").toBool(); }

// ---------------------------------------------------------------------------

namespace {

// The caption is what a panel shows: its value, and its name until it is
// given one.
class PanelAccessible final : public QAccessibleWidget {
 public:
  explicit PanelAccessible(Panel* panel) : QAccessibleWidget(panel, QAccessible::StaticText) {}

  QString text(QAccessible::Text t) const override {
    const auto* panel = static_cast<const Panel*>(widget());
    if (t == QAccessible::Value) return panel->caption();
    // An explicitly set accessible name wins over the caption; Value always reports the caption.
    if (t == QAccessible::Name && panel->accessibleName().isEmpty()) return panel->caption();
    return QAccessibleWidget::text(t);
  }
};

QAccessibleInterface* PanelAccessibleFactory(const QString& className, QObject* object) {
  if (className == QLatin1String(Panel::staticMetaObject.className()) && object->isWidgetType()) {
    return new PanelAccessible(static_cast<Panel*>(object));
  }
  // Returning nullptr leaves every other object to the remaining factories.
  return nullptr;
}

}  // namespace

Panel::Panel(QWidget* parent) : QWidget(parent) {
  // A function-local static runs the comma expression once, so the factory is installed by the
  // first Panel built and never again.
  [[maybe_unused]] static const bool factoryInstalled = (QAccessible::installFactory(PanelAccessibleFactory), true);
  // The panel paints every pixel itself, whatever the style would draw.
  setAttribute(Qt::WA_OpaquePaintEvent);
  setFocusPolicy(Qt::NoFocus);
  // restyled_ starts true, so the first layoutCaption also hands this colour to GlyphText when the
  // font is large.
  textColor_ = captionColor();
}

Panel::~Panel() = default;

QColor Panel::captionColor() const {
  // The button face follows the palette, and so does its caption; on a colour
  // of the panel's own the caption is the classic window text under any theme.
  return color_ == clBtnFace ? palette().color(QPalette::WindowText) : ColorFromTColor(clBlack);
}

void Panel::setColor(TColor color) {
  if (color_ == color) return;
  color_ = color;
  // Only a change of caption colour needs new glyph pictures, because they are filled with that
  // colour; a new face colour alone just needs a repaint.
  if (const QColor text = captionColor(); text != textColor_) {
    textColor_ = text;
    restyled_ = true;
    layoutCaption();
  }
  // The whole widget is repainted because the background fill covers every pixel.
  update();
}

void Panel::setCaption(const QString& caption) {
  if (caption_ == caption) return;
  caption_ = caption;
  // Passes only GlyphText's dirty rectangle when glyphs are composed; without glyphs it is the
  // whole rect().
  update(layoutCaption());
}

void Panel::setBevel(Bevel bevel) {
  bevel_ = bevel;
  // The bevel changes textRect by one pixel, so the glyph positions must be recomputed.
  layoutCaption();
  update();
}

// For a 100x30 lowered panel this gives a 98x28 rectangle at (1,1), inside the bevel lines.
QRect Panel::textRect() const { return bevel_ == Bevel::Lowered ? rect().adjusted(1, 1, -1, -1) : rect(); }

// Above this pixel size Qt draws glyphs from their outlines on every paint.
constexpr int kLargestCachedGlyph = 64;

// The font and colour are handed over only when they change: comparing them
// on every caption costs more than laying the changed glyphs out.
QRect Panel::layoutCaption() {
  if (restyled_) {
    restyled_ = false;
    // QFont::pixelSize returns -1 for a font sized in points, so such a font also drops the glyphs
    // and takes the drawText path.
    if (font().pixelSize() <= kLargestCachedGlyph) {
      glyphs_.reset();
    } else {
      if (!glyphs_) glyphs_ = std::make_unique<GlyphText>();
      glyphs_->setStyle(font(), textColor_);
    }
  }
  // setText returns an empty rect when text and rectangle are unchanged, and the full rectangle
  // whenever composition starts or stops.
  return glyphs_ ? glyphs_->setText(caption_, textRect()) : rect();
}

void Panel::changeEvent(QEvent* event) {
  if (event->type() == QEvent::FontChange || event->type() == QEvent::PaletteChange) {
    // A palette change can alter the button-face caption colour, and a font change can cross the
    // 64-pixel limit, so both restyle.
    textColor_ = captionColor();
    restyled_ = true;
    layoutCaption();
    update();
  }
  QWidget::changeEvent(event);
}

void Panel::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // A new size moves textRect, which makes GlyphText place its glyphs again.
  layoutCaption();
}

void Panel::paintEvent(QPaintEvent* event) {
  QPainter p(this);
  const QRect r = rect();
  // WA_OpaquePaintEvent means Qt clears nothing, so the face is filled over the whole widget on
  // every paint.
  p.fillRect(r, ColorFromTColor(color_));
  if (bevel_ == Bevel::Lowered) {
    // One-pixel lowered edge: shadow on top and left, highlight on bottom and right.
    const QPalette& pal = palette();
    p.setPen(pal.color(QPalette::Dark));
    p.drawLine(r.topLeft(), r.topRight());
    p.drawLine(r.topLeft(), r.bottomLeft());
    p.setPen(pal.color(QPalette::Light));
    p.drawLine(r.bottomLeft(), r.bottomRight());
    p.drawLine(r.topRight(), r.bottomRight());
  }
  if (caption_.isEmpty()) return;
  // When GlyphText could not compose the caption (it does not fit, or holds characters that need
  // full shaping), drawText below paints it instead.
  if (glyphs_ && glyphs_->composed()) {
    glyphs_->draw(p, event->rect());
    return;
  }
  p.setFont(font());
  p.setPen(textColor_);
  p.drawText(textRect(), Qt::AlignCenter | Qt::TextSingleLine, caption_);
}

void Panel::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) pressed_ = true;
  QWidget::mousePressEvent(event);
}

void Panel::mouseReleaseEvent(QMouseEvent* event) {
  // A press that ends outside the widget, or with another button, is no click; pressed_ is cleared
  // before the base handler and the signal goes out after it.
  const bool click = pressed_ && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint());
  pressed_ = false;
  QWidget::mouseReleaseEvent(event);
  if (click) emit clicked();
}

// ---------------------------------------------------------------------------

Shape::Shape(ShapeKind kind, QWidget* parent) : QWidget(parent), kind_(kind) {
  setFocusPolicy(Qt::NoFocus);
}

void Shape::setBrushColor(TColor color) {
  if (brush_ == color) return;
  brush_ = color;
  update();
}

void Shape::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(Qt::black, 1));
  p.setBrush(ColorFromTColor(brush_));
  // Half a pixel in, so the one-pixel pen lies inside the control.
  const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
  if (kind_ == ShapeKind::Circle) {
    const qreal d = std::min(r.width(), r.height());
    p.drawEllipse(QRectF(r.left() + (r.width() - d) / 2, r.top() + (r.height() - d) / 2, d, d));
  } else {
    // For a 40x24 control r is 39x23, so the corner radius is 23/8 = 2.875 pixels.
    const qreal radius = std::min(r.width(), r.height()) / 8;
    p.drawRoundedRect(r, radius, radius);
  }
}

// ---------------------------------------------------------------------------

GroupBox::GroupBox(const QString& caption, QWidget* parent) : QGroupBox(caption, parent) {
  setFocusPolicy(Qt::NoFocus);
}

void GroupBox::paintEvent(QPaintEvent*) {
  QPainter p(this);
  const QFontMetrics fm(font());
  // The frame's top line runs through the middle of the caption's text height.
  const int lineY = fm.height() / 2;
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(palette().color(QPalette::Mid));
  p.drawRoundedRect(QRectF(0.5, lineY + 0.5, width() - 1.0, height() - lineY - 1.0), 3, 3);
  const QString caption = title();
  if (caption.isEmpty()) return;
  const QRect captionRect(8, 0, fm.horizontalAdvance(caption) + 4, fm.height());
  // Filling the caption box with the window colour erases the frame line behind the text; the box
  // is 2 pixels wider than the text on each side and starts 8 pixels in.
  p.fillRect(captionRect, palette().color(QPalette::Window));
  p.setPen(palette().color(QPalette::WindowText));
  p.drawText(captionRect, Qt::AlignCenter | Qt::TextSingleLine, caption);
}

// ---------------------------------------------------------------------------

namespace {

// Fusion gives a drop-down list a 19-pixel arrow and wide margins, which cuts
// "F - 1000000" in an 80-pixel list; a 16-pixel arrow leaves room for it.
class CompactComboStyle : public QProxyStyle {
 public:
  CompactComboStyle() : QProxyStyle(QApplication::style()->name()) {}

  QRect subControlRect(ComplexControl control, const QStyleOptionComplex* option, SubControl sub,
                       const QWidget* widget) const override {
    if (control == CC_ComboBox) {
      const QRect r = option->rect;
      // Arrow and edit field share the width: for an 80-pixel list at x 0 the arrow covers 64..79
      // and the field 2..62, leaving one pixel between them.
      if (sub == SC_ComboBoxArrow) return QRect(r.right() - 15, r.top(), 16, r.height());
      if (sub == SC_ComboBoxEditField) return QRect(r.left() + 2, r.top() + 2, r.width() - 2 - 16 - 1, r.height() - 4);
    }
    return QProxyStyle::subControlRect(control, option, sub, widget);
  }
};

QStyle* DropDownListStyle() {
  // Other styles are used as they are; nullptr tells MakeDropDownList to keep the application
  // style.
  if (QApplication::style()->name().compare(QLatin1String("fusion"), Qt::CaseInsensitive) != 0) return nullptr;
  static QPointer<QStyle> style;
  // The QPointer turns null if the style object is destroyed, and a new one is then made;
  // otherwise every list shares one instance.
  if (style.isNull()) {
    style = new CompactComboStyle;
    style->setParent(qApp);  // lives as long as the application
  }
  return style.data();
}

}  // namespace

QComboBox* MakeDropDownList(QWidget* parent, int left, int top, int width, int height, const QStringList& items,
                            int selected) {
  auto* combo = new QComboBox(parent);
  combo->setEditable(false);
  combo->setMaxVisibleItems(10);
  if (QStyle* style = DropDownListStyle()) combo->setStyle(style);
  combo->setGeometry(left, top, width, height);
  combo->addItems(items);
  combo->setCurrentIndex(selected);
  return combo;
}

// ---------------------------------------------------------------------------

bool ShowsSimplePlainText(const QLabel& label) {
  const bool plain = label.textFormat() == Qt::PlainText ||
                     (label.textFormat() == Qt::AutoText && !Qt::mightBeRichText(label.text()));
  // LinksAccessibleByMouse is QLabel's default interaction, so any other value means selectable or
  // editable text.
  return plain && label.pixmap().isNull() && label.movie() == nullptr && !label.wordWrap() &&
         label.frameWidth() == 0 && label.margin() == 0 && label.indent() <= 0 && label.buddy() == nullptr &&
         label.textInteractionFlags() == Qt::LinksAccessibleByMouse;
}

void TextLabel::paintEvent(QPaintEvent* event) {
  if (!ShowsSimplePlainText(*this)) {
    QLabel::paintEvent(event);
    return;
  }
  const QString& content = text();
  if (content.isEmpty()) return;
  QPainter painter(this);
  QStyleOption option;
  option.initFrom(this);
  const bool leftToRight = !content.isRightToLeft();
  // visualAlignment mirrors Left and Right for right-to-left text, and the force flag keeps the
  // direction chosen from the content.
  const int flags = int(QStyle::visualAlignment(leftToRight ? Qt::LeftToRight : Qt::RightToLeft, alignment())) |
                    Qt::TextExpandTabs | (leftToRight ? Qt::TextForceLeftToRight : Qt::TextForceRightToLeft);
  // The palette comes from the style option so disabled and inactive states pick the right colour
  // group.
  style()->drawItemText(&painter, contentsRect(), flags, option.palette, isEnabled(), content, foregroundRole());
}

// ---------------------------------------------------------------------------

void ClickableLabel::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) pressed_ = true;
  QLabel::mousePressEvent(event);
}

void ClickableLabel::mouseReleaseEvent(QMouseEvent* event) {
  const bool click = pressed_ && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint());
  pressed_ = false;
  QLabel::mouseReleaseEvent(event);
  if (click) emit clicked();
}

// ---------------------------------------------------------------------------

RadioGroup::RadioGroup(const QString& caption, const QStringList& items, QWidget* parent)
    : GroupBox(caption, parent) {
  for (int i = 0; i < items.size(); ++i) {
    auto* b = new QRadioButton(items.at(i), this);
    buttons_.push_back(b);
    // Each lambda captures its own i, so the handler knows which button was clicked without
    // looking it up.
    connect(b, &QRadioButton::clicked, this, [this, i] {
      // Only a change of item is a click of the group: picking the
      // selected item again is not.
      if (index_ == i) return;
      index_ = i;
      updateFocusPolicies();
      emit clicked();
    });
  }
  placeButtons();
}

int RadioGroup::itemIndex() const { return index_; }

void RadioGroup::setItemIndex(int index) {
  // Any index outside -1..count()-1 is taken as -1, clearing the selection; setChecked emits no
  // clicked signal, so no click is reported.
  if (index < -1 || index >= count()) index = -1;
  index_ = index;
  if (index >= 0) {
    buttons_[static_cast<std::size_t>(index)]->setChecked(true);
  } else {
    for (QRadioButton* b : buttons_) {
      // An auto-exclusive button cannot be unchecked on its own.
      b->setAutoExclusive(false);
      b->setChecked(false);
      b->setAutoExclusive(true);
    }
  }
  updateFocusPolicies();
}

void RadioGroup::updateFocusPolicies() {
  for (int i = 0; i < count(); ++i) {
    // With nothing selected every button takes Tab focus, so the group can still be reached from
    // the keyboard.
    buttons_[static_cast<std::size_t>(i)]->setFocusPolicy(i == index_ || index_ < 0 ? Qt::StrongFocus
                                                                                    : Qt::ClickFocus);
  }
}

void RadioGroup::resizeEvent(QResizeEvent* event) {
  GroupBox::resizeEvent(event);
  placeButtons();
}

void RadioGroup::placeButtons() {
  if (buttons_.empty()) return;
  // The items share the space under the caption in equal rows.
  const int top = QFontMetrics(font()).height();
  // For a group 100 pixels high, a font 16 pixels high and 3 items, rowHeight is (100-16-2)/3 =
  // 27, putting rows at 16, 43 and 70; the minimum of 1 keeps a cramped group from producing empty
  // or negative rows.
  const int rowHeight = std::max(1, (height() - top - 2) / count());
  for (int i = 0; i < count(); ++i) {
    // Buttons start 8 pixels in and leave 4 at the right edge.
    buttons_[static_cast<std::size_t>(i)]->setGeometry(8, top + i * rowHeight, width() - 12, rowHeight);
  }
}

// ---------------------------------------------------------------------------

}  // namespace tarvex
