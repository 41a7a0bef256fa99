// The auto-programming window of continuous mode. It is the last form created,
// and its creation ends the program's start-up.
#pragma once

#include <QDialog>

class TAutoPro1 : public QDialog {
  Q_OBJECT
 public:
  explicit TAutoPro1(QWidget* owner);

  // End of start-up: driver check, programmer state check, command-line file.
  void FormCreate();
};

extern TAutoPro1* AutoPro1;
