// The progress window: a small tool window on top, captioned with the running
// operation's title, with one progress bar.
#pragma once

#include <QWidget>

class QProgressBar;

class TDispRun1 : public QWidget {
  Q_OBJECT
 public:
  explicit TDispRun1(QWidget* owner);

  QProgressBar* ProgressBar1;

  // Moves the window to the owner's top-left corner plus 240 pixels each way.
  void PlaceBesideOwner();

 protected:
  void changeEvent(QEvent* event) override;  // closes itself when it loses the focus

 private:
  QWidget* owner_;
};

extern TDispRun1* DispRun1;
