// The buffer page of the main window: the hex view, which paints only the lines
// on screen, the fuse-map, JEDEC-text and third text views, the scroll bar with
// its position bubble and the panel with the sum, the caret address and the
// code and data buttons. It shows BufferView and hands keys, clicks and the
// scroll bar to the shell's buffer view.
#pragma once

#include <QWidget>

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QScrollBar;
class QStackedWidget;
class TMainForm;

// RichEdit1: the byte or word view of one screen.
class THexView : public QWidget {
  Q_OBJECT
 public:
  explicit THexView(QWidget* parent = nullptr);

  QSize sizeHint() const override;
  // Screen position of a point in the widget: (line, column).
  std::pair<int, int> PositionAt(const QPoint& point) const;

 signals:
  // The caret, the buffer or the screen changed through this view.
  void Changed();
  // The wheel asks to scroll by some lines.
  void WheelLines(int lines);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  bool focusNextPrevChild(bool next) override { return false; }

 private:
  int CharWidth() const;
  int LineHeight() const;
  QFont base_;  // the fixed-pitch font; smaller only while a line would not fit
};

class TBufferPage : public QWidget {
  Q_OBJECT
 public:
  explicit TBufferPage(QWidget* parent = nullptr);

  QStackedWidget* Editors;
  THexView* RichEdit1;        // hex view
  QPlainTextEdit* RichEdit3;  // fuse map
  QPlainTextEdit* RichEdit4;  // JEDEC text of JTAG devices
  QPlainTextEdit* RichEdit5;  // third text view
  QScrollBar* ScrollBar1;
  QLabel* Edit1;  // position bubble beside the scroll bar
  QWidget* Panel1;
  QLineEdit* Edit2;  // sum
  QLineEdit* Edit3;  // caret address
  QPushButton* ButtonCode;
  QPushButton* ButtonData;

  // The main window's RefreshViews: the buffer kind's editor drawn anew.
  void RefreshViews();
  // Shows BufferView as it stands.
  void ShowState();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void ScrollBar1Change(int position);
  void ShowFuseMapText();
  bool FuseKey(QKeyEvent* event);
  bool showing_ = false;
};

// Puts the buffer page into the main window's TabSheet1 and wires its commands
// (main_form_view.cpp).
void WireBufferView(TMainForm& form);
