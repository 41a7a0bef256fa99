/*
 * Runs the wait between two chips as a modal dialog driven by a timer. The state lives in the
 * shared AutoWait, and the controls are only a copy of it made by ShowState. Each tick runs the
 * shell's poll, refreshes the controls and closes the dialog once AutoWait.shown has gone false.
 * The stop button and Escape share one way out.
 */
#include "shell/forms/auto_pro.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

#include "shell/continuous.h"
#include "shell/forms/qt_text.h"
#include "shell/startup.h"

TAutoPro1* AutoPro1 = nullptr;

TAutoPro1::TAutoPro1(QWidget* owner)
    : QDialog(owner, Qt::Tool | Qt::WindowStaysOnTopHint | Qt::CustomizeWindowHint | Qt::WindowTitleHint) {
  setObjectName("AutoPro1");
  setFixedSize(301, 79);
  Edit1 = new QLineEdit(this);
  Edit1->setObjectName("Edit1");
  Edit1->setReadOnly(true);
  Edit1->setGeometry(8, 8, 200, 23);
  Button1 = new QPushButton(this);
  Button1->setObjectName("Button1");
  Button1->setGeometry(216, 8, 77, 25);
  Label1 = new QLabel("Pin status", this);
  Label1->setObjectName("Label1");
  Label1->setGeometry(8, 40, 80, 16);
  Label1->hide();
  Label2 = new QLabel(this);
  Label2->setObjectName("Label2");
  Label2->setGeometry(8, 44, 285, 24);
  Label2->setStyleSheet("color: red");
  Label2->hide();
  Timer1 = new QTimer(this);
  Timer1->setObjectName("Timer1");
  Timer1->setInterval(kAutoWaitPollMs);
  connect(Timer1, &QTimer::timeout, this, &TAutoPro1::Timer1Timer);
  connect(Button1, &QPushButton::clicked, this, &TAutoPro1::Button1Click);
}

void TAutoPro1::FormCreate() { AutoProCreate(); }

int TAutoPro1::Wait(int32_t gnd, uint64_t reserved, uint64_t mask) {
  // The 64-bit mask is passed as two halves, low first: 0x0000000200000001 gives 1 and then 2.
  ArmAutoWait(gnd, int32_t(reserved), 0, int32_t(uint32_t(mask)), int32_t(uint32_t(mask >> 32)));
  AutoWait.shown = true;
  ShowState();
  Timer1->start();
  exec();
  Timer1->stop();
  AutoWait.shown = false;
  // The answer is read from AutoWait, not from exec(), so the code handed to done() does not reach
  // the caller.
  return AutoWait.WaitResult;
}

void TAutoPro1::CentreOn(const QWidget* main) {
  if (!main) return;
  // For a main window at x 100 and 800 wide, this window, 301 wide, goes to 100 + 400 - 150 = 350.
  move(main->x() + main->width() / 2 - width() / 2, main->y() + main->height() / 2 - height() / 2);
}

void TAutoPro1::Timer1Timer() {
  const int pause = ::Timer1Timer();
  ShowState();
  if (!AutoWait.shown) {
    Timer1->stop();
    done(AutoWait.WaitResult);
    return;
  }
  if (pause > 0) {
    // The finished chip is out: the next poll after the pause; events go on meanwhile.
    Timer1->stop();
    QTimer::singleShot(pause, this, [this] {
      // The run may have been stopped during the pause. Without this test the timer would start
      // again behind a closed window.
      if (AutoWait.shown && AutoWait.timerOn) Timer1->start();
    });
  }
}

void TAutoPro1::Button1Click() {
  ::Button1Click();
  Timer1->stop();
  done(0);
}

void TAutoPro1::reject() { Button1Click(); }

void TAutoPro1::ShowState() {
  Edit1->setText(Q(AutoWait.Edit1));
  Button1->setText(Q(AutoWait.Button1));
  Label2->setText(Q(AutoWait.Label2));
  Label2->setVisible(AutoWait.label2Visible);
}
