#include "shell/forms/main_form.h"

#include <QFontDatabase>
#include <QSplitter>
#include <QTabWidget>
#include <QTextEdit>

#include "shell/texts.h"

TMainForm* MainForm = nullptr;

TMainForm::TMainForm(QWidget* parent) : QMainWindow(parent) {
  setWindowTitle("Zelmor Ver2.65");
  auto* split = new QSplitter(Qt::Vertical, this);
  MainPages = new QTabWidget(split);
  for (const char* name : {"TabSheet1", "TabSheet2", "TabSheet3"}) {
    auto* page = new QWidget(MainPages);
    page->setObjectName(name);
    MainPages->addTab(page, name);
  }
  RichEdit2 = new QTextEdit(split);
  RichEdit2->setObjectName("RichEdit2");
  RichEdit2->setReadOnly(true);
  RichEdit2->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
  split->setStretchFactor(0, 3);
  split->setStretchFactor(1, 1);
  setCentralWidget(split);
  resize(730, 580);
  ApplyLanguageTexts();
}

void TMainForm::ApplyLanguageTexts() {
  MainWindowTexts texts = ApplyLanguage();
  for (int i = 0; i < MainPages->count() && i < int(texts.pages.size()); ++i) {
    MainPages->setTabText(i, QString::fromUtf8(texts.pages[size_t(i)].second.c_str()));
  }
}
