// The USB access dialog: installs access to the programmer, then polls the link
// once a second until it is ready or 30 seconds have passed.
#pragma once

#include <QDialog>

class QLabel;
class QProgressBar;
class QPushButton;
class QTimer;

class TChangeUsb1 : public QDialog {
  Q_OBJECT
 public:
  explicit TChangeUsb1(QWidget* owner);

  QLabel* Label1;
  QPushButton* ButtonV10;
  QProgressBar* ProgressBar1;
  QTimer* Timer1;

  void V1000Click();
  void Timer1Timer();

 protected:
  void done(int result) override;  // FormClose: the timer stops
};

extern TChangeUsb1* ChangeUsb1;
