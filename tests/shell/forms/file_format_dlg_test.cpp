#include "shell/forms/file_format_dlg.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QButtonGroup>
#include <QComboBox>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <functional>

#include "ground/shell_state.h"
#include "ground/texts.h"
#include "shell/buffer_files.h"
#include "shell/file_format.h"
#include "shell/forms/qt_ui.h"
#include "shell/settings_file.h"
#include "support/recording_ui.h"
#include "support/temp_folder.h"

namespace {

class FileFormatDlgTest : public testing::Test {
 protected:
  void SetUp() override { ui.AttachFileFormatDialog(&dialog); }
  void TearDown() override {
    ResetShellState();
    ResetFileFormat();
    ResetBufferFiles();
    ResetSettingsState();
  }

  // Prepares the dialog for a file as the loader does, runs `operate` while it is
  // shown and returns when it has closed.
  void Show(const std::string& file, const std::function<void()>& operate) {
    DataFileName = file;
    PrepareForFile();
    FileFormat.startText = "00000";
    bool shown = false;
    QTimer::singleShot(0, [&] {
      shown = dialog.isVisible();
      operate();
      if (dialog.isVisible()) {
        ADD_FAILURE() << "the dialog stayed open";
        dialog.done(QDialog::Rejected);
      }
    });
    ui.ShowFileFormatDialog();
    EXPECT_TRUE(shown);
  }

  QRadioButton* Fill(int mode) { return dialog.RadioGroup3->findChildren<QRadioButton*>().value(mode); }

  // The dialog takes its first texts from the shared state: reset before it is made.
  struct FreshState {
    FreshState() {
      ResetShellState();
      ResetFileFormat();
      ResetBufferFiles();
    }
  };

  RecordingUiScope scope;
  FreshState fresh;
  TFileFormatDlg dialog{nullptr};
  QtUi ui;
};

TEST_F(FileFormatDlgTest, ShowsThePreparedChoicesAndOkTakesTheEditedOnes) {
  EXPECT_EQ(dialog.windowTitle(), QString::fromUtf8("Загружаемый файл"));  // before its first use
  EXPECT_EQ(dialog.Label1->text(), QString::fromUtf8("Старт буфера (HEX)"));
  ASSERT_EQ(dialog.suiComboBox1->count(), 7);
  ASSERT_EQ(dialog.ModeComboB->count(), 8);
  EXPECT_EQ(dialog.suiComboBox1->itemText(6), ".S     Motorola");
  EXPECT_EQ(dialog.ModeComboB->itemText(3), QString::fromUtf8("Нечетные(2-й из 2)"));

  Show("prog.s19", [&] {
    EXPECT_EQ(dialog.windowTitle(), QString::fromUtf8("Формат загрузки"));
    EXPECT_EQ(dialog.Label1->text(), QString::fromUtf8("Стартовый адрес (HEX)"));
    EXPECT_EQ(dialog.RadioGroup3->title(), QString::fromUtf8("Режим заполнения"));
    EXPECT_EQ(Fill(1)->text(), QString::fromUtf8("Заполнить '00'"));
    EXPECT_EQ(dialog.suiButton2->text(), QString::fromUtf8("Отмена"));
    EXPECT_EQ(dialog.suiComboBox1->currentIndex(), 6);
    EXPECT_TRUE(dialog.ModeComboB->isHidden());
    EXPECT_TRUE(Fill(kFillOnes)->isChecked());
    EXPECT_EQ(dialog.Edit1->text(), "00000");

    // Intel HEX by hand, odd bytes, no fill, start 8000.
    dialog.suiComboBox1->setCurrentIndex(1);
    dialog.ModeComboB->setCurrentIndex(3);
    Fill(kFillNone)->click();
    dialog.Edit1->setText("8000");
    dialog.suiButtonOK->click();
  });
  EXPECT_EQ(FileFormat.chosenFormat, ".HEX");
  EXPECT_EQ(LoadOffset, 0x8000);
  EXPECT_EQ(FileFormat.laneMask, 1);
  EXPECT_EQ(FileFormat.lane, 1);
  EXPECT_EQ(FileFormat.fillMode, kFillNone);

  // The next file: binary with the lane list shown, lane and fill as chosen last.
  LanguageFlag = 1;
  Show("image.bin", [&] {
    EXPECT_EQ(dialog.suiComboBox1->currentIndex(), 0);
    EXPECT_TRUE(dialog.ModeComboB->isVisibleTo(&dialog));
    EXPECT_EQ(dialog.ModeComboB->currentIndex(), 3);
    EXPECT_TRUE(Fill(kFillNone)->isChecked());
    EXPECT_EQ(dialog.suiButtonOK->text(), QString::fromUtf8("确 定"));
    dialog.Edit1->setText("xyz");  // no number: the offset stays
    dialog.suiButtonOK->click();
  });
  EXPECT_EQ(FileFormat.chosenFormat, ".BIN");
  EXPECT_EQ(LoadOffset, 0x8000);
}

// Cancel, Escape and the window frame all load nothing, even where the
// preselection alone would have named a loader.
TEST_F(FileFormatDlgTest, EveryCloseWithoutOkLoadsNothing) {
  TempFolder folder;
  const std::string path = folder.Write("prog.hex", ":0100000042BD\n:00000001FF\n");
  InstallUiServices(&ui);
  const std::pair<const char*, std::function<void()>> closes[] = {
      {"cancel", [&] { dialog.suiButton2->click(); }},
      {"escape",
       [&] {
         QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
         QApplication::sendEvent(&dialog, &escape);
       }},
      {"frame", [&] { dialog.close(); }},
  };
  for (const auto& [how, close] : closes) {
    SCOPED_TRACE(how);
    QTimer::singleShot(0, [&, close = close] {
      EXPECT_EQ(FileFormat.chosenFormat, ".HEX");  // what the preselection names
      Fill(kFillZero)->click();                    // a fill chosen before closing stays chosen
      close();
    });
    LoadFileByExt(path, 0);
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(FileFormatExt, "");
    EXPECT_EQ(CodeBuffer[0], 0xFF);
    EXPECT_EQ(FileFormat.fillMode, kFillZero);
    FileFormat.fillMode = kFillOnes;
  }

  QTimer::singleShot(0, [&] { dialog.suiButtonOK->click(); });
  LoadFileByExt(path, 0);
  EXPECT_EQ(CodeBuffer[0], 0x42);
  InstallUiServices(&scope.ui);
}

}  // namespace
