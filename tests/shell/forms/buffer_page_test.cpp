// The buffer page and its dialogs on the real main window, offscreen: a byte
// typed into the hex view, the scroll bar, search, fill and sum, the settings
// dialog stamping the buffer, and the fuse map.
#include "shell/forms/buffer_page.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTimer>
#include <cstring>
#include <functional>

#include "ground/contract.h"
#include "ground/shell_state.h"
#include "link/link_state.h"
#include "shell/buffer_view.h"
#include "shell/forms/fill_dlg.h"
#include "shell/forms/input_hex.h"
#include "shell/forms/main_form.h"
#include "shell/forms/qt_forms.h"
#include "shell/forms/qt_ui.h"
#include "shell/forms/search_tool.h"
#include "shell/forms/setting.h"
#include "shell/jedec.h"
#include "shell/stamping.h"
#include "shell/startup.h"
#include "support/sim_link.h"
#include "support/xdg_scope.h"

namespace {

// The Qt services, with message boxes noted instead of shown modally.
class TestQtUi : public QtUi {
 public:
  void MessageBox(const std::string& text) override { messages.push_back(text); }
  std::vector<std::string> messages;
};

std::string FixedDate() { return "05.04.2024 13:45:10"; }

void Type(QWidget* widget, const QString& text) {
  for (QChar c : text) {
    QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
    QApplication::sendEvent(widget, &press);
  }
}

void Press(QWidget* widget, int key) {
  QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
  QApplication::sendEvent(widget, &press);
}

class BufferPageTest : public testing::Test {
 protected:
  void SetUp() override {
    ResetShellState();
    ResetJedec();
    ResetStartup();
    ResetStamping();
    ResetBufferView();
    CurrentDateTimeText = FixedDate;
    InstallUiServices(&ui);
    for (FormId form : kFormOrder) forms.CreateForm(form);
    ASSERT_NE(MainForm, nullptr);
    page = MainForm->BufferPage;
    ASSERT_NE(page, nullptr);
    MainForm->show();
  }
  void TearDown() override {
    InstallUiServices(nullptr);
    ResetStamping();
    ResetBufferView();
    ResetShellState();
    ResetJedec();
    ResetStartup();
  }
  // Runs `act` once the modal dialog that `trigger` opens is up.
  void WithDialog(const std::function<void()>& trigger, const std::function<void()>& act) {
    bool acted = false;
    QTimer::singleShot(0, [&] {
      acted = QApplication::activeModalWidget() != nullptr;
      act();
    });
    trigger();
    EXPECT_TRUE(acted);
  }

  SimLinkScope link{3000, "6.00"};
  XdgScope xdg;
  TestQtUi ui;
  QtForms forms{ui};
  TBufferPage* page = nullptr;
};

TEST_F(BufferPageTest, AByteTypedIntoTheView) {
  THexView* view = page->RichEdit1;
  ASSERT_EQ(BufferView.editor, 0);
  EXPECT_TRUE(view->isVisibleTo(MainForm));
  EXPECT_EQ(page->Edit2->text(), QString::fromUtf8("Сумма:0000"));  // 64 KiB of 0xFF
  EXPECT_EQ(page->ButtonCode->text(), QString::fromUtf8("Код :0000~FFFF"));
  EXPECT_FALSE(page->ButtonData->isVisibleTo(MainForm));

  // A click on the second pair of line 1, then two digits.
  QPoint at(4 + 12 * view->fontMetrics().horizontalAdvance(QLatin1Char('0')), 4 + view->fontMetrics().height() + 2);
  ASSERT_EQ(view->PositionAt(at), (std::pair<int, int>{1, 12}));
  QMouseEvent click(QEvent::MouseButtonPress, QPointF(at), QPointF(view->mapToGlobal(at)), Qt::LeftButton,
                    Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(view, &click);
  EXPECT_EQ(page->Edit3->text(), "TA:0011");
  Type(view, "a5");
  EXPECT_EQ(CodeBuffer[0x11], 0xA5);
  EXPECT_EQ(ProjectChangeFlags & 1, 1);
  EXPECT_EQ(page->Edit2->text(), QString::fromUtf8("Сумма:FFA6"));
  Type(view, "x");  // no digit: nothing
  EXPECT_EQ(CodeBuffer[0x12], 0xFF);
  QImage drawn = view->grab().toImage();  // painted with its red digits
  EXPECT_FALSE(drawn.isNull());

  // The selection goes to the clipboard.
  BufferViewKey(ViewKey::Left, true);
  BufferViewKey(ViewKey::Left, true);
  MainForm->Action("Copy")->trigger();
  EXPECT_EQ(QApplication::clipboard()->text(), "A5");

  // Keys and the scroll bar move the screen.
  PlaceCaret(15, 9);
  Press(view, Qt::Key_Down);
  EXPECT_EQ(ViewStart, 16);
  EXPECT_EQ(page->ScrollBar1->value(), 1);
  page->ScrollBar1->setValue(0x100);
  EXPECT_EQ(ViewStart, 0x1000);
  EXPECT_TRUE(page->Edit1->isVisible());
  EXPECT_EQ(page->Edit1->text(), QString::fromUtf8("Старт:1000"));
  EXPECT_EQ(page->ScrollBar1->maximum(), 0xFFF);
  MainForm->Action("CodeBuffer")->trigger();
  EXPECT_EQ(ViewStart, 0);
  EXPECT_EQ(page->ScrollBar1->value(), 0);
}

TEST_F(BufferPageTest, SearchFillAndSumDialogs) {
  std::memcpy(CodeBuffer + 0x2345, "AB", 2);
  MainForm->Action("Search")->trigger();
  ASSERT_TRUE(SearchTool->isVisible());
  EXPECT_EQ(SearchTool->FindNext->text(), QString::fromUtf8("Следующее"));
  Type(SearchTool->Edit1, "AB");
  EXPECT_EQ(SearchTool->Edit2->text(), "4142");
  SearchTool->FindNext->click();
  EXPECT_EQ(ViewStart, 0x2300);
  EXPECT_EQ(page->ScrollBar1->value(), 0x230);
  EXPECT_EQ(page->Edit3->text(), "TA:2345");
  SearchTool->FindNext->click();
  EXPECT_EQ(ui.messages, std::vector<std::string>{"Не найдено!"});
  SearchTool->hide();

  WithDialog([] { MainForm->Action("Fill")->trigger(); },
             [] {
               EXPECT_EQ(FillDlg1->windowTitle(), "Fill");
               EXPECT_EQ(FillDlg1->suitempsuiButton2->text(), QString::fromUtf8("Отмена"));
               FillDlg1->Edit1->setText("10");
               FillDlg1->Edit2->setText("1F");
               FillDlg1->Edit3->setText("0");
               FillDlg1->suitempsuiButton1->click();
             });
  EXPECT_FALSE(FillDlg1->isVisible());
  EXPECT_EQ(CodeBuffer[0x0F], 0xFF);
  EXPECT_EQ(CodeBuffer[0x10], 0x00);
  EXPECT_EQ(CodeBuffer[0x1F], 0x00);
  EXPECT_EQ(CodeBuffer[0x20], 0xFF);

  WithDialog([] { MainForm->Action("CheckSum")->trigger(); },
             [] {
               EXPECT_EQ(FillDlg1->suitempsuiButton1->text(), QString::fromUtf8("Вычислить"));
               FillDlg1->Edit1->setText("0");
               FillDlg1->Edit2->setText("20");
               FillDlg1->suitempsuiButton1->click();
               EXPECT_TRUE(FillDlg1->isVisible());  // the sum keeps the dialog open
               EXPECT_EQ(FillDlg1->Edit3->text(), "10EF");
               FillDlg1->suitempsuiButton2->click();
             });
  ASSERT_NE(InputHexDlg, nullptr);  // created, opened by no command
  ASSERT_NE(GetHex, nullptr);
}

TEST_F(BufferPageTest, SettingsDialogStampsTheBuffer) {
  WithDialog([] { MainForm->Action("Settings")->trigger(); },
             [] {
               EXPECT_EQ(Setting1->CheckBox6->text(), QString::fromUtf8("С младшего адреса"));
               EXPECT_FALSE(Setting1->Qarvel->isVisibleTo(Setting1));  // no marker file
               EXPECT_EQ(Setting1->Edit1->text(), "0fff");
               Setting1->CheckBox1->click();
               Setting1->CheckBox2->click();
               Setting1->CheckBox4->click();
               Setting1->Edit4->selectAll();
               Type(Setting1->Edit4, "100");
               Setting1->suitempButton1->click();
             });
  EXPECT_EQ(CodeBuffer[0x0FFF], 0x00);
  EXPECT_EQ(CodeBuffer[0x1000], 0x01);
  EXPECT_EQ(Setting1->Edit2->text(), "1");
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(CodeBuffer + 0x100), 16), "05.04.2024 13:45");
  EXPECT_EQ(ContactCheckEnabled, 0);
  EXPECT_EQ(ProjectChangeFlags & 4, 4);
  EXPECT_EQ(SettingFields.Edit4, "100");

  // The options list's contact check reaches the dialog's box.
  MainForm->CheckListBox2->item(0)->setCheckState(Qt::Unchecked);
  EXPECT_FALSE(SettingFields.CheckBox4);
  MainForm->CheckListBox2->item(0)->setCheckState(Qt::Checked);
  EXPECT_TRUE(SettingFields.CheckBox4);
  EXPECT_EQ(ContactCheckEnabled, 1);
}

TEST_F(BufferPageTest, TheFuseMapIsShownAndEdited) {
  ChipInfo[bufferKind] = 1;
  FuseMap.fuseCount = 20;
  FuseMap.fusesPerRow = 10;
  FuseMap.rowCount = 2;
  std::memset(CodeBuffer, '0', 20);
  RefreshViews();
  EXPECT_TRUE(page->RichEdit3->isVisibleTo(MainForm));
  EXPECT_FALSE(page->Panel1->isVisibleTo(MainForm));
  EXPECT_EQ(page->RichEdit3->toPlainText(), "L0000 0000000000\nL0010 0000000000");
  QTextCursor cursor = page->RichEdit3->textCursor();
  cursor.setPosition(17 + 6 + 2);  // third fuse of the second row
  page->RichEdit3->setTextCursor(cursor);
  Type(page->RichEdit3, "1");
  EXPECT_EQ(CodeBuffer[12], '1');
  EXPECT_EQ(page->RichEdit3->toPlainText(), "L0000 0000000000\nL0010 0010000000");
  ResetJedec();
}

TEST_F(BufferPageTest, TheJedecTextIsShownAndEdited) {
  ChipInfo[bufferKind] = 2;
  JedecTextLines = {"N x*", "L0000 0101*", "C0000"};
  RefreshViews();
  EXPECT_TRUE(page->RichEdit4->isVisibleTo(MainForm));
  EXPECT_EQ(page->RichEdit4->toPlainText(), "N x*\nL0000 0101*\nC0000");
  EXPECT_EQ(ProjectChangeFlags, 0);  // showing is no edit

  QTextCursor cursor = page->RichEdit4->textCursor();
  cursor.setPosition(5 + 6);  // the first fuse of the second line
  cursor.deleteChar();
  page->RichEdit4->setTextCursor(cursor);
  Type(page->RichEdit4, "1");
  EXPECT_EQ(JedecTextLines, (TextLines{"N x*", "L0000 1101*", "C0000"}));
  EXPECT_EQ(ProjectChangeFlags, 1);
  ResetJedec();
}

}  // namespace
