/*
 * Shows the shared BufferView state in one of four stacked editors and passes the operator's input
 * back to the shell. The hex view keeps no text of its own: input changes BufferView, the Changed
 * signal leads to ShowState, and the repaint reads the page again. The fuse map and the JEDEC text
 * are ordinary text widgets that RefreshViews refills. While it does so, showing_ is set, so their
 * signals are not mistaken for the operator's actions.
 */
#include "shell/forms/buffer_page.h"

#include <QFontDatabase>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QStackedWidget>
#include <QTextBlock>
#include <QVBoxLayout>
#include <algorithm>
#include <optional>

#include "ground/shell_state.h"
#include "shell/buffer_view.h"
#include "shell/forms/qt_text.h"
#include "shell/jedec.h"

namespace {

constexpr int kMargin = 4;
constexpr int kWheelLines = 3;

QString JoinLines(const TextLines& lines) { return Q(lines).join('\n'); }

TextLines SplitLines(const QString& text) {
  TextLines lines;
  // Splitting an empty string would give one empty line, so an emptied editor is caught here and
  // yields no lines at all.
  if (text.isEmpty()) return lines;
  for (const QString& line : text.split('\n')) lines.push_back(line.toStdString());
  return lines;
}

QPlainTextEdit* TextView(const char* name, QWidget* parent) {
  auto* view = new QPlainTextEdit(parent);
  view->setObjectName(name);
  view->setReadOnly(true);
  view->setTextInteractionFlags(Qt::TextSelectableByKeyboard | Qt::TextSelectableByMouse);
  view->setLineWrapMode(QPlainTextEdit::NoWrap);
  view->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
  return view;
}

std::optional<ViewKey> NavigationKey(int key) {
  switch (key) {
    case Qt::Key_Left:
      return ViewKey::Left;
    case Qt::Key_Right:
      return ViewKey::Right;
    case Qt::Key_Up:
      return ViewKey::Up;
    case Qt::Key_Down:
      return ViewKey::Down;
    case Qt::Key_Home:
      return ViewKey::Home;
    case Qt::Key_End:
      return ViewKey::End;
    case Qt::Key_PageUp:
      return ViewKey::PageUp;
    case Qt::Key_PageDown:
      return ViewKey::PageDown;
    default:
      return std::nullopt;
  }
}

// A typed character, not a shortcut.
std::optional<char16_t> TypedKey(const QKeyEvent* event) {
  if (event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) return std::nullopt;
  QString text = event->text();
  // Enter, Backspace and Escape carry no printable character and are turned away here. Shift is
  // allowed, since it only selects another character.
  if (text.size() != 1 || !text[0].isPrint()) return std::nullopt;
  return char16_t(text[0].unicode());
}

}  // namespace

THexView::THexView(QWidget* parent) : QWidget(parent) {
  setObjectName("RichEdit1");
  base_ = QFontDatabase::systemFont(QFontDatabase::FixedFont);
  setFont(base_);
  setFocusPolicy(Qt::StrongFocus);
  // Qt no longer clears the background before painting, so paintEvent has to fill the whole
  // rectangle itself.
  setAttribute(Qt::WA_OpaquePaintEvent);
  setCursor(Qt::IBeamCursor);
}

// Kept at 1 or more because PositionAt divides by it. The same holds for LineHeight.
int THexView::CharWidth() const { return std::max(fontMetrics().horizontalAdvance(QLatin1Char('0')), 1); }

int THexView::LineHeight() const { return std::max(fontMetrics().height(), 1); }

QSize THexView::sizeHint() const {
  return {2 * kMargin + kByteLineLength * CharWidth(), 2 * kMargin + kViewLines * LineHeight()};
}

std::pair<int, int> THexView::PositionAt(const QPoint& point) const {
  int line = (point.y() - kMargin) / LineHeight();
  // Half a cell is added so that a click goes to the nearest gap between characters. With cells 8
  // wide, 13 pixels into the text gives (13 + 4) / 8 = 2, while 11 pixels gives 1. Only the lower
  // end is limited here; a point beyond the text yields a line or column beyond it.
  int column = (point.x() - kMargin + CharWidth() / 2) / CharWidth();
  return {std::max(line, 0), std::max(column, 0)};
}

// Only the lines on screen are formatted and drawn, one character per cell.
void THexView::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), palette().base());
  const int cw = CharWidth();
  const int lh = LineHeight();
  const int ascent = fontMetrics().ascent();
  std::pair<int32_t, int32_t> from{BufferView.anchorLine, BufferView.anchorColumn};
  std::pair<int32_t, int32_t> to{BufferView.caretLine, BufferView.caretColumn};
  // Pairs compare by line first, then by column. A drag from (2, 10) back to (1, 50) is therefore
  // swapped to start at (1, 50). The end is exclusive, so an anchor equal to the caret selects
  // nothing.
  if (to < from) std::swap(from, to);
  const std::vector<std::string> lines = PageLines();
  for (int32_t line = 0; line < int32_t(lines.size()); ++line) {
    const std::string& text = lines[size_t(line)];
    const int y = kMargin + line * lh;
    for (int32_t column = 0; column < int32_t(text.size()); ++column) {
      const int x = kMargin + column * cw;
      std::pair<int32_t, int32_t> at{line, column};
      bool selected = from <= at && at < to;
      bool red = std::find(BufferView.redMarks.begin(), BufferView.redMarks.end(), at) != BufferView.redMarks.end();
      if (selected) p.fillRect(x, y, cw, lh, palette().highlight());
      // A red mark keeps its colour inside a selection too; only the background changes there.
      p.setPen(red ? QColor(Qt::red) : selected ? palette().highlightedText().color() : palette().text().color());
      p.drawText(x, y + ascent, QString(QLatin1Char(text[size_t(column)])));
    }
  }
  if (hasFocus() && !lines.empty()) {
    p.setPen(palette().text().color());
    // The caret stands on the left edge of its cell, matching the gaps that PositionAt counts.
    const int x = kMargin + BufferView.caretColumn * cw;
    const int y = kMargin + BufferView.caretLine * lh;
    p.drawLine(x, y, x, y + lh - 1);
  }
}

void THexView::keyPressEvent(QKeyEvent* event) {
  // Navigation is tried before typing, and Shift makes it extend the selection. A key that is
  // neither goes to the base class, so Qt can offer it to the parent widgets.
  if (auto key = NavigationKey(event->key())) {
    BufferViewKey(*key, event->modifiers() & Qt::ShiftModifier);
    emit Changed();
    return;
  }
  if (auto typed = TypedKey(event)) {
    char16_t key = *typed;
    BufferViewEdit(key);
    emit Changed();
    return;
  }
  QWidget::keyPressEvent(event);
}

void THexView::mousePressEvent(QMouseEvent* event) {
  setFocus();
  auto [line, column] = PositionAt(event->position().toPoint());
  PlaceCaret(line, column, event->modifiers() & Qt::ShiftModifier);
  emit Changed();
}

void THexView::mouseMoveEvent(QMouseEvent* event) {
  if (!(event->buttons() & Qt::LeftButton)) return;
  auto [line, column] = PositionAt(event->position().toPoint());
  // Dragging moves only the caret end. The anchor stays where the press put it.
  PlaceCaret(line, column, true);
  emit Changed();
}

void THexView::resizeEvent(QResizeEvent* event) {
  QFont fitted = base_;
  // The search starts from base_, not from the current font, so a widened window gets its larger
  // letters back. From 10 points it tries 10, 9.5 and so on down to 6.5. When none fits, the last
  // size tried stays and the lines are cut off at the right.
  for (qreal size = base_.pointSizeF(); size > 6; size -= 0.5) {
    fitted.setPointSizeF(size);
    if (2 * kMargin + kByteLineLength * QFontMetrics(fitted).horizontalAdvance(QLatin1Char('0')) <= width()) break;
  }
  if (fitted != font()) setFont(fitted);
  QWidget::resizeEvent(event);
}

void THexView::wheelEvent(QWheelEvent* event) {
  // One wheel notch is 120 units. A delta of 240 gives 2 steps and so -6 lines, towards the start
  // of the buffer; less than 120 in one event gives no step.
  int steps = event->angleDelta().y() / 120;
  if (steps != 0) emit WheelLines(-steps * kWheelLines);
  event->accept();
}

TBufferPage::TBufferPage(QWidget* parent) : QWidget(parent) {
  setObjectName("BufferPage");
  Editors = new QStackedWidget(this);
  RichEdit1 = new THexView(Editors);
  RichEdit3 = TextView("RichEdit3", Editors);
  RichEdit4 = TextView("RichEdit4", Editors);
  RichEdit5 = TextView("RichEdit5", Editors);
  // ShowState uses BufferView.editor directly as the stack index, so changing this order would
  // show the wrong editor.
  for (QWidget* editor : std::initializer_list<QWidget*>{RichEdit1, RichEdit3, RichEdit4, RichEdit5})
    Editors->addWidget(editor);  // in the order of the editor numbers

  ScrollBar1 = new QScrollBar(Qt::Vertical, this);
  ScrollBar1->setObjectName("ScrollBar1");
  ScrollBar1->setPageStep(kViewLines);
  Edit1 = new QLabel(this);
  Edit1->setObjectName("Edit1");
  Edit1->setFrameShape(QFrame::Box);
  Edit1->setAutoFillBackground(true);
  Edit1->setFixedHeight(23);
  Edit1->hide();

  Panel1 = new QWidget(this);
  Panel1->setObjectName("Panel1");
  Edit2 = new QLineEdit(Q(BufferView.sumText), Panel1);
  Edit2->setObjectName("Edit2");
  Edit3 = new QLineEdit(Panel1);
  Edit3->setObjectName("Edit3");
  for (QLineEdit* edit : {Edit2, Edit3}) {
    edit->setReadOnly(true);
    edit->setFixedHeight(23);
    // Without focus these fields cannot draw the keyboard away from the editor.
    edit->setFocusPolicy(Qt::NoFocus);
  }
  ButtonCode = new QPushButton(Panel1);
  ButtonCode->setObjectName("ButtonCode");
  ButtonData = new QPushButton(Panel1);
  ButtonData->setObjectName("ButtonData");
  ButtonData->hide();
  auto* panelLayout = new QHBoxLayout(Panel1);
  panelLayout->setContentsMargins(0, 0, 0, 0);
  panelLayout->addWidget(Edit2);
  panelLayout->addWidget(Edit3);
  panelLayout->addWidget(ButtonCode);
  panelLayout->addWidget(ButtonData);
  panelLayout->addStretch(1);

  auto* upper = new QHBoxLayout;
  upper->addWidget(Editors, 1);
  upper->addWidget(ScrollBar1);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(2, 2, 2, 2);
  layout->addLayout(upper, 1);
  layout->addWidget(Panel1);

  connect(ScrollBar1, &QScrollBar::valueChanged, this, &TBufferPage::ScrollBar1Change);
  ScrollBar1->installEventFilter(this);
  connect(RichEdit1, &THexView::Changed, this, &TBufferPage::ShowState);
  // The wheel moves the scroll bar rather than the view, so the bar's range limits it and it takes
  // the same path as dragging the handle.
  connect(RichEdit1, &THexView::WheelLines, this,
          [this](int lines) { ScrollBar1->setValue(ScrollBar1->value() + lines); });
  connect(RichEdit3, &QPlainTextEdit::cursorPositionChanged, this, [this] {
    if (!showing_) FuseAtCaret(FuseMap, FuseViewLines, RichEdit3->textCursor().position());
  });
  RichEdit3->installEventFilter(this);
  // The JEDEC text of a JTAG device is edited as text; what is typed is what is
  // written to the chip, saved and kept in the project.
  RichEdit4->setReadOnly(false);
  RichEdit4->setTextInteractionFlags(Qt::TextEditorInteraction);
  connect(RichEdit4, &QPlainTextEdit::textChanged, this, [this] {
    // Without this test, refilling the editor in RefreshViews would copy the text back into
    // JedecTextLines and mark the project as changed.
    if (showing_) return;
    JedecTextLines = SplitLines(RichEdit4->toPlainText());
    ProjectChangeFlags |= 1;
  });
  connect(ButtonCode, &QPushButton::clicked, this, [this] {
    CodeBufferExecute();
    ShowState();
  });
  connect(ButtonData, &QPushButton::clicked, this, [this] {
    DataBufferExecute();
    ShowState();
  });
  ShowState();
}

// Only the text editor in use is refilled. The hex view needs no text, as the update at the end of
// ShowState makes it paint from the current page.
void TBufferPage::RefreshViews() {
  DrawBufferViews();
  showing_ = true;
  if (BufferView.editor == 1) ShowFuseMapText();
  if (BufferView.editor == 2) RichEdit4->setPlainText(JoinLines(JedecTextLines));
  showing_ = false;
  ShowState();
}

void TBufferPage::ShowState() {
  Editors->setCurrentIndex(BufferView.editor);
  const bool hexView = BufferView.editor == 0;
  ScrollBar1->setVisible(hexView);
  Panel1->setVisible(hexView);
  {
    // Setting the range or value would otherwise emit valueChanged, which runs ScrollBar1Change.
    // That calls ShowState again and would pop up the bubble without any scrolling by the
    // operator.
    QSignalBlocker quiet(ScrollBar1);
    ScrollBar1->setRange(0, std::max(ViewEnd / kLineBytes, 0));
    ScrollBar1->setValue(BufferView.scrollPosition);
  }
  Edit2->setText(Q(BufferView.sumText));
  Edit3->setText(Q(BufferView.caretText));
  ButtonCode->setText(Q(BufferView.codeCaption));
  ButtonData->setText(Q(BufferView.dataCaption));
  ButtonData->setVisible(BufferView.dataVisible);
  RichEdit1->update();
}

void TBufferPage::ScrollBar1Change(int position) {
  ::ScrollBar1Change(position);
  ShowState();
  // The bubble shows where the screen starts, level with the scroll bar's handle.
  int maximum = std::max(ScrollBar1->maximum(), 1);
  // The bubble travels from 18 pixels below the top of the bar to 39 above its bottom. With a
  // height of 257, a maximum of 100 and position 50, it lands at 200 * 50 / 100 + 18 = 118.
  // ShowState may just have shortened the range, hence the limit on position.
  int top = (ScrollBar1->height() - 57) * std::min(position, maximum) / maximum + 18;
  Edit1->setText(Q(BufferView.bubbleText));
  Edit1->adjustSize();
  Edit1->setFixedHeight(23);
  // The negative x puts the bubble left of the bar with a gap of 2 pixels.
  QPoint at = ScrollBar1->mapTo(this, QPoint(-Edit1->width() - 2, top));
  Edit1->move(at);
  Edit1->show();
  Edit1->raise();
}

void TBufferPage::ShowFuseMapText() {
  RichEdit3->setPlainText(JoinLines(FuseViewLines));
  QTextCursor cursor = RichEdit3->textCursor();
  // characterCount includes the closing paragraph mark, so subtracting 1 gives the last valid
  // position. An empty document gives 0, and one with three characters gives 3 instead of 6.
  cursor.setPosition(std::min(6, RichEdit3->document()->characterCount() - 1));
  RichEdit3->setTextCursor(cursor);
  // Called directly because showing_ silences the cursor handler during RefreshViews.
  FuseAtCaret(FuseMap, FuseViewLines, cursor.position());
}

bool TBufferPage::FuseKey(QKeyEvent* event) {
  auto typed = TypedKey(event);
  // Arrows, paging and shortcuts are left to the text view, which moves its caret or copies as
  // usual.
  if (!typed) return false;
  char16_t key = *typed;
  // EditFuseKey is given no caret position, so the current one has to be handed over here first.
  FuseAtCaret(FuseMap, FuseViewLines, RichEdit3->textCursor().position());
  FuseEdit edit = EditFuseKey(FuseMap, FuseViewLines, key);
  if (edit.changed) {
    QTextBlock block = RichEdit3->document()->findBlockByNumber(edit.line);
    QTextCursor cursor(block);
    cursor.setPosition(block.position() + edit.column);
    // Selecting the one old character makes insertText replace it, so the line keeps its length
    // and the columns after it stay in place. For a block starting at 100 and column 8, positions
    // 108 to 109 are selected.
    cursor.setPosition(block.position() + edit.column + 1, QTextCursor::KeepAnchor);
    QTextCharFormat red;
    red.setForeground(Qt::red);
    showing_ = true;
    cursor.insertText(QString(QChar(key)), red);
    showing_ = false;
    // Done after showing_ is cleared, so that a caret moved past the new character is reported to
    // FuseAtCaret by the cursor handler.
    RichEdit3->setTextCursor(cursor);
  }
  return true;  // the view stays read-only: only fuse keys change it
}

bool TBufferPage::eventFilter(QObject* watched, QEvent* event) {
  // The event is not consumed here; it goes on to the base filter, so the scroll bar still
  // receives its own Leave.
  if (watched == ScrollBar1 && event->type() == QEvent::Leave) Edit1->hide();
  if (watched == RichEdit3 && event->type() == QEvent::KeyPress) return FuseKey(static_cast<QKeyEvent*>(event));
  return QWidget::eventFilter(watched, event);
}
