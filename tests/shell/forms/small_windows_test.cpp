#include <gtest/gtest.h>

#include <QApplication>
#include <QExposeEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QWindow>
#include <stdexcept>

#include "link/link_state.h"
#include "shell/forms/disp_timer.h"
#include "shell/forms/qt_ui.h"
#include "shell/forms/show_bad_pin.h"
#include "shell/forms/wait_form.h"
#include "support/recording_ui.h"

namespace {

TEST(BadPinDialog, ReturnsEachOfItsThreeAnswers) {
  RecordingUiScope scope;
  ProgrammerModel = 2004;
  TShowBadPin dialog(nullptr);
  QtUi ui;
  ui.AttachBadPinDialog(&dialog);
  const struct {
    QPushButton* button;
    int answer;
  } cases[] = {
      {dialog.Button3, kBadPinRetry},
      {dialog.Button2, kBadPinIgnore},
      {dialog.Button1, kBadPinCancel},
  };
  for (const auto& c : cases) {
    QTimer::singleShot(0, [&] {
      // Escape does not close it: only its buttons do.
      QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
      QApplication::sendEvent(&dialog, &escape);
      EXPECT_TRUE(dialog.isVisible());
      c.button->click();
    });
    EXPECT_EQ(ui.BadPinDialog({1, 40}), c.answer);
    EXPECT_FALSE(dialog.isVisible());
  }
  EXPECT_EQ(dialog.Button3->text(), QString::fromUtf8("Снова"));
  EXPECT_EQ(dialog.Label1->text(), QString::fromUtf8("Обнаружен неконтакт (красные отметки)"));
  // Pin 1 is marked red inside its green bar at the top left; pin 2 is only green.
  QImage picture = dialog.Image1->pixmap().toImage();
  EXPECT_EQ(picture.pixelColor(41, 59), QColor(255, 0, 0));
  EXPECT_EQ(picture.pixelColor(41, 67), QColor(0, 0x80, 0));
}

TEST(SmallWindows, SplashShowsOurPictureAndWaitBoxComesAndGoes) {
  QtUi ui;
  ui.SplashShow();
  ASSERT_NE(ui.Splash(), nullptr);
  EXPECT_EQ(ui.Splash()->windowTitle(), QString::fromUtf8("Инициализация..."));
  EXPECT_EQ(ui.Splash()->Image1->pixmap().size(), QSize(320, 200));
  ui.SplashClose();
  EXPECT_EQ(ui.Splash(), nullptr);

  TDispTimer1 box(nullptr);
  ui.AttachWaitBox(&box);
  ui.WaitBoxShow();
  EXPECT_TRUE(box.isVisible());
  EXPECT_EQ(box.windowTitle(), QString::fromUtf8("Ждите...   "));
  ui.WaitBoxHide();
  EXPECT_FALSE(box.isVisible());
}

// Start-up blocks right after the splash shows (detection may wait seconds for
// a programmer): the splash is painted on its mapped window before it returns,
// also when the window system maps it a while after it was shown.
TEST(SmallWindows, SplashIsPaintedBeforeStartUpGoesOn) {
  class LateExposure : public QObject {
   public:
    TWaitForm* splash = nullptr;
    bool delayed = false;
    bool painted = false;
    bool eventFilter(QObject* watched, QEvent* event) override {
      QWindow* window = splash->windowHandle();
      if (event->type() == QEvent::Expose && watched == window && !delayed) {
        delayed = true;
        QTimer::singleShot(30, window, [window] {
          QExposeEvent late(QRegion(QRect(QPoint(), window->size())));
          QCoreApplication::sendEvent(window, &late);
        });
        return true;
      }
      if (watched == splash && event->type() == QEvent::Paint && window->isExposed()) painted = true;
      return false;
    }
  } watch;
  TWaitForm splash;
  watch.splash = &splash;
  splash.winId();  // its window exists before it shows
  qApp->installEventFilter(&watch);
  splash.ShowAtOnce();
  qApp->removeEventFilter(&watch);
  EXPECT_TRUE(watch.delayed);
  EXPECT_TRUE(watch.painted);
}

// An error thrown by a handler reaches the application object, which shows it.
class Throwing : public QObject {
 public:
  bool standard = true;
  bool event(QEvent* e) override {
    if (e->type() != QEvent::User) return QObject::event(e);
    if (standard) throw std::runtime_error("handler failed");
    throw 7;
  }
};

TEST(ApplicationObject, ShowsErrorsThatReachTheMessageLoop) {
  RecordingUiScope scope;
  Throwing object;
  QEvent first(QEvent::User);
  QApplication::sendEvent(&object, &first);
  object.standard = false;
  QEvent second(QEvent::User);
  QApplication::sendEvent(&object, &second);
  EXPECT_EQ(scope.ui.messages, (std::vector<std::string>{"handler failed", ""}));
}

}  // namespace
