// The wait box: a small window on top with a running bar during long waits.
#pragma once

#include <QWidget>

class QProgressBar;

class TDispTimer1 : public QWidget {
  Q_OBJECT
 public:
  explicit TDispTimer1(QWidget* owner);

  QProgressBar* ProgressBar1;

  // Shown without waiting, centred on the desktop, painted at once.
  void ShowWaitBox();
};

extern TDispTimer1* DispTimer1;
