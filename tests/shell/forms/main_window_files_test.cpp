/*
 * Runs the window's file commands (Open, LoadData, Save, the recent-file menu) through their real
 * dialogs and checks what they leave in the buffer, caption, recent list and on disk. A modal
 * dialog holds up trigger() until it closes, so each test first queues handlers that play the
 * operator and only then triggers the action. The results land in globals such as CodeBuffer,
 * DataFileName, RecentFiles and ProjectChangeFlags. The fixture resets shared state around each
 * test, and tests set the chip and buffer globals they need before acting.
 */
#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QCompleter>
#include <QFileDialog>
#include <QGroupBox>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <sstream>

#include "ground/shell_state.h"
#include "shell/buffer_files.h"
#include "shell/file_format.h"
#include "shell/forms/file_format_dlg.h"
#include "shell/forms/main_form.h"
#include "shell/forms/qt_forms.h"
#include "shell/forms/qt_ui.h"
#include "shell/jedec.h"
#include "shell/settings_file.h"
#include "shell/startup.h"
#include "support/modal_dialogs.h"
#include "support/sim_link.h"
#include "support/temp_folder.h"
#include "support/xdg_scope.h"

namespace {

// Only queues the choice, so the caller must still trigger a command. The path is captured by
// value because the handler runs after this function has returned. The check on OpenDialog makes
// this helper unfit for saves.
void ChooseInFileDialog(QObject& owner, const std::string& path) {
  OnModal<QFileDialog>(owner, [path](QFileDialog* dialog) {
    EXPECT_EQ(dialog, MainForm->OpenDialog);
    TypeAndAccept(dialog, path);
  });
}

// Opens the file through Open, with OK in the file-format dialog.
void OpenWithOk(QObject& owner, const std::string& path) {
  ChooseInFileDialog(owner, path);
  OnModal<TFileFormatDlg>(owner, [](TFileFormatDlg* dialog) { dialog->suiButtonOK->click(); });
  MainForm->Action("Open")->trigger();
}

// Keeps the text of the next message box in `told` and closes it.
void ReadMessageBox(QObject& owner, QString& told) {
  // The handler writes through a reference, so `told` must outlive the box.
  OnModal<QMessageBox>(owner, [&told](QMessageBox* box) {
    told = box->text();
    box->accept();
  });
}

class MainWindowFilesTest : public testing::Test {
 protected:
  // The UI services go in before the forms are created, since creating forms can already raise
  // messages. A failed ASSERT here keeps the test body from running.
  void SetUp() override {
    ResetStartup();
    ResetFileFormat();
    ResetBufferFiles();
    InstallUiServices(&ui);
    forms = std::make_unique<QtForms>(ui);
    for (FormId form : kFormOrder) forms->CreateForm(form);
    ASSERT_NE(FileFormatDlg, nullptr);
  }
  // The forms go while the UI they were built on is still installed, and the services are
  // uninstalled before the `ui` member itself is destroyed.
  void TearDown() override {
    forms.reset();
    InstallUiServices(nullptr);
    ResetStartup();
    ResetShellState();
    ResetFileFormat();
  }

  SimLinkScope link{3000, "6.00"};
  XdgScope xdg;  // after the link: the program's folders are the test's own
  TempFolder folder;
  QtUi ui;
  std::unique_ptr<QtForms> forms;
  QObject timers;  // of the dialogs' operators
};

TEST_F(MainWindowFilesTest, OpenLoadsAHexFileThroughBothDialogs) {
  for (const char* name : {"Open", "ToolOpen", "LoadData", "Save", "ToolSave"}) {
    EXPECT_TRUE(MainForm->Action(name)->isEnabled()) << name;
  }
  // The first record puts two bytes, C0 and DE, at 0x0010. Its checksum is 50 because
  // 02+00+10+00+C0+DE = 1B0, and B0+50 ends in 00.
  const std::string path = folder.Write("prog.hex", ":02001000C0DE50\n:00000001FF\n");
  ChooseInFileDialog(timers, path);
  OnModal<TFileFormatDlg>(timers, [](TFileFormatDlg* dialog) {
    EXPECT_EQ(dialog->suiComboBox1->currentIndex(), 1);  // Intel HEX proposed
    // The start address is shown as five hex digits.
    EXPECT_EQ(dialog->Edit1->text(), "00000");
    dialog->suiButtonOK->click();
  });
  MainForm->Action("ToolOpen")->trigger();

  EXPECT_EQ(CodeBuffer[0x10], 0xC0);
  EXPECT_EQ(CodeBuffer[0x11], 0xDE);
  // The byte just past the two loaded ones reads FF, not 00.
  EXPECT_EQ(CodeBuffer[0x12], 0xFF);
  EXPECT_EQ(MainForm->windowTitle().toStdString(), path);
  EXPECT_EQ(RecentFiles[0], path);
  EXPECT_EQ(ProjectChangeFlags, 1);

  // The recent file opens again from its menu; an empty slot cannot be chosen.
  emit MainForm->ReopenMenu->aboutToShow();
  EXPECT_EQ(MainForm->Action("Nf1")->text().toStdString(), path);
  EXPECT_TRUE(MainForm->Action("Nf1")->isEnabled());
  EXPECT_FALSE(MainForm->Action("Nf2")->isEnabled());
  // Wiping the byte means the C0 checked below can only come from a second load. That load asks
  // for the format again but not for the file.
  CodeBuffer[0x10] = 0;
  OnModal<TFileFormatDlg>(timers, [](TFileFormatDlg* dialog) { dialog->suiButtonOK->click(); });
  MainForm->Action("Nf1")->trigger();
  EXPECT_EQ(CodeBuffer[0x10], 0xC0);
  EXPECT_EQ(RecentFiles[1], " ");  // loaded again, still once in the list
}

// Open starts where the operator last took a file from, and the name field's
// list of completions goes when the dialog does.
TEST_F(MainWindowFilesTest, OpenStartsInTheLastFolderAndItsCompleterGoesWithIt) {
  std::filesystem::create_directories(folder.File("boards/one"));
  const std::string last = folder.Write("boards/one/prog.hex", ":00000001FF\n");
  folder.Write("boards/one/prog2.hex", ":00000001FF\n");
  // Filling slot 0 by hand stands in for an earlier load: the dialog has to derive boards/one from
  // this path alone.
  RecentFiles[0] = last;
  QString started;
  QPointer<QWidget> popup;
  OnModal<QFileDialog>(timers, [&](QFileDialog* dialog) {
    started = dialog->directory().absolutePath();
    // "fileNameEdit" is the object name inside Qt's own file dialog, so this lookup finds nothing
    // in a native one.
    QCompleter* completer = dialog->findChild<QLineEdit*>("fileNameEdit")->completer();
    ASSERT_NE(completer, nullptr);
    completer->setCompletionPrefix("pro");
    completer->complete();
    if (!completer->popup()->isVisible()) completer->popup()->show();  // the model fills in the background
    popup = completer->popup();
    ASSERT_TRUE(popup->isVisible());
    dialog->reject();
  });
  MainForm->Action("Open")->trigger();
  EXPECT_EQ(started.toStdString(), folder.File("boards/one"));
  // The QPointer would be null had the popup been destroyed. It must still exist here and merely
  // be hidden, which also makes the next line's access valid.
  ASSERT_FALSE(popup.isNull());
  EXPECT_FALSE(popup->isVisible());
}

TEST_F(MainWindowFilesTest, LoadDataGoesToTheDataAreaWithoutFilling) {
  OnModal<QMessageBox>(timers, [](QMessageBox* box) {
    EXPECT_EQ(box->text(), QString::fromUtf8("Эта ИМС не имеет сегмента данных!"));
    box->accept();
  });
  // A data start of 0 means the chip has no data area: the command stops at the message and the
  // file dialog stays closed.
  ChipInfo[dataStart] = 0;
  MainForm->Action("LoadData")->trigger();
  EXPECT_FALSE(MainForm->OpenDialog->isVisible());

  ChipInfo[dataStart] = 0x4200;
  ChipInfo[dataSize] = 0x100;
  CodeBuffer[0] = 0x12;  // code area: must survive the load
  const std::string path = folder.Write("eeprom.bin", "\x01\x02\x03");
  ChooseInFileDialog(timers, path);
  OnModal<TFileFormatDlg>(timers, [](TFileFormatDlg* dialog) {
    EXPECT_EQ(dialog->Edit1->text(), "04200");
    // The buttons are indexed by the kFill constants, so their order in the group has to match
    // those values.
    auto fills = dialog->RadioGroup3->findChildren<QRadioButton*>();
    ASSERT_EQ(fills.size(), 3);
    EXPECT_TRUE(fills[kFillNone]->isChecked());
    dialog->suiButtonOK->click();
  });
  MainForm->Action("LoadData")->trigger();
  EXPECT_EQ(CodeBuffer[0], 0x12);
  EXPECT_EQ(CodeBuffer[0x4200], 0x01);
  EXPECT_EQ(CodeBuffer[0x4202], 0x03);
  // The view moves to the data area, with an inclusive end: 0x4200 + 0x100 - 1 = 0x42FF.
  EXPECT_EQ(ViewStart, 0x4200);
  EXPECT_EQ(ViewEnd, 0x42FF);
}

TEST_F(MainWindowFilesTest, SaveProposesTheDataFileAndWritesByTheChosenFilter) {
  // CodeEnd is the last address, not a length, so 0x1F saves 32 bytes.
  CodeEnd = 0x1F;
  for (int i = 0; i <= 0x1F; ++i) CodeBuffer[i] = uint8_t(i * 3);
  DataFileName = folder.File("image.HEX");  // upper-case ".HEX": the Intel HEX filter
  const std::string copy = folder.File("copy");  // the filter's extension is added
  OnModal<QFileDialog>(timers, [&](QFileDialog* dialog) {
    EXPECT_EQ(dialog, MainForm->SaveDialog1);
    EXPECT_EQ(dialog->selectedNameFilter(), dialog->nameFilters().value(1));
    EXPECT_EQ(dialog->selectedFiles().value(0).toStdString(), DataFileName);
    TypeAndAccept(dialog, copy);
  });
  MainForm->Action("ToolSave")->trigger();
  // The extension is added in upper case, and the completed name is what the caption data and
  // recent list record.
  const std::string written = folder.File("copy.HEX");
  EXPECT_EQ(DataFileName, written);
  EXPECT_EQ(RecentFiles[0], written);
  std::istringstream hex(ReadWholeFile(written));
  // The buffer is cleared so that the values checked next must come from the written file.
  for (int i = 0; i <= 0x1F; ++i) CodeBuffer[i] = 0;
  EXPECT_EQ(ReadIntelHex(hex), LoadResult::kLoaded);
  EXPECT_EQ(LoadedEnd, 0x1F);
  EXPECT_EQ(CodeBuffer[0x1F], uint8_t(0x1F * 3));

  // The JEDEC filter has nothing to write for a byte buffer: the operator is told
  // and no file joins the recent ones.
  OnModal<QFileDialog>(timers, [&](QFileDialog* dialog) {
    dialog->selectNameFilter(dialog->nameFilters().value(2));
    TypeAndAccept(dialog, folder.File("fuses.jed"));
  });
  QString told;
  ReadMessageBox(timers, told);
  MainForm->Action("Save")->trigger();
  EXPECT_TRUE(told.startsWith(QString::fromUtf8("Файл не записан"))) << told.toStdString();
  EXPECT_FALSE(std::filesystem::exists(folder.File("fuses.jed")));
  EXPECT_EQ(RecentFiles[0], written);
}

// Reads test data from the folder named by the QUOLVENDER_FIXTURES macro, which the build has to
// define.
std::string Fixture(const std::string& name) {
  return ReadWholeFile(std::string(QUOLVENDER_FIXTURES) + "/buffer_files/" + name);
}

// Saves through the Save action with the given filter (0 binary, 1 Intel HEX, 2 JEDEC).
void SaveThroughTheWindow(QObject& owner, int filter, const std::string& path) {
  OnModal<QFileDialog>(owner, [filter, path](QFileDialog* dialog) {
    dialog->selectNameFilter(dialog->nameFilters().value(filter));
    TypeAndAccept(dialog, path);
  });
  MainForm->Action("Save")->trigger();
}

TEST_F(MainWindowFilesTest, EveryBufferFormatLoadsAndSavesThroughTheFileCommands) {
  struct Load {
    const char* name;
    // In the .cds row the literal is split after \x02, because otherwise the C and D of "CDS"
    // would be read as more hex digits of the escape. The load drops those two leading bytes.
    std::string content;
    // The value for ChipInfo[bufferKind]: 0 holds bytes, 1 a fuse map with one '0' or '1'
    // character per fuse, 2 JEDEC text kept in JedecTextLines.
    int32_t kind;
    // The proposal follows the file's extension: the same Intel HEX content gives item 1 as
    // prog.hex and item 4 as prog.mhx.
    int formatItem;  // proposed by the file-format dialog; -1: no dialog
    std::function<void()> check;
  } loads[] = {
      {"prog.s19", "S1050010C0DE4C\nS9030000FC\n", 0, 6,
       [] { EXPECT_EQ(std::string(CodeBuffer + 0x10, CodeBuffer + 0x12), "\xC0\xDE"); }},
      {"prog.bin", "BIN", 0, 0, [] { EXPECT_EQ(std::string(CodeBuffer, CodeBuffer + 4), "BIN\xFF"); }},
      {"prog.cds", "\x01\x02" "CDS", 0, 3, [] { EXPECT_EQ(std::string(CodeBuffer, CodeBuffer + 4), "CDS\xFF"); }},
      {"prog.mhx", ":02001000C0DE50\n:00000001FF\n", 0, 4,
       [] { EXPECT_EQ(std::string(CodeBuffer + 0x10, CodeBuffer + 0x12), "\xC0\xDE"); }},
      {"fuses.jed", Fixture("fuses.jed"), 1, -1,
       [] { EXPECT_EQ(std::string(CodeBuffer, CodeBuffer + 20), "10101010101010100000"); }},
      {"cpld.jed", Fixture("cpld.jed"), 2, -1, [] {
         ASSERT_EQ(JedecTextLines.size(), 11u);  // its first line is empty
         EXPECT_EQ(JedecTextLines[4], "L0000000 010 110 001 101*");
       }},
  };
  for (const Load& load : loads) {
    SCOPED_TRACE(load.name);
    // Each row starts from a reset state, so the FF expected after "BIN" or "CDS" cannot be left
    // over from the row before.
    ResetShellState();
    ChipInfo[bufferKind] = load.kind;
    FuseMap = {.fuseCount = 64, .fusesPerRow = 16, .rowCount = 4};
    const std::string path = folder.Write(load.name, load.content);
    ChooseInFileDialog(timers, path);
    if (load.formatItem >= 0) {
      OnModal<TFileFormatDlg>(timers, [&load](TFileFormatDlg* dialog) {
        EXPECT_EQ(dialog->suiComboBox1->currentIndex(), load.formatItem);
        dialog->suiButtonOK->click();
      });
    }
    MainForm->Action("Open")->trigger();
    // An ASSERT that fails inside a check leaves only that lambda, and the loop goes on to the
    // next row.
    load.check();
    EXPECT_EQ(DataFileName, path);
  }

  // Saves: a binary image, a fuse map and the JEDEC text, each read back.
  ResetShellState();
  CodeEnd = 3;
  std::memcpy(CodeBuffer, "SAVE", 4);
  SaveThroughTheWindow(timers, 0, folder.File("image"));
  EXPECT_EQ(ReadWholeFile(folder.File("image.BIN")), "SAVE");
  EXPECT_EQ(RecentFiles[0], folder.File("image.BIN"));

  ChipInfo[bufferKind] = 1;
  FuseMap = {.fuseCount = 64, .fusesPerRow = 16, .rowCount = 4};
  // Fuses are the characters '0' and '1', not the numbers. Fuses 5 and 63 are set, the latter
  // being the last of the 64.
  std::memset(CodeBuffer, '0', 64);
  CodeBuffer[5] = CodeBuffer[63] = '1';
  SaveThroughTheWindow(timers, 0, folder.File("gal.bin"));  // a fuse map is always JEDEC
  EXPECT_EQ(RecentFiles[0], folder.File("gal.JED"));
  // 'x' is neither fuse value, so every character compared below must have been written by the
  // load.
  std::memset(CodeBuffer, 'x', 64);
  ChooseInFileDialog(timers, folder.File("gal.JED"));
  MainForm->Action("Open")->trigger();
  EXPECT_EQ(std::string(CodeBuffer, CodeBuffer + 64), "000001" + std::string(57, '0') + "1");

  ChipInfo[bufferKind] = 2;
  JedecTextLines = {"N edited*", "L0000 01*", "C0001"};
  SaveThroughTheWindow(timers, 1, folder.File("cpld.hex"));
  // The lines are written as they stand, each ended by CR LF, the last one included, and the
  // extension is replaced rather than appended.
  EXPECT_EQ(ReadWholeFile(folder.File("cpld.JED")), "N edited*\r\nL0000 01*\r\nC0001\r\n");
  // TearDown makes no call to this, so the test clears its JEDEC text itself.
  ResetJedec();
}

// A file that is not good whole is refused in a message box naming its line;
// the window keeps the buffer, caption and recent files it had, and so does a
// start offset outside the buffer, which the dialog refuses.
TEST_F(MainWindowFilesTest, AFailedLoadIsShownAndChangesNothing) {
  const std::string loaded = folder.Write("prog.hex", ":02001000C0DE50\n:00000001FF\n");
  OpenWithOk(timers, loaded);
  ProjectChangeFlags = 0;

  const std::string cut = folder.Write("cut.hex", ":02002000AABB79\n:0200300011");
  QString told;
  // The box appears last, but its handler must be queued first, because OpenWithOk triggers the
  // command and returns only when it is over.
  ReadMessageBox(timers, told);
  OpenWithOk(timers, cut);
  EXPECT_EQ(told, QString::fromStdString("Строка 2: запись оборвана!\n" + cut));

  ChooseInFileDialog(timers, cut);
  OnModal<TFileFormatDlg>(timers, [&](TFileFormatDlg* dialog) {
    // The field is read as hex, so this is far above the 2000000 limit and one more than a signed
    // 32-bit integer can hold.
    dialog->Edit1->setText("80000000");
    // Queued from inside the handler, since the box opens during the click on OK while the format
    // dialog is still up.
    ReadMessageBox(timers, told);
    dialog->suiButtonOK->click();
    EXPECT_TRUE(dialog->isVisible());  // still open for a start that fits
    dialog->suiButton2->click();
  });
  MainForm->Action("Open")->trigger();
  EXPECT_EQ(told, QString::fromUtf8("Стартовый адрес вне буфера (0 - 2000000)!"));

  // AA from the valid first line must not show here: a refused file leaves none of its records in
  // the buffer.
  EXPECT_EQ(CodeBuffer[0x20], 0xFF);
  EXPECT_EQ(CodeBuffer[0x10], 0xC0);
  EXPECT_EQ(DataFileName, loaded);
  EXPECT_EQ(MainForm->windowTitle().toStdString(), loaded);
  EXPECT_EQ(RecentFiles[0], loaded);
  EXPECT_EQ(RecentFiles[1], " ");
  EXPECT_EQ(ProjectChangeFlags, 0);
}

TEST_F(MainWindowFilesTest, AFailedSaveIsReportedAndChangesNothing) {
  const std::string loaded = folder.Write("prog.hex", ":02001000C0DE50\n:00000001FF\n");
  OpenWithOk(timers, loaded);
  ProjectChangeFlags = 0;

  QString told;
  ReadMessageBox(timers, told);
  // The parent folder does not exist, so the write fails with ENOENT. The name already ends in
  // .hex and is reported as typed.
  SaveThroughTheWindow(timers, 1, folder.File("no/such/folder/copy.hex"));
  EXPECT_EQ(told, QString::fromStdString("Не могу записать файл !\n" + folder.File("no/such/folder/copy.hex") + "\n" +
                                          std::strerror(ENOENT)));
  EXPECT_EQ(DataFileName, loaded);
  EXPECT_EQ(MainForm->windowTitle().toStdString(), loaded);
  EXPECT_EQ(RecentFiles[0], loaded);
  EXPECT_EQ(RecentFiles[1], " ");
  EXPECT_EQ(ProjectChangeFlags, 0);
}

}  // namespace
