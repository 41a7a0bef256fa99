/*
 * Lets the operator search the buffer by ASCII text or hex digits. Typing in one field rewrites
 * the other through the conversion routines, and the search itself takes its pattern from the HEX
 * field.
 */
#include "shell/forms/search_tool.h"

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "shell/buffer_view.h"
#include "shell/forms/qt_text.h"

TSearchTool* SearchTool = nullptr;

TSearchTool::TSearchTool(QWidget* parent) : QDialog(parent, Qt::Tool) {
  setObjectName("SearchTool");
  setWindowTitle(QString::fromUtf8("Поиск в буфере"));
  setModal(false);
  Label1 = new QLabel("ASCII", this);
  Label2 = new QLabel("HEX", this);
  Edit1 = new QLineEdit(this);
  Edit1->setObjectName("Edit1");
  Edit1->setMaxLength(kSearchTextLimit);
  Edit2 = new QLineEdit(this);
  Edit2->setObjectName("Edit2");
  // A byte takes two hex digits, so a 4-byte pattern needs 8 characters.
  Edit2->setMaxLength(int(2 * kSearchPatternLimit));
  FindNext = new QPushButton(QString::fromUtf8("Следующий"), this);
  FindNext->setObjectName("FindNext");
  // Dialog buttons are auto-default in Qt; without this, Enter in a field would press the button.
  FindNext->setAutoDefault(false);
  auto* layout = new QGridLayout(this);
  layout->addWidget(Label1, 0, 0);
  layout->addWidget(Edit1, 0, 1);
  layout->addWidget(Label2, 1, 0);
  layout->addWidget(Edit2, 1, 1);
  layout->addWidget(FindNext, 2, 1, Qt::AlignRight);
  resize(360, 110);

  // textEdited reports typing but not setText, so the two fields do not keep rewriting each other.
  connect(Edit1, &QLineEdit::textEdited, this, &TSearchTool::Edit1KeyUp);
  connect(Edit2, &QLineEdit::textEdited, this, &TSearchTool::Edit2KeyUp);
  connect(FindNext, &QPushButton::clicked, this, &TSearchTool::FindNextClick);
}

void TSearchTool::Edit1KeyUp() { Edit2->setText(Q(SearchHexFromAscii(Edit1->text().toStdString()))); }

void TSearchTool::Edit2KeyUp() { Edit1->setText(Q(SearchAsciiFromHex(Edit2->text().toStdString()))); }

// The view follows through BufferViewChanged; a miss shows its message.
void TSearchTool::FindNextClick() { ::FindNextClick(Edit2->text().toStdString()); }
