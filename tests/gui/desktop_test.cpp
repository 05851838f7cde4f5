// The realised windows' context menu and shortcuts, and the Qt desktop:
// pop-up menus, clipboard, save-dialog filters and key texts.

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QFile>
#include <QFileDialog>
#include <QMessageBox>
#include <QMenu>
#include <QTest>
#include <QTimer>

#include <functional>
#include <string>
#include <vector>

#include <gmock/gmock.h>

#include "forms/design.h"
#include "tests/gui/fakes.h"
#include "ui/key_text.h"
#include "ui/qt/qt_desktop.h"
#include "ui/qt/qt_keys.h"
#include "ui/save_name.h"

namespace tarvex::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

struct RecordingSink final : forms::EventSink {
  std::vector<std::string> handled;
  void Handle(std::string_view handler) override { handled.emplace_back(handler); }
};

// A window realised from `design`, shown and active, its events recorded.
class RealisedWindow : public ::testing::Test {
 public:
  void Realise(const forms::FormDesign& design) {
    form = toolkit.Realise(design, sink, nullptr);
    window = qtui::WidgetOf(*form);
    window->show();
    QApplication::setActiveWindow(window);
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    sink.handled.clear();  // whatever showing sent
  }
  QWidget* Control(std::string_view name) { return qtui::WidgetOf(form->component(name)); }
  // A press through the window, as the platform delivers it.
  void MousePress(std::string_view control, Qt::MouseButton button) {
    QWidget* c = Control(control);
    const QPoint at = c->mapTo(window, c->rect().center());
    QTest::mousePress(window->windowHandle(), button, Qt::NoModifier, at);
    QTest::mouseRelease(window->windowHandle(), button, Qt::NoModifier, at);
  }

  qtui::QtToolkit toolkit;
  RecordingSink sink;
  std::unique_ptr<forms::RealisedForm> form;
  QWidget* window = nullptr;
};

class MainWindowKeys : public RealisedWindow {
 protected:
  void SetUp() override { Realise(forms::MainFormDesign()); }
};

TEST_F(MainWindowKeys, ReadoutContextRequests) {
  const std::string kReadout = "pnlAbsPosContextPopup";
  const struct {
    const char* what;
    std::function<void(MainWindowKeys&)> act;
    std::vector<std::string> expected;
  } cases[] = {
      {"right button on the readout", [](MainWindowKeys& t) { t.MousePress("pnlAbsPos", Qt::RightButton); }, {kReadout}},
      {"left button on the readout", [](MainWindowKeys& t) { t.MousePress("pnlAbsPos", Qt::LeftButton); }, {}},
      {"right button on the header", [](MainWindowKeys& t) { t.MousePress("pHead", Qt::RightButton); }, {}},
      {"right button on a button", [](MainWindowKeys& t) { t.MousePress("btnZeroing", Qt::RightButton); }, {}},
      {"menu key", [](MainWindowKeys& t) { QTest::keyClick(t.window, Qt::Key_Menu); }, {kReadout}},
      {"menu key on the focused button",
       [](MainWindowKeys& t) {
         t.Control("btnZeroing")->setFocus();
         QTest::keyClick(t.Control("btnZeroing"), Qt::Key_Menu);
       },
       {kReadout}},
      {"Shift+F10", [](MainWindowKeys& t) { QTest::keyClick(t.window, Qt::Key_F10, Qt::ShiftModifier); }, {kReadout}},
      {"F10 alone", [](MainWindowKeys& t) { QTest::keyClick(t.window, Qt::Key_F10); }, {}},
      {"Ctrl+F10", [](MainWindowKeys& t) { QTest::keyClick(t.window, Qt::Key_F10, Qt::ControlModifier); }, {}},
      // X11 and Wayland follow the menu key with a keyboard context event of
      // their own: still one request.
      {"menu key and the platform's context event",
       [](MainWindowKeys& t) {
         QWidget* button = t.Control("Button1");
         button->setFocus();
         QTest::keyClick(button, Qt::Key_Menu);
         QContextMenuEvent event(QContextMenuEvent::Keyboard, QPoint(1, 1), button->mapToGlobal(QPoint(1, 1)));
         QApplication::sendEvent(button, &event);
       },
       {kReadout}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    sink.handled.clear();
    c.act(*this);
    EXPECT_EQ(sink.handled, c.expected);
  }
}

TEST_F(MainWindowKeys, EveryDesignShortcutSendsItsHandler) {
  const struct {
    const char* text;
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
    const char* handler;
  } table[] = {
      {"Ctrl+C", Qt::Key_C, Qt::ControlModifier, "CopyPositionClick"},
      {"Ctrl+R", Qt::Key_R, Qt::ControlModifier, "RecordingClick"},
      {"Ctrl+T", Qt::Key_T, Qt::ControlModifier, "TrendClick"},
      {"Ctrl+L", Qt::Key_L, Qt::ControlModifier, "LargeReadoutClick"},
  };
  for (const forms::ShortcutDesign& s : forms::MainFormDesign().shortcuts) {
    SCOPED_TRACE(std::string(s.key));
    const auto* row = std::find_if(std::begin(table), std::end(table), [&](const auto& r) { return r.text == s.key; });
    ASSERT_NE(row, std::end(table)) << "a design shortcut without a case here";
    EXPECT_EQ(row->handler, s.handler);
    sink.handled.clear();
    QTest::keyClick(window, row->key, row->modifiers);
    EXPECT_THAT(sink.handled, ElementsAre(row->handler));
    // Without Ctrl the letter is no command.
    sink.handled.clear();
    QTest::keyClick(window, row->key);
    QTest::keyClick(window, row->key, row->modifiers | Qt::AltModifier);
    EXPECT_THAT(sink.handled, IsEmpty());
  }
}

TEST_F(MainWindowKeys, SettingsWindowHasNoneOfTheMainWindowsKeys) {
  RecordingSink settingsSink;
  std::unique_ptr<forms::RealisedForm> settings =
      toolkit.Realise(forms::FormNastavitveDesign(), settingsSink, form.get());
  QWidget* w = qtui::WidgetOf(*settings);
  w->show();
  QApplication::setActiveWindow(w);
  ASSERT_TRUE(QTest::qWaitForWindowActive(w));
  settingsSink.handled.clear();
  sink.handled.clear();
  for (Qt::Key key : {Qt::Key_C, Qt::Key_R}) QTest::keyClick(w, key, Qt::ControlModifier);
  QTest::keyClick(w, Qt::Key_Menu);
  EXPECT_THAT(sink.handled, IsEmpty());
  EXPECT_THAT(settingsSink.handled, IsEmpty());
}

// Key texts that name nothing, or keys already taken, bind nothing.
class OddShortcuts : public RealisedWindow {
 protected:
  void SetUp() override {
    design.name = "Odd";
    design.clientWidth = 200;
    design.clientHeight = 100;
    design.font = {u"Arial", 13};
    design.controls = {{.name = "pnl", .kind = forms::Kind::Panel, .width = 100, .height = 50, .onContextMenu = "Popup"}};
    design.shortcuts = {{"Ctrl+Q", "Quit"},   {"Hyper+Q", "Bad"},     {"Q", "Plain"},        {"Ctrl+Q", "Again"},
                        {"Ctrl+", "Empty"},   {"F25", "TooFar"},      {"Shift+F10", "Shift"}, {"alt+shift+f2", "Lower"},
                        {"Ctrl+7", "Digit"}};
    Realise(design);
  }
  forms::FormDesign design;
};

TEST_F(OddShortcuts, OnlyWellFormedTextsBindAndTheFirstOfTwoWins) {
  const struct {
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
    std::vector<std::string> expected;
  } presses[] = {
      {Qt::Key_Q, Qt::ControlModifier, {"Quit"}},
      {Qt::Key_Q, Qt::NoModifier, {}},
      {Qt::Key_F2, Qt::AltModifier | Qt::ShiftModifier, {"Lower"}},
      {Qt::Key_7, Qt::ControlModifier, {"Digit"}},
      // The design's own Shift+F10 is taken before the context menu's.
      {Qt::Key_F10, Qt::ShiftModifier, {"Shift"}},
      {Qt::Key_Menu, Qt::NoModifier, {"Popup"}},
  };
  for (const auto& p : presses) {
    SCOPED_TRACE(QKeySequence(QKeyCombination(p.modifiers, p.key)).toString().toStdString());
    sink.handled.clear();
    QTest::keyClick(window, p.key, p.modifiers);
    EXPECT_EQ(sink.handled, p.expected);
  }
}

TEST(KeyText, Parsing) {
  using ui::KeyCombo;
  const struct {
    const char* text;
    std::optional<KeyCombo> expected;
  } cases[] = {
      {"Ctrl+C", KeyCombo{.ctrl = true, .character = 'C'}},
      {"ctrl+c", KeyCombo{.ctrl = true, .character = 'C'}},
      {"Ctrl+Shift+Z", KeyCombo{.ctrl = true, .shift = true, .character = 'Z'}},
      {"Alt+Ctrl+0", KeyCombo{.ctrl = true, .alt = true, .character = '0'}},
      {"Alt+9", KeyCombo{.alt = true, .character = '9'}},
      {"Shift+F10", KeyCombo{.shift = true, .function = 10}},
      {"F1", KeyCombo{.function = 1}},
      {"F24", KeyCombo{.function = 24}},
      {"f5", KeyCombo{.function = 5}},
      {"", std::nullopt},
      {"C", std::nullopt},        // typing
      {"Shift+C", std::nullopt},  // typing
      {"Ctrl+", std::nullopt},
      {"+C", std::nullopt},
      {"Ctrl++C", std::nullopt},
      {"Ctrl+Ctrl+C", std::nullopt},
      {"Ctrl+CC", std::nullopt},
      {"Hyper+C", std::nullopt},
      {"C+Ctrl", std::nullopt},
      {"Ctrl+Ä", std::nullopt},
      {"F0", std::nullopt},
      {"F01", std::nullopt},
      {"F25", std::nullopt},
      {"F100", std::nullopt},
      {"F", std::nullopt},
      {"Fx", std::nullopt},
      {"Ctrl+-", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(ui::ParseKeyText(c.text), c.expected);
  }
}

TEST(KeyText, QtKeys) {
  const struct {
    const char* text;
    QKeySequence keys;
  } cases[] = {
      {"Ctrl+C", QKeySequence(Qt::CTRL | Qt::Key_C)},
      {"Alt+Shift+7", QKeySequence(Qt::ALT | Qt::SHIFT | Qt::Key_7)},
      {"Shift+F10", QKeySequence(Qt::SHIFT | Qt::Key_F10)},
      {"F24", QKeySequence(Qt::Key_F24)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const std::optional<ui::KeyCombo> combo = ui::ParseKeyText(c.text);
    ASSERT_TRUE(combo.has_value());
    EXPECT_EQ(qtui::KeySequenceOf(*combo), c.keys);
  }
}

class QtDesktopTest : public MainWindowKeys {
 protected:
  // Runs `script` on the open pop-up once it shows, and closes whatever is
  // still open after a while so no test waits on a menu.
  int Popup(const std::vector<MenuEntry>& entries, std::function<void(QMenu&)> script) {
    bool seen = false;
    QTimer::singleShot(0, [&] {
      auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
      if (menu == nullptr) return;
      seen = true;
      script(*menu);
    });
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, [] {
      if (QWidget* open = QApplication::activePopupWidget()) open->close();
    });
    guard.start(3000);
    const int chosen = desktop.PopupMenu(*form, "pnlAbsPos", entries);
    EXPECT_TRUE(seen) << "no pop-up showed";
    EXPECT_TRUE(guard.isActive()) << "the pop-up had to be closed";
    return chosen;
  }

  qtui::QtDesktop desktop;
};

TEST_F(QtDesktopTest, PopupMenuReturnsTheChosenEntrysIndex) {
  const std::vector<MenuEntry> entries = {{u"Copy", u"Ctrl+C"}, {}, {u"Trend", u"Ctrl+T", false}, {u"Record", u""}};
  const struct {
    const char* what;
    std::vector<Qt::Key> keys;
    int expected;
  } cases[] = {
      {"first", {Qt::Key_Down, Qt::Key_Return}, 0},
      // The separator and the disabled entry are passed over.
      {"second enabled", {Qt::Key_Down, Qt::Key_Down, Qt::Key_Return}, 3},
      {"cancelled", {Qt::Key_Escape}, -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    QStringList texts;
    std::vector<bool> enabled, separators;
    const int chosen = Popup(entries, [&](QMenu& menu) {
      for (QAction* a : menu.actions()) {
        texts.push_back(a->text());
        enabled.push_back(a->isEnabled());
        separators.push_back(a->isSeparator());
      }
      for (Qt::Key k : c.keys) QTest::keyClick(&menu, k);
    });
    EXPECT_EQ(chosen, c.expected);
    EXPECT_EQ(texts, QStringList({"Copy\tCtrl+C", "", "Trend\tCtrl+T", "Record"}));
    EXPECT_THAT(enabled, ElementsAre(true, false, false, true));
    EXPECT_THAT(separators, ElementsAre(false, true, false, false));
  }
}

TEST_F(QtDesktopTest, PopupMenuForAControlTheWindowLacksShowsNothing) {
  EXPECT_EQ(desktop.PopupMenu(*form, "pnlNone", {{u"Copy", u""}}), -1);
  EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
}

TEST_F(QtDesktopTest, PopupPositionFollowsTheMouseOverTheControl) {
  QWidget* readout = Control("pnlAbsPos");
  const QPoint topLeft = readout->mapToGlobal(QPoint(0, 0));
  const QPoint underneath = topLeft + QPoint(0, readout->height());
  const struct {
    QPoint cursor;
    QPoint expected;
  } cases[] = {
      {topLeft + QPoint(10, 20), topLeft + QPoint(10, 20)},
      {topLeft, topLeft},
      {topLeft + QPoint(readout->width() - 1, readout->height() - 1),
       topLeft + QPoint(readout->width() - 1, readout->height() - 1)},
      {topLeft + QPoint(readout->width(), 5), underneath},
      {topLeft + QPoint(5, readout->height()), underneath},
      {topLeft - QPoint(1, 1), underneath},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(qtui::PopupPosition(*readout, c.cursor), c.expected) << c.cursor.x() << "," << c.cursor.y();
  }
  readout->hide();
  EXPECT_EQ(qtui::PopupPosition(*readout, topLeft + QPoint(10, 20)), underneath);
}

TEST_F(QtDesktopTest, ClipboardReceivesTheText) {
  for (const Text& text : {Text(u"12.345 mm"), Text(u"-0,001 mm"), Text(u"\u00b1 \u00e4\u00f6 \u2122"),
                           Text(u"two\r\nlines"), Text(u"")}) {
    QGuiApplication::clipboard()->setText(QStringLiteral("before"));
    desktop.SetClipboardText(text);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), Q(text)) << U8(text);
  }
}

// The dialog as the user leaves it: `answer` runs on it once it shows.
std::optional<SaveChoice> AskSave(qtui::QtDesktop& desktop, forms::Window& parent, const std::string& folder,
                                  const std::function<void(QFileDialog&)>& answer) {
  const std::vector<FileType> types = {{u"CSV (comma separated)", u"*.csv"}, {u"Text", u"*.txt"}, {u"Any", u"*"}};
  bool seen = false;
  QTimer::singleShot(0, [&] {
    auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
    if (dialog == nullptr) return;
    seen = true;
    answer(*dialog);
  });
  QTimer guard;
  guard.setSingleShot(true);
  QObject::connect(&guard, &QTimer::timeout, [] {
    if (QWidget* open = QApplication::activeModalWidget()) open->close();
  });
  guard.start(5000);
  std::optional<SaveChoice> choice = desktop.AskSaveFile(parent, folder, u"position_log", types);
  EXPECT_TRUE(seen) << "no dialog showed";
  EXPECT_TRUE(guard.isActive()) << "the dialog had to be closed";
  return choice;
}

TEST_F(QtDesktopTest, SaveDialogOpensInTheFolderAndReturnsPathAndType) {
  QTemporaryDir folder;
  ASSERT_TRUE(folder.isValid());
  const std::string dir = folder.path().toStdString();
  const struct {
    const char* typed;  // nullptr: cancelled
    int filter;
    const char* file;
  } cases[] = {
      {"log", 0, "log.csv"},
      {"log", 1, "log.txt"},
      {"log.dat", 0, "log.dat"},
      {"log", 2, "log"},
      {nullptr, 0, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed != nullptr ? c.typed : "cancelled");
    QString shownName;
    QStringList filters;
    QString shownDir;
    const std::optional<SaveChoice> choice = AskSave(desktop, form->window(), dir, [&](QFileDialog& d) {
      shownDir = d.directory().absolutePath();
      filters = d.nameFilters();
      if (!d.selectedFiles().isEmpty()) shownName = QFileInfo(d.selectedFiles().front()).fileName();
      if (c.typed == nullptr) {
        d.reject();
        return;
      }
      d.selectNameFilter(filters.value(c.filter));
      d.selectFile(QString::fromUtf8(c.typed));
      static_cast<QDialog&>(d).accept();  // as the Save button does
    });
    EXPECT_EQ(shownDir, QDir(folder.path()).absolutePath());
    EXPECT_EQ(shownName, "position_log");
    EXPECT_EQ(filters, QStringList({"CSV (comma separated) (*.csv)", "Text (*.txt)", "Any (*)"}));
    if (c.typed == nullptr) {
      EXPECT_FALSE(choice.has_value());
      continue;
    }
    ASSERT_TRUE(choice.has_value());
    EXPECT_EQ(choice->path, dir + "/" + c.file);
    EXPECT_EQ(choice->fileType, c.filter);
  }
}

// The name that gets written is the one the overwrite question is about.
TEST_F(QtDesktopTest, SaveDialogAsksAboutTheFileWithItsExtension) {
  QTemporaryDir folder;
  ASSERT_TRUE(folder.isValid());
  QFile existing(folder.filePath("log.csv"));
  ASSERT_TRUE(existing.open(QIODevice::WriteOnly));
  existing.close();
  QString question;
  const std::optional<SaveChoice> choice =
      AskSave(desktop, form->window(), folder.path().toStdString(), [&](QFileDialog& d) {
        QTimer::singleShot(0, [&] {
          if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            question = box->text();
            box->button(QMessageBox::No) != nullptr ? box->button(QMessageBox::No)->click() : box->reject();
          }
        });
        d.selectFile("log");
        static_cast<QDialog&>(d).accept();  // asks, is told no, stays open
        if (d.isVisible()) d.reject();
      });
  EXPECT_FALSE(choice.has_value());
  EXPECT_TRUE(question.contains("log.csv")) << question.toStdString();
}

TEST(SaveDialog, FiltersOnePerType) {
  EXPECT_EQ(qtui::SaveFilters({{u"CSV (comma separated)", u"*.csv"}, {u"Text", u"*.txt;*.log"}}),
            QStringList({"CSV (comma separated) (*.csv)", "Text (*.txt;*.log)"}));
  EXPECT_TRUE(qtui::SaveFilters({}).isEmpty());
}

TEST(SaveDialog, ExtensionOfAPattern) {
  const struct {
    const char16_t* pattern;
    const char* ext;
  } cases[] = {
      {u"*.csv", ".csv"}, {u"*.csv;*.txt", ".csv"}, {u"*.tar.gz", ""}, {u"*", ""},     {u"*.*", ""},
      {u"*.c?v", ""},     {u"data.csv", ""},        {u"*.", ""},       {u"*.c\u00e4", ""}, {u"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(ui::ExtensionOfPattern(c.pattern), c.ext) << U8(c.pattern);
}

TEST(SaveDialog, ExtensionAddedOnlyWhereTheNameHasNone) {
  const struct {
    const char* path;
    const char* ext;
    const char* expected;
  } cases[] = {
      {"/home/u/log", ".csv", "/home/u/log.csv"},
      {"/home/u/log.txt", ".csv", "/home/u/log.txt"},
      {"/home/u/log.csv", ".csv", "/home/u/log.csv"},
      {"/home/u.d/log", ".csv", "/home/u.d/log.csv"},  // a dot in a folder is not the name's
      {"C:\\Users\\u.d\\log", ".csv", "C:\\Users\\u.d\\log.csv"},
      {"/home/u/.hidden", ".csv", "/home/u/.hidden.csv"},
      {"/home/u/log.", ".csv", "/home/u/log."},
      {"/home/u/log", "", "/home/u/log"},
      {"/home/u/", ".csv", "/home/u/"},
      {"log", ".csv", "log.csv"},
  };
  for (const auto& c : cases) EXPECT_EQ(ui::WithDefaultExtension(c.path, c.ext), c.expected) << c.path;
}

TEST(Desktop, DocumentsFolderIsTheUsersAndStaysUncreated) {
  QTemporaryDir home;
  ASSERT_TRUE(home.isValid());
  const QByteArray oldHome = qgetenv("HOME"), oldConfig = qgetenv("XDG_CONFIG_HOME");
  qputenv("HOME", home.path().toLocal8Bit());
  qputenv("XDG_CONFIG_HOME", (home.path() + "/.config").toLocal8Bit());
  qtui::QtDesktop desktop;
  const std::string folder = desktop.DocumentsFolder();
  qputenv("HOME", oldHome);
  if (oldConfig.isNull()) qunsetenv("XDG_CONFIG_HOME"); else qputenv("XDG_CONFIG_HOME", oldConfig);
  EXPECT_EQ(folder, (home.path() + "/Documents").toStdString());
  EXPECT_FALSE(QFileInfo::exists(home.path() + "/Documents"));
}

}  // namespace
}  // namespace tarvex::testing
