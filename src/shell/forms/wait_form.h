// The splash window shown while the program starts.
#pragma once

#include <QWidget>

class QLabel;

class TWaitForm : public QWidget {
  Q_OBJECT
 public:
  TWaitForm();

  QLabel* Image1;
  QLabel* Label1;

  // Centred on the screen and painted before start-up goes on.
  void ShowAtOnce();
};
