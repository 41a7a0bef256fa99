// The search window: an ASCII field and a HEX field that follow each other, and
// Find next, which shows the next match in the buffer view. Modeless.
#pragma once

#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;

class TSearchTool : public QDialog {
  Q_OBJECT
 public:
  explicit TSearchTool(QWidget* parent = nullptr);

  QLabel* Label1;
  QLabel* Label2;
  QLineEdit* Edit1;  // ASCII
  QLineEdit* Edit2;  // HEX
  QPushButton* FindNext;

  void Edit1KeyUp();
  void Edit2KeyUp();
  void FindNextClick();
};

extern TSearchTool* SearchTool;
