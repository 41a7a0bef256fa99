#include "shell/forms/qt_ui.h"

#include <gtest/gtest.h>

#include <QDialog>
#include <QElapsedTimer>
#include <QEvent>
#include <QMessageBox>
#include <QProgressBar>
#include <QTabWidget>
#include <QTextBlock>
#include <QTextEdit>
#include <QTimer>

#include "ground/shell_state.h"
#include "ground/texts.h"
#include "link/link_state.h"
#include "shell/forms/disp_run.h"
#include "shell/forms/main_form.h"
#include "shell/forms/qt_text.h"
#include "shell/operations.h"
#include "support/modal_dialogs.h"

namespace {

class QtUiTest : public testing::Test {
 protected:
  void SetUp() override {
    ResetLinkState();
    LanguageFlag = 0;
    CodeEnd = 0x100;
    InstallUiServices(&ui);
  }
  void TearDown() override {
    InstallUiServices(nullptr);
    CodeEnd = 0xFFFF;
  }
  TMainForm form;
  QtUi ui{&form, form.RichEdit2, form.MainPages, new TDispRun1(&form)};
};

QColor ColourOfBlock(QTextEdit* edit, int block) {
  QTextBlock b = edit->document()->findBlockByNumber(block);
  return b.begin().fragment().charFormat().foreground().color();
}

TEST_F(QtUiTest, LogLinesKeepTheirColours) {
  LogLine("Сделано.*完成");
  FailedCompareAt(0x10, 0xAB);
  ShowOpTitle(24);
  ReportResult(1);
  ASSERT_EQ(form.RichEdit2->document()->blockCount(), 2);
  EXPECT_EQ(form.RichEdit2->document()->findBlockByNumber(0).text(), "Сделано.");
  EXPECT_EQ(form.RichEdit2->document()->findBlockByNumber(1).text(), "Сверка...Ошибка в:00010:(AB)");
  EXPECT_EQ(ColourOfBlock(form.RichEdit2, 0), QColor(0, 0, 0));
  EXPECT_EQ(ColourOfBlock(form.RichEdit2, 1), QColor(255, 0, 0));
  ClearLog();
  EXPECT_TRUE(form.RichEdit2->document()->isEmpty());
}

TEST_F(QtUiTest, ProgressWindowShowsTheTitleAndTheRange) {
  form.show();
  ShowOpTitle(27);
  TDispRun1* window = form.findChild<TDispRun1*>();
  ASSERT_NE(window, nullptr);
  EXPECT_TRUE(window->isVisible());
  EXPECT_EQ(window->windowTitle(), "Чтение.");
  EXPECT_EQ(window->ProgressBar1->maximum(), 0x100);
  ShowProgress(0x80);
  EXPECT_EQ(window->ProgressBar1->value(), 0x80);
  ShowProgress(-1);
  EXPECT_FALSE(window->isVisible());
}

// Counts the paint events of a widget.
class PaintCounter : public QObject {
 public:
  int paints = 0;
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Paint) ++paints;
    return false;
  }
};

// A long operation calls the progress window again and again: while it lasts the
// window is painted and timers run, at most once per kKeepAliveMs however often
// it is called.
TEST_F(QtUiTest, ProgressCallsKeepTheProgramAliveAtABoundedRate) {
  form.show();
  ShowOpTitle(23);
  ShowProgress(0x80);
  TDispRun1* window = form.findChild<TDispRun1*>();
  ASSERT_NE(window, nullptr);
  PaintCounter counter;
  window->installEventFilter(&counter);
  int ticks = 0;
  QTimer timer;
  timer.setInterval(0);
  QObject::connect(&timer, &QTimer::timeout, [&] { ++ticks; });
  timer.start();

  QElapsedTimer clock;
  clock.start();
  int calls = 0;
  while (!clock.hasExpired(10 * kKeepAliveMs)) {
    ShowProgress(0x80);  // the bar does not move: nothing asks for a paint but the keeping alive
    ++calls;
  }
  const qint64 elapsed = clock.elapsed();
  ShowProgress(-1);
  window->removeEventFilter(&counter);

  EXPECT_GE(counter.paints, 4);
  EXPECT_GE(ticks, 4);
  EXPECT_LE(ticks, elapsed / kKeepAliveMs + 2) << calls << " calls in " << elapsed << " ms";
  EXPECT_GT(calls, ticks);
}

// A failure during an operation: the progress window, which stays on top of
// everything, is gone before the box that says why, and the box is titled with
// the program's name (not the file last loaded) and shows a warning.
TEST_F(QtUiTest, AnErrorBoxIsNotHiddenByTheProgressWindow) {
  form.show();
  SetMainCaption("/home/operator/last.hex");
  ShowOpTitle(23);
  TDispRun1* window = form.findChild<TDispRun1*>();
  ASSERT_NE(window, nullptr);
  ASSERT_TRUE(window->isVisible());
  QObject timers;
  bool progressVisible = true;
  QString title;
  QMessageBox::Icon icon = QMessageBox::NoIcon;
  OnModal<QMessageBox>(timers, [&](QMessageBox* box) {
    progressVisible = window->isVisible();
    title = box->windowTitle();
    icon = box->icon();
    box->accept();
  });
  ShowMsg("Нет связи с программатором!*没有与编程器的连接!");
  EXPECT_FALSE(progressVisible);
  EXPECT_EQ(title, "Zelmor Ver2.65");
  EXPECT_EQ(icon, QMessageBox::Warning);
}

// A box belongs to the window of ours the operator has in front (a tool window
// such as the search), else to the main window; a foreign window is no owner.
TEST_F(QtUiTest, ABoxBelongsToTheWindowInFront) {
  form.show();
  QDialog tool(&form, Qt::Tool);
  QWidget stranger;
  struct Case {
    QWidget* front;
    QWidget* owner;
  };
  for (const Case& c : {Case{&tool, &tool}, Case{&stranger, &form}, Case{nullptr, &form}}) {
    tool.hide();
    stranger.hide();
    if (c.front) {
      c.front->show();
      c.front->activateWindow();
      QApplication::processEvents();
      ASSERT_EQ(QApplication::activeWindow(), c.front);
    }
    QObject timers;
    QWidget* owner = nullptr;
    OnModal<QMessageBox>(timers, [&](QMessageBox* box) {
      owner = box->parentWidget();
      box->accept();
    });
    ShowMsg("Не найдено!*没有找到!");
    EXPECT_EQ(owner, c.owner) << (c.front ? c.front->metaObject()->className() : "none in front");
  }
}

TEST_F(QtUiTest, TextsReachTheWidgetsWhole) {
  EXPECT_EQ(Q(std::string("Сверка\0*校对", 20)).size(), 10);
  EXPECT_EQ(Q(std::vector<std::string>{"Чтение.", "读..."}), (QStringList{"Чтение.", "读..."}));
}

TEST_F(QtUiTest, MainTabsFollowTheirNumbers) {
  ShowMainTab(3);
  EXPECT_EQ(form.MainPages->currentIndex(), 2);
  ShowMainTab(1);
  EXPECT_EQ(form.MainPages->currentIndex(), 0);
}

TEST_F(QtUiTest, MainCaptionIsTheWindowTitle) {
  SetMainCaption("/home/оператор/prog.hex");
  EXPECT_EQ(form.windowTitle(), "/home/оператор/prog.hex");
}

}  // namespace
