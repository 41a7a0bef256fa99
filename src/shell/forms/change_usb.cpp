/*
 * A button click starts the driver install and a one-second timer. Each tick polls once, moves the
 * bar, and then waits on, closes the dialog as accepted, or stops with the dialog still open so
 * the button can start again.
 */
#include "shell/forms/change_usb.h"

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include "link/usb_device.h"
#include "shell/driver_install.h"
#include "shell/forms/qt_text.h"

TChangeUsb1* ChangeUsb1 = nullptr;

TChangeUsb1::TChangeUsb1(QWidget* owner) : QDialog(owner) {
  setObjectName("ChangeUsb1");
  ChangeUsbTexts texts = ChangeUsbDialogTexts();
  setWindowTitle(Q(texts.caption));
  Label1 = new QLabel(Q(texts.label), this);
  ButtonV10 = new QPushButton(Q(texts.button), this);
  ButtonV10->setObjectName("ButtonV10");
  ProgressBar1 = new QProgressBar(this);
  ProgressBar1->setRange(0, kDriverPollLimit);
  ProgressBar1->setValue(0);
  Timer1 = new QTimer(this);
  Timer1->setInterval(1000);

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(Label1);
  layout->addWidget(ButtonV10);
  layout->addWidget(ProgressBar1);

  connect(ButtonV10, &QPushButton::clicked, this, &TChangeUsb1::V1000Click);
  connect(Timer1, &QTimer::timeout, this, &TChangeUsb1::Timer1Timer);
}

void TChangeUsb1::V1000Click() {
  StartDriverInstall();
  ProgressBar1->setValue(0);
  Timer1->start();
}

void TChangeUsb1::Timer1Timer() {
  DriverPoll poll = PollDriverInstall(int32_t(GetDriverVersion()));
  ProgressBar1->setValue(DriverTickCount);
  showNormal();
  activateWindow();
  if (poll == DriverPoll::Waiting) return;
  Timer1->stop();
  if (poll == DriverPoll::Ready) accept();
}

// accept(), reject() and the window frame all end here, so a dialog closed during polling leaves
// no timer running whose next tick would bring it back with showNormal().
void TChangeUsb1::done(int result) {
  Timer1->stop();
  QDialog::done(result);
}
