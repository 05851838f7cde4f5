// The realised windows' context menu and shortcuts, and the Qt desktop.

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QFileDialog>
#include <QMenu>
#include <QMessageBox>
#include <QTest>

#include <functional>

#include <gmock/gmock.h>

#include "tests/gui/fakes.h"
#include "ui/key_text.h"
#include "ui/qt/qt_desktop.h"
#include "ui/save_name.h"

namespace tarvex::testing {
namespace {

using Handled = std::vector<std::string>;

// Keeps every handler name the form dispatches, in arrival order, so a test compares the whole
// sequence; an empty vector means nothing was sent.
struct RecordingSink final : forms::EventSink {
  Handled handled;
  void Handle(std::string_view handler) override { handled.emplace_back(handler); }
};

// Runs `script` on the modal dialog or pop-up once it shows; whatever is
// still open after a while is closed, so no test waits on it.
QWidget* OpenOnTop() {
  // Pop-ups are checked first, so when a menu sits over a modal dialog the menu is returned; null
  // when neither is open.
  return QApplication::activePopupWidget() ? QApplication::activePopupWidget() : QApplication::activeModalWidget();
}

// Runs `script` on the pop-up or dialog once it shows; while the returned
// guard lives, whatever is still open after a while is closed, so no test
// waits on it.
template <class W>
std::unique_ptr<QTimer> OnceShown(std::function<void(W&)> script, bool& seen) {
  // A zero-delay single shot fires only once an event loop runs again, which in these tests is the
  // loop of the menu or dialog the caller opens right after; if the widget on top is not a W the
  // script is skipped and `seen` stays false. `seen` is captured by reference, so the caller's
  // flag must outlive that blocking call.
  QTimer::singleShot(0, [script, &seen] {
    if (auto* w = qobject_cast<W*>(OpenOnTop())) seen = true, script(*w);
  });
  // The caller owns the guard, and destroying a QTimer stops it, so the close fires only while the
  // test still holds it; a script that leaves a dialog open blocks the test for at most 5000 ms.
  auto guard = std::make_unique<QTimer>();
  guard->setSingleShot(true);
  QObject::connect(guard.get(), &QTimer::timeout, [] {
    if (QWidget* open = OpenOnTop()) open->close();
  });
  guard->start(5000);
  return guard;
}

// Realises a form design through the Qt toolkit and records what it dispatches; `desktop` is
// separate from the form and is driven directly by the tests.
class Realised : public ::testing::Test {
 public:
  void Show(const forms::FormDesign& design) {
    // No owner form is given here, unlike the settings window below, which is realised with the
    // main form as its owner; assigning to `form` destroys any form shown earlier.
    form = toolkit.Realise(design, sink, nullptr);
    window = qtui::WidgetOf(*form);
    window->show();
    QApplication::setActiveWindow(window);
    // A failed ASSERT in this helper returns from Show only, so the calling test body still runs.
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    // Anything dispatched while the window showed or took focus is discarded, so each test starts
    // from an empty record.
    sink.handled.clear();
  }
  QWidget* Of(std::string_view name) { return qtui::WidgetOf(form->component(name)); }
  // A press and release through the window, as the platform delivers them.
  void Click(std::string_view control, Qt::MouseButton button) {
    // The control's centre is mapped into window coordinates and sent to the QWindow, so Qt finds
    // the target widget as it does for real input; a right click on the header then reaches the
    // header, not the readout.
    const QPoint at = Of(control)->mapTo(window, Of(control)->rect().center());
    QTest::mouseClick(window->windowHandle(), button, Qt::NoModifier, at);
  }
  // Keys go to the top-level window rather than a focused child, which is where the design's
  // shortcuts are looked up.
  void Key(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) { QTest::keyClick(window, key, modifiers); }

  qtui::QtToolkit toolkit;
  qtui::QtDesktop desktop;
  RecordingSink sink;
  std::unique_ptr<forms::RealisedForm> form;
  QWidget* window = nullptr;
};

class MainWindow : public Realised {
 protected:
  void SetUp() override { Show(forms::MainFormDesign()); }
};

// Only a right click on the readout, the menu key and Shift+F10 may send the readout's popup
// handler; every other gesture must send nothing.
TEST_F(MainWindow, ReadoutContextRequests) {
  const Handled readout{"pnlAbsPosContextPopup"};
  const struct {
    const char* what;
    std::function<void(MainWindow&)> act;
    Handled expected;
  } cases[] = {
      {"right button on the readout", [](MainWindow& t) { t.Click("pnlAbsPos", Qt::RightButton); }, readout},
      {"left button on the readout", [](MainWindow& t) { t.Click("pnlAbsPos", Qt::LeftButton); }, {}},
      {"right button on the header", [](MainWindow& t) { t.Click("pHead", Qt::RightButton); }, {}},
      {"right button on a button", [](MainWindow& t) { t.Click("btnZeroing", Qt::RightButton); }, {}},
      {"menu key", [](MainWindow& t) { t.Key(Qt::Key_Menu); }, readout},
      {"Shift+F10", [](MainWindow& t) { t.Key(Qt::Key_F10, Qt::ShiftModifier); }, readout},
      {"F10, Ctrl+F10", [](MainWindow& t) { t.Key(Qt::Key_F10), t.Key(Qt::Key_F10, Qt::ControlModifier); }, {}},
      // X11 and Wayland follow the menu key with a context event of their own.
      {"menu key on the focused button and the platform's event",
       [](MainWindow& t) {
         // The expected record holds the handler once, so the menu key followed by the platform's
         // own keyboard context event on the same button must not send it twice.
         QWidget* button = t.Of("Button1");
         button->setFocus();
         QTest::keyClick(button, Qt::Key_Menu);
         QContextMenuEvent event(QContextMenuEvent::Keyboard, QPoint(1, 1), button->mapToGlobal(QPoint(1, 1)));
         QApplication::sendEvent(button, &event);
       },
       readout},
  };
  for (const auto& c : cases) {
    // Clearing per case keeps one case's events out of the next case's comparison.
    sink.handled.clear();
    c.act(*this);
    EXPECT_EQ(sink.handled, c.expected) << c.what;
  }
}

TEST_F(MainWindow, EveryDesignShortcutSendsItsHandlerAndNoOtherKeyDoes) {
  const struct {
    const char* text;
    Qt::Key key;
    const char* handler;
  } table[] = {{"Ctrl+C", Qt::Key_C, "CopyPositionClick"},
               {"Ctrl+R", Qt::Key_R, "RecordingClick"},
               {"Ctrl+T", Qt::Key_T, "TrendClick"},
               {"Ctrl+L", Qt::Key_L, "LargeReadoutClick"}};
  // Every shortcut in the design must have a row in the table, so adding one to the design without
  // a row fails here.
  for (const forms::ShortcutDesign& s : forms::MainFormDesign().shortcuts) {
    const auto* row = std::find_if(std::begin(table), std::end(table), [&](const auto& r) { return r.text == s.key; });
    ASSERT_NE(row, std::end(table)) << "no case for " << s.key;
    EXPECT_EQ(row->handler, s.handler);
    sink.handled.clear();
    // Of the three presses only the first may send: the expected record holds exactly one handler,
    // so the bare key and the Ctrl+Alt variant must bind nothing.
    Key(row->key, Qt::ControlModifier);
    Key(row->key);
    Key(row->key, Qt::ControlModifier | Qt::AltModifier);
    EXPECT_EQ(sink.handled, Handled{row->handler}) << s.key;
  }
  // The settings window, a tool window of this one, has none of its keys.
  RecordingSink settingsSink;
  // The settings window gets its own sink, but the check is on the main form's sink: keys pressed
  // in the owned window, including the menu key, must not reach the owner's handlers.
  auto settings = toolkit.Realise(forms::FormNastavitveDesign(), settingsSink, form.get());
  QWidget* w = qtui::WidgetOf(*settings);
  w->show();
  QApplication::setActiveWindow(w);
  ASSERT_TRUE(QTest::qWaitForWindowActive(w));
  sink.handled.clear();
  for (Qt::Key key : {Qt::Key_C, Qt::Key_R}) QTest::keyClick(w, key, Qt::ControlModifier);
  QTest::keyClick(w, Qt::Key_Menu);
  EXPECT_THAT(sink.handled, ::testing::IsEmpty());
}

TEST_F(Realised, KeyTextsNamingNoKeysBindNothingAndTheFirstOfTwoWins) {
  forms::FormDesign design{};
  design.clientWidth = 200;
  design.clientHeight = 100;
  design.font = {u"Arial", 13};
  design.controls = {{.name = "p", .kind = forms::Kind::Panel, .width = 90, .height = 50, .onContextMenu = "Popup"}};
  // Traced: the first Ctrl+Q binds Quit and the later Ctrl+Q ("Again") is dropped; "Hyper+Q", the
  // bare "Q" and "F25" bind nothing, so a plain Q sends nothing; the lower-case "alt+shift+f2"
  // binds F2.
  design.shortcuts = {{"Ctrl+Q", "Quit"}, {"Hyper+Q", "Bad"},       {"Q", "Plain"},      {"Ctrl+Q", "Again"},
                      {"F25", "Far"},     {"Shift+F10", "OwnF10"}, {"alt+shift+f2", "F2"}};
  Show(design);
  Key(Qt::Key_Q, Qt::ControlModifier);
  Key(Qt::Key_Q);
  Key(Qt::Key_F2, Qt::AltModifier | Qt::ShiftModifier);
  Key(Qt::Key_F10, Qt::ShiftModifier);  // the design's own before the context menu's
  // The panel's onContextMenu handler gives the menu key a target, so "Popup" comes last.
  Key(Qt::Key_Menu);
  EXPECT_EQ(sink.handled, (Handled{"Quit", "F2", "OwnF10", "Popup"}));
}

// Parsing ignores case and modifier order, upper-cases the character, and accepts F1 to F24 with
// or without modifiers.
TEST(KeyText, Parsing) {
  using ui::KeyCombo;
  const struct {
    const char* text;
    std::optional<KeyCombo> expected;
  } cases[] = {
      {"Ctrl+C", KeyCombo{.ctrl = true, .character = 'C'}},
      {"ctrl+shift+z", KeyCombo{.ctrl = true, .shift = true, .character = 'Z'}},
      {"Alt+Ctrl+0", KeyCombo{.ctrl = true, .alt = true, .character = '0'}},
      {"Shift+F10", KeyCombo{.shift = true, .function = 10}},
      {"F24", KeyCombo{.function = 24}},
  };
  for (const auto& c : cases) EXPECT_EQ(ui::ParseKeyText(c.text), c.expected) << c.text;
  // Rejected: a character without Ctrl or Alt (Shift alone is not enough), empty or repeated
  // parts, more than one character, an unknown modifier, the key before its modifier, a byte
  // outside ASCII, F0, a leading zero, F25, and punctuation.
  for (const char* none : {"", "C", "Shift+C", "Ctrl+", "+C", "Ctrl++C", "Ctrl+Ctrl+C", "Ctrl+CC", "Hyper+C",
                           "C+Ctrl", "Ctrl+\xC3\x84", "F0", "F01", "F25", "Fx", "Ctrl+-"}) {
    EXPECT_EQ(ui::ParseKeyText(none), std::nullopt) << none;
  }
}

// The result indexes `entries`, separators included, and is -1 when the menu is dismissed or the
// control is unknown.
TEST_F(MainWindow, PopupMenuReturnsTheChosenEntrysIndex) {
  // The empty entry shows as a separator, the third field false disables "Trend", and an empty
  // shortcut text leaves no tab in the item.
  const std::vector<MenuEntry> entries = {{u"Copy", u"Ctrl+C"}, {}, {u"Trend", u"Ctrl+T", false}, {u"Record", u""}};
  const struct {
    std::vector<Qt::Key> keys;
    int expected;
  } cases[] = {{{Qt::Key_Down, Qt::Key_Return}, 0},
               {{Qt::Key_Down, Qt::Key_Down, Qt::Key_Return}, 3},  // past the separator and the disabled one
               {{Qt::Key_Escape}, -1}};
  for (const auto& c : cases) {
    QStringList shown;
    bool seen = false;
    // The guard is remade in each iteration and destroyed at its end, so each case gets a fresh
    // five-second limit.
    const auto guard = OnceShown<QMenu>([&](QMenu& menu) {
      for (QAction* a : menu.actions()) shown << (a->isSeparator() ? "-" : a->text() + (a->isEnabled() ? "" : " (off)"));
      for (Qt::Key k : c.keys) QTest::keyClick(&menu, k);
    }, seen);
    // Traced for the second case: the first Down selects "Copy" (index 0), and the second skips
    // the separator (1) and the disabled "Trend" (2), landing on "Record" (3).
    EXPECT_EQ(desktop.PopupMenu(*form, "pnlAbsPos", entries), c.expected);
    EXPECT_TRUE(seen);
    EXPECT_EQ(shown, QStringList({"Copy\tCtrl+C", "-", "Trend\tCtrl+T (off)", "Record"}));
  }
  // A control name the form lacks yields -1.
  EXPECT_EQ(desktop.PopupMenu(*form, "pnlNone", entries), -1);
}

// A point inside the control's global rectangle is used as is; the right and bottom edges are
// exclusive, so width-1 is inside and width is outside. Any other point, or any point once the
// control is hidden, maps to just under its bottom-left corner.
TEST_F(MainWindow, PopupOpensAtTheMouseOverTheControlElseUnderIt) {
  QWidget* readout = Of("pnlAbsPos");
  const QPoint origin = readout->mapToGlobal(QPoint(0, 0)), under = origin + QPoint(0, readout->height());
  const QPoint inside[] = {origin, origin + QPoint(10, 20), origin + QPoint(readout->width() - 1, readout->height() - 1)};
  for (QPoint p : inside) EXPECT_EQ(qtui::PopupPosition(*readout, p), p);
  for (QPoint p : {origin + QPoint(readout->width(), 5), origin + QPoint(5, readout->height()), origin - QPoint(1, 1)}) {
    EXPECT_EQ(qtui::PopupPosition(*readout, p), under);
  }
  readout->hide();
  EXPECT_EQ(qtui::PopupPosition(*readout, inside[1]), under);
}

TEST_F(MainWindow, ClipboardReceivesTheText) {
  for (const Text& text : {Text(u"12.345 mm"), Text(u"\u00b1 \u00e4 \u2122"), Text(u"two\r\nlines"), Text()}) {
    // The clipboard is preset so that even the empty text has to replace what was there; CR LF
    // must come back unchanged.
    QGuiApplication::clipboard()->setText(QStringLiteral("before"));
    desktop.SetClipboardText(text);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), Q(text)) << U8(text);
  }
}

// The dialog opens in the given folder on the name "pos" with one "description (pattern)" filter
// per type. A typed name without an extension gets the chosen filter's, "Any (*)" adds none, and a
// typed extension is kept. Cancelling, or declining to replace a file, yields no choice.
TEST_F(MainWindow, SaveDialogReturnsPathAndTypeAndAsksAboutTheNameItWrites) {
  QTemporaryDir folder;
  // An empty "old.csv" exists so that typing "old" under the CSV filter hits an existing file.
  QFile(folder.filePath("old.csv")).open(QIODevice::WriteOnly);
  const std::vector<FileType> types = {{u"CSV (comma separated)", u"*.csv"}, {u"Text", u"*.txt"}, {u"Any", u"*"}};
  const struct {
    const char* typed;  // nullptr: cancelled
    int filter;
    std::optional<std::string> file;
  } cases[] = {{"log", 0, "log.csv"}, {"log", 1, "log.txt"}, {"log.dat", 0, "log.dat"}, {"log", 2, "log"},
               {nullptr, 0, std::nullopt}, {"old", 0, std::nullopt}};  // "old.csv" exists: told not to replace it
  for (const auto& c : cases) {
    QString question, shownName, shownDir;
    QStringList filters;
    bool seen = false;
    const auto guard = OnceShown<QFileDialog>([&](QFileDialog& d) {
      shownDir = d.directory().absolutePath();
      shownName = QFileInfo(d.selectedFiles().value(0)).fileName();
      filters = d.nameFilters();
      if (c.typed == nullptr) return d.reject();
      d.selectNameFilter(filters.value(c.filter));
      d.selectFile(c.typed);
      // The replace question is a modal box opened inside accept; this nested single shot runs in
      // its loop, keeps its text and declines it.
      QTimer::singleShot(0, [&] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) question = box->text(), box->reject();
      });
      static_cast<QDialog&>(d).accept();  // as its Save button does
      // Declining the replace question leaves the file dialog open, so it is rejected here and the
      // call ends with no choice.
      if (d.isVisible()) d.reject();
    }, seen);
    const std::optional<SaveChoice> choice = desktop.AskSaveFile(form->window(), folder.path().toStdString(), u"pos", types);
    SCOPED_TRACE(c.typed ? c.typed : "cancelled");
    EXPECT_TRUE(seen);
    EXPECT_EQ(shownDir, QDir(folder.path()).absolutePath());
    EXPECT_EQ(shownName, "pos");
    EXPECT_EQ(filters, QStringList({"CSV (comma separated) (*.csv)", "Text (*.txt)", "Any (*)"}));
    // No question is asked in any other case, so `question` stays empty there.
    EXPECT_EQ(question.contains("old.csv"), c.typed && std::string(c.typed) == "old") << question.toStdString();
    EXPECT_EQ(choice.has_value(), c.file.has_value());
    if (choice && c.file) {
      // The path is the folder joined with the file name after any extension was added, and
      // fileType is the filter's index.
      EXPECT_EQ(choice->path, folder.filePath(QString::fromStdString(*c.file)).toStdString());
      EXPECT_EQ(choice->fileType, c.filter);
    }
  }
}

// Only a single "*.ext" with plain ASCII characters yields an extension, and the first of a
// semicolon list wins; double extensions, wildcards or a non-ASCII character in the extension, a
// pattern without a star, "*", "*.*" and the empty pattern all yield "".
TEST(SaveDialog, ExtensionsOfPatternsAndNames) {
  for (auto [pattern, ext] : {std::pair{u"*.csv", ".csv"}, {u"*.csv;*.txt", ".csv"}, {u"*.tar.gz", ""}, {u"*", ""},
                              {u"*.*", ""}, {u"*.c?v", ""}, {u"data.csv", ""}, {u"*.c\u00e4", ""}, {u"", ""}}) {
    EXPECT_EQ(ui::ExtensionOfPattern(pattern), ext) << U8(pattern);
  }
  // Only the last path component counts, with either separator: a dot in a folder name is ignored,
  // a leading-dot name like ".hidden" still gets ".csv", a trailing dot counts as an extension,
  // and a path ending in a separator is returned unchanged.
  for (auto [path, expected] : {std::pair{"/h/u/log", "/h/u/log.csv"}, {"/h/u/log.txt", "/h/u/log.txt"},
                                {"/h/u.d/log", "/h/u.d/log.csv"}, {"C:\\u.d\\log", "C:\\u.d\\log.csv"},
                                {"/h/.hidden", "/h/.hidden.csv"}, {"/h/log.", "/h/log."}, {"/h/", "/h/"}}) {
    EXPECT_EQ(ui::WithDefaultExtension(path, ".csv"), expected) << path;
  }
  EXPECT_EQ(ui::WithDefaultExtension("/h/log", ""), "/h/log");
}

// With HOME and the configuration folder in an empty temporary directory, the result is
// HOME/Documents, and asking for it must not create it.
TEST(Desktop, DocumentsFolderIsTheUsersAndStaysUncreated) {
  QTemporaryDir home;
  const QByteArray oldHome = qgetenv("HOME"), oldConfig = qgetenv("XDG_CONFIG_HOME");
  qputenv("HOME", home.path().toLocal8Bit());
  qputenv("XDG_CONFIG_HOME", (home.path() + "/.config").toLocal8Bit());
  const std::string folder = qtui::QtDesktop().DocumentsFolder();
  qputenv("HOME", oldHome);
  // The variable is unset again when it was unset before, so its absence is what gets restored.
  oldConfig.isNull() ? void(qunsetenv("XDG_CONFIG_HOME")) : void(qputenv("XDG_CONFIG_HOME", oldConfig));
  EXPECT_EQ(folder, (home.path() + "/Documents").toStdString());
  EXPECT_FALSE(QFileInfo::exists(home.path() + "/Documents"));
}

}  // namespace
}  // namespace tarvex::testing
