// The main window started under a Chinese locale shows in Chinese what the
// README's Language section says it does, and keeps Russian what it says stays.
#include <gtest/gtest.h>

#include <QAction>
#include <QDialogButtonBox>
#include <QListWidget>
#include <QPushButton>
#include <QStatusBar>
#include <QTabWidget>
#include <cstdlib>
#include <string>
#include <vector>

#include "ground/texts.h"
#include "shell/forms/main_form.h"
#include "shell/forms/qt_forms.h"
#include "shell/startup.h"
#include "support/real_main_window.h"

namespace {

std::string Text(const QString& text) { return text.trimmed().toStdString(); }

TEST(LanguageTest, UnderAChineseLocaleOnlyWhatTheReadmeNamesSpeaksChinese) {
  RealMainWindow window;
  // Started again, as the desktop starts it under a Chinese locale (the
  // window's folders scope puts the locale back).
  { QtForms closing(window.ui); }
  RealMainWindow::ResetFreshStart();
  setenv("LC_ALL", "zh_CN.UTF-8", 1);
  for (FormId form : kFormOrder) window.forms.CreateForm(form);
  ASSERT_EQ(LanguageFlag, 1);

  EXPECT_EQ(Text(MainForm->PageControl2->tabText(0)), "运行");
  EXPECT_EQ(Text(MainForm->PageControl2->tabText(1)), "设置");
  std::vector<std::string> ticks;
  for (int i = 0; i < MainForm->CheckListBox2->count(); ++i)
    ticks.push_back(Text(MainForm->CheckListBox2->item(i)->text()));
  EXPECT_EQ(ticks, (std::vector<std::string>{"检测引脚", "检测电流", "允许提示声音", "保留当前项目"}));
  EXPECT_EQ(Text(MainForm->ButtonGo->text()), "开始");
  EXPECT_EQ(Text(MainForm->ButtonRun->text()), "连续");
  EXPECT_EQ(Text(QDialogButtonBox(QDialogButtonBox::Cancel).buttons().at(0)->text()), "取消");  // Qt's own

  // The menus, the tool hints, the pages and the status line stay Russian.
  EXPECT_EQ(Text(MainForm->Action("ManuFile1")->text()), "Файл");
  EXPECT_EQ(Text(MainForm->Action("ManuEdit1")->text()), "Правка");
  EXPECT_EQ(Text(MainForm->Action("SelType")->text()), "Каталог ИМС списком");
  EXPECT_EQ(Text(MainForm->Action("ToolOpen")->toolTip()), "Загрузить файл в буфер");
  EXPECT_EQ(Text(MainForm->MainPages->tabText(0)), "Буфер");
  EXPECT_EQ(Text(MainForm->MainPages->tabText(1)), "Конфигурация");
  EXPECT_EQ(Text(MainForm->statusBar()->currentMessage()), "ИМС :");

  MainForm->ToolChinaExecute();  // back to Russian, Qt's dialogs too, for the tests after this one
  EXPECT_EQ(LanguageFlag, 0);
}

}  // namespace
