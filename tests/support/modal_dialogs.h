// Window tests answer the program's modal dialogs from timers: a dialog the
// test expects is operated when it shows, and one nobody expected fails the test
// instead of waiting for ever. Window tests only.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <string>

// Runs `operate` once on the next modal window of type T; fails, and closes
// whatever modal window there is, when none comes. The timers belong to `owner`,
// which goes with the test.
template <typename T>
void OnModal(QObject& owner, std::function<void(T*)> operate) {
  auto* poll = new QTimer(&owner);
  auto* deadline = new QTimer(&owner);
  deadline->setSingleShot(true);
  QObject::connect(deadline, &QTimer::timeout, poll, [poll] {
    poll->stop();
    ADD_FAILURE() << "no " << T::staticMetaObject.className() << " was shown";
    if (QWidget* other = QApplication::activeModalWidget()) {
      ADD_FAILURE() << "instead: " << other->metaObject()->className() << " "
                    << other->windowTitle().toStdString();
      if (auto* box = qobject_cast<QMessageBox*>(other)) ADD_FAILURE() << box->text().toStdString();
      other->close();  // never hang
    }
  });
  QObject::connect(poll, &QTimer::timeout, [poll, deadline, operate] {
    auto* modal = qobject_cast<T*>(QApplication::activeModalWidget());
    if (!modal || !modal->isVisible()) return;
    poll->stop();
    deadline->stop();
    operate(modal);
  });
  poll->start(5);
  deadline->start(30000);  // only a failing test waits this long
}

// Types the path into a file dialog's name field and presses its Open or Save button.
inline void TypeAndAccept(QFileDialog* dialog, const std::string& path) {
  auto* name = dialog->findChild<QLineEdit*>("fileNameEdit");
  ASSERT_NE(name, nullptr);
  dialog->selectFile(QString::fromStdString(path));  // not the file chosen the time before
  name->setText(QString::fromStdString(path));
  static_cast<QDialog*>(dialog)->accept();
}

// Fails and closes a modal dialog that stays up for `ticks` ticks of two seconds.
// A dialog a test operates is gone within a tick or two even on a loaded machine;
// one still up after several is nobody's.
class ModalWatchdog {
 public:
  explicit ModalWatchdog(int ticks = 5) : ticks_(ticks) {
    QObject::connect(&timer_, &QTimer::timeout, [this] {
      QWidget* modal = QApplication::activeModalWidget();
      if (!modal || modal != last_) {
        last_ = modal;
        seen_ = 0;
        return;
      }
      if (++seen_ < ticks_) return;
      ADD_FAILURE() << "unexpected dialog: " << modal->windowTitle().toStdString();
      modal->close();
      last_ = nullptr;
    });
    start();
  }
  void start() { timer_.start(2000); }
  void stop() { timer_.stop(); }

 private:
  int ticks_;
  QTimer timer_;
  QPointer<QWidget> last_;
  int seen_ = 0;
};
