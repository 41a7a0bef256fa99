/*
 * Tests how a data file's format is proposed, confirmed and, for MICON chips, converted.
 * PrepareForFile reads the global DataFileName and fills FileFormat, which the OK handler turns
 * into a format token and LoadOffset. ConvertMiconFile asks the operator, runs one or two outside
 * programs, and loads the resulting binary into CodeBuffer. All of this works on shared globals,
 * so the fixture resets them before each test, and RecordingUi supplies the answers and collects
 * messages, questions and log lines.
 */
#include "shell/file_format.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <cerrno>
#include <filesystem>
#include <fstream>

#include "ground/shell_state.h"
#include "ground/texts.h"
#include "shell/buffer_files.h"
#include "support/recording_ui.h"
#include "support/temp_folder.h"

namespace {

// The code under test keeps its state in globals, so a test must not depend on what an earlier one
// left. The member order matters too: ui is a reference into scope and has to be declared after
// it.
class FileFormatTest : public testing::Test {
 protected:
  void SetUp() override {
    ResetShellState();
    ResetFileFormat();
    ResetBufferFiles();
    ProjectFileName = "";
  }
  void TearDown() override { ResetShellState(); }

  RecordingUiScope scope;
  RecordingUi& ui = scope.ui;
  TempFolder folder;
};

TEST_F(FileFormatTest, PreselectionFollowsTheExtension) {
  struct Case {
    const char* path;
    int item;
    const char* chosen;
    bool lanes;
  } cases[] = {
      {"a.s19", 6, ".S     Motorola", false},
      {"a.S", 6, ".S     Motorola", false},
      {"a.hex", 1, ".HEX", false},
      {"a.hexa", 1, ".HEX", false},  // compared on its first four characters
      {"a.mhx", 4, ".MHX", false},
      {"a.cds", 3, ".CDS", false},
      {"a.bin", 0, ".BIN", true},
      {"a.txt", 0, ".BIN   binary", true},
      {"a.he", 0, ".BIN   binary", true},  // shorter than four characters
      {"noext", 0, ".BIN   binary", true},
      {"dir.hex/file", 0, ".BIN   binary", true},
  };
  // No file is created for these paths, so the name alone decides. The chosen text tells two
  // outcomes apart: .BIN when the extension names binary, the longer list text when binary is
  // merely the fallback.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    DataFileName = c.path;
    PrepareForFile();
    EXPECT_EQ(FileFormat.formatItem, c.item);
    EXPECT_EQ(FileFormat.chosenFormat, c.chosen);
    EXPECT_EQ(FileFormat.laneListVisible, c.lanes);
  }
  EXPECT_EQ(FileFormat.okText, "OK");
  EXPECT_EQ(FileFormat.startLabel, "Стартовый адрес (HEX)");
  LanguageFlag = 1;
  PrepareForFile();
  EXPECT_EQ(FileFormat.okText, "确 定");
  EXPECT_EQ(FileFormat.cancelText, "放 弃");
}

// Tools name their HEX and S-record files as they like: where the extension names
// no format, the first record does; a named format is never second-guessed.
TEST_F(FileFormatTest, AnExtensionOfNoFormatIsDecidedByTheFirstRecord) {
  // Only the start of the first record counts: s1130000 announces 0x13 = 19 bytes and has two, yet
  // passes as an S-record. A byte order mark, empty lines and blanks before the record are
  // skipped, and a colon without hex digits after it is not enough.
  struct Case {
    const char* name;
    std::string content;
    int item;
    const char* chosen;
  } cases[] = {
      {"avr.eep", ":10000000FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF00\r\n:00000001FF\r\n", 1, ".HEX"},
      {"sdcc.ihx", "\xEF\xBB\xBF\r\n  :0300000002003FBA\n", 1, ".HEX"},
      {"image.mot", "S00600004844521B\nS1130000", 6, ".S"},
      {"image.srec", "s1130000", 6, ".S"},
      {"notes.txt", "Some text: not a record\n", 0, ".BIN   binary"},
      {"colon.dat", ":x", 0, ".BIN   binary"},
      {"empty.eep", "", 0, ".BIN   binary"},
      {"image.bin", ":10000000", 0, ".BIN"},  // the extension names binary
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DataFileName = folder.Write(c.name, c.content);
    PrepareForFile();
    EXPECT_EQ(FileFormat.formatItem, c.item);
    EXPECT_EQ(FileFormat.chosenFormat, c.chosen);
    // The lane list belongs to binary files, so it shows for item 0 and for no other item here.
    EXPECT_EQ(FileFormat.laneListVisible, c.item == 0);
  }
  DataFileName = folder.Path().string() + "/a.dir";  // a folder, or a file that is gone
  std::filesystem::create_directory(DataFileName);
  PrepareForFile();
  EXPECT_EQ(FileFormat.formatItem, 0);
}

TEST_F(FileFormatTest, OkTakesTheItemTokenAndTheStartOffsetAsHex) {
  DataFileName = "a.hex";
  PrepareForFile();
  // The proposal for a.hex was item 1. OK must go by the item selected at that moment, and cuts
  // its list text down to the token before the blanks, .S.
  FileFormat.formatItem = 6;  // Motorola chosen by hand
  FileFormat.startText = "8000";
  suiButtonOKClick();
  EXPECT_EQ(FileFormat.chosenFormat, ".S");
  EXPECT_EQ(LoadOffset, 0x8000);

  // The order of the cases matters, since LoadOffset carries over from one to the next: xyz keeps
  // the 0x8000 set above, and the refused ones keep the 0x2000000 accepted just before them.
  // 100000000 is 2 to the power 32, which cut to 32 bits would be 0 and pass as a valid offset.
  struct Case {
    const char* text;
    int32_t offset;
    bool accepted;
  } cases[] = {
      {"xyz", 0x8000, true},          // does not parse: kept
      {" 1f", 0x1F, true},            // blanks before, either case
      {"0x40", 0x40, true},
      {"2000000", 0x2000000, true},   // the last offset of the buffer
      {"2000001", 0x2000000, false},  // outside the buffer: refused, the offset stays
      {"80000000", 0x2000000, false},
      {"100000000", 0x2000000, false},  // too large for 32 bits is not 0
      {"-1", 0x2000000, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    ui.messages.clear();
    // A marker no list item yields, so a refused OK can be seen to leave the format alone.
    FileFormat.chosenFormat = "kept";
    FileFormat.startText = c.text;
    EXPECT_EQ(suiButtonOKClick(), c.accepted);
    EXPECT_EQ(LoadOffset, c.offset);
    EXPECT_EQ(FileFormat.chosenFormat, c.accepted ? ".S" : "kept");
    EXPECT_EQ(ui.messages.size(), c.accepted ? 0u : 1u);
  }
  // Messages are cleared in each pass, so this is the one from the last case, -1. That text is
  // still in startText, which is why the next OK is refused as well, in the other language.
  EXPECT_EQ(ui.messages, std::vector<std::string>{"Стартовый адрес вне буфера (0 - 2000000)!"});
  LanguageFlag = 1;
  suiButtonOKClick();
  EXPECT_EQ(ui.messages.back(), "起始地址超出缓冲区 (0 - 2000000)!");
  // The refused OK left the marker in place, so the empty format comes from this click.
  suiButton2Click();
  EXPECT_EQ(FileFormat.chosenFormat, "");

  ModeComboBChange(5);
  EXPECT_EQ(FileFormat.laneMask, 3);
  EXPECT_EQ(FileFormat.lane, 1);
  ModeComboBChange(8);  // no such item: unchanged
  EXPECT_EQ(FileFormat.lane, 1);
}

// The result is 1 in each case; the warning is just a log line. The data file's extension matches
// in either case, the project's .VTM in capitals only.
TEST_F(FileFormatTest, ElanCheckWarnsButNeverStops) {
  struct Case {
    const char* data;
    const char* project;
    bool warns;
  } cases[] = {
      {"p.CDS", "", false}, {"p.cds", "", false}, {"p.bin", "", true},
      {"p.bin", "x.VTM", false}, {"p.bin", "x.vtm", true},  // the project extension is compared as written
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.data) + " " + c.project);
    ui.log.clear();
    DataFileName = c.data;
    ProjectFileName = c.project;
    EXPECT_EQ(CheckElanFile(), 1);
    EXPECT_EQ(ui.log.size(), c.warns ? 1u : 0u);
  }
  EXPECT_EQ(ui.LogTexts(), std::vector<std::string>{"Внимание: файл не .CDS формата! p.bin"});
}

// Stand-ins for the outside converters: shell scripts under their names.
class MiconTest : public FileFormatTest {
 protected:
  void SetUp() override {
    FileFormatTest::SetUp();
    ProgramFolder = folder.Path().string() + "/";
    FileFormat.fillMode = kFillNone;
    LoadOffset = 0;
  }
  // The stream is a temporary, so the script is flushed and closed at the end of that statement,
  // before it can be run. The permissions add the execute bit it needs to be started.
  void Converter(const char* name, const std::string& body) {
    const std::string path = folder.File(name);
    std::ofstream(path) << "#!/bin/sh\n" << body << "\n";
    std::filesystem::permissions(path, std::filesystem::perms::owner_all);
  }
  // The first converter gets the path without extension, reads .hex and writes .OBJ; the second
  // gets source and target paths. Both merely copy, so the bytes loaded at the end equal those of
  // the source file.
  void BothConverters() {
    Converter("HEX8MOBJ.exe", "cp \"$1.hex\" \"$1.OBJ\"");
    Converter("CP2MDT.exe", "cp \"$1\" \"$2\"");
  }
};

TEST_F(MiconTest, FilesThatNeedNoConversionPass) {
  struct Case {
    const char* data;
    const char* project;
    int result;
  } cases[] = {{"p.MHX", "", 1}, {"p.bin", "", 1}, {"p.hex", "x.VTM", 1}, {"p.txt", "", 0}};
  // Neither the files nor the converters exist here: the names settle the result before a question
  // is asked. A .VTM project lets even a .hex file pass.
  for (const Case& c : cases) {
    DataFileName = c.data;
    ProjectFileName = c.project;
    EXPECT_EQ(ConvertMiconFile(), c.result) << c.data;
  }
  EXPECT_TRUE(ui.questions.empty());
  EXPECT_EQ(ui.LogTexts(), std::vector<std::string>{"Ошибка формата файла! p.txt"});
}

// No answer is queued for these three calls, and each must end with 0 after its question. The
// wording varies with the language for .hex, and with the extension.
TEST_F(MiconTest, TheQuestionDependsOnTheLanguageAndNoStops) {
  BothConverters();
  DataFileName = folder.Write("prog.hex", "image");
  EXPECT_EQ(ConvertMiconFile(), 0);
  LanguageFlag = 1;
  EXPECT_EQ(ConvertMiconFile(), 0);
  DataFileName = folder.Write("prog.obj", "image");
  EXPECT_EQ(ConvertMiconFile(), 0);
  EXPECT_EQ(ui.questions, (std::vector<std::string>{
                              "Преобразовать файл?",
                              " .hex-Файл не допускается! \n\nПреобразовать .hex-файл в формат .bin (MICON)?",
                              ".obj-Файл не допускается! \n\nПреобразовать .hex-файл в формат .bin (MICON)?",
                          }));
  // Relies on a file system that distinguishes case, because prog.obj was written above. An image
  // loaded by mistake would put 0x69, the letter i, at the start of the buffer.
  EXPECT_FALSE(std::filesystem::exists(folder.File("prog.OBJ")));
  EXPECT_EQ(CodeBuffer[0], 0xFF);
}

TEST_F(MiconTest, HexFileIsConvertedAndLoaded) {
  BothConverters();
  DataFileName = folder.Write("prog.hex", "IMAGE");
  // One yes for one conversion. The path is prog.hex to prog.OBJ to prog.BIN, and DataFileName
  // ends up naming the binary.
  ui.answers = {true};
  EXPECT_EQ(ConvertMiconFile(), 1);
  EXPECT_EQ(DataFileName, folder.File("prog.BIN"));
  EXPECT_EQ(std::string(CodeBuffer, CodeBuffer + 5), "IMAGE");
  EXPECT_EQ(ui.LogTexts(), std::vector<std::string>{"Преобразование файла выполнено."});
  EXPECT_EQ(ui.mainCaption, DataFileName);
  EXPECT_GE(ui.waitBoxShows, 1);
  EXPECT_FALSE(ui.waitBoxVisible);

  // An object file needs the second converter only.
  std::filesystem::remove(folder.File("HEX8MOBJ.exe"));
  DataFileName = folder.Write("other.OBJ", "OBJECT");
  ui.answers = {true};
  EXPECT_EQ(ConvertMiconFile(), 1);
  EXPECT_EQ(std::string(CodeBuffer, CodeBuffer + 6), "OBJECT");
}

// A result counts only if the converter wrote it and exited with 0. A full output with exit code 3
// is refused, and so is a prog.BIN left from before when the converter writes nothing. An empty
// output gets its own message, which names the binary instead of the source.
TEST_F(MiconTest, FailedConversionsReportAndKeepTheBuffer) {
  struct Case {
    const char* what;
    const char* hexToObj;  // nullptr: absent
    const char* objToBin;
    const char* message;
  } cases[] = {
      {"no converters", nullptr, nullptr, "Ошибка преобразования файла!"},
      {"an old binary is no result", "cp \"$1.hex\" \"$1.OBJ\"", "exit 0", "Ошибка преобразования файла!"},
      {"a converter that fails", "cp \"$1.hex\" \"$1.OBJ\"", "cp \"$1\" \"$2\"; exit 3",
       "Ошибка преобразования файла!"},
      {"an empty result", "cp \"$1.hex\" \"$1.OBJ\"", ": > \"$2\"", "Ошибка исходного файла!"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Scripts of the previous case must not survive into one that expects them absent; removing a
    // file that does not exist is no error.
    std::filesystem::remove(folder.File("HEX8MOBJ.exe"));
    std::filesystem::remove(folder.File("CP2MDT.exe"));
    if (c.hexToObj) Converter("HEX8MOBJ.exe", c.hexToObj);
    if (c.objToBin) Converter("CP2MDT.exe", c.objToBin);
    folder.Write("prog.BIN", "OLD");
    DataFileName = folder.Write("prog.hex", "NEW");
    ui.messages.clear();
    ui.answers = {true};
    EXPECT_EQ(ConvertMiconFile(), 0);
    // The file being converted, or the binary made of it that held nothing.
    const char* file = std::string(c.message) == "Ошибка исходного файла!" ? "prog.BIN" : "prog.hex";
    EXPECT_EQ(ui.messages, std::vector<std::string>{std::string(c.message) + "\n" + folder.File(file)});
    // Neither OLD (0x4F) nor NEW (0x4E) may have reached the buffer.
    EXPECT_EQ(CodeBuffer[0], 0xFF);
  }
}

TEST_F(MiconTest, AConverterThatHangsIsStopped) {
  // The script notes its own process number, then exec turns that same process into sleep, so the
  // number checked below is that of the hanging program and not of a shell that waits for it.
  Converter("CP2MDT.exe", "echo $$ > \"$2.pid\"; exec sleep 30");
  ConverterWaitRounds = 3;
  DataFileName = folder.Write("prog.obj", "x");
  ui.answers = {true};
  EXPECT_EQ(ConvertMiconFile(), 0);
  EXPECT_EQ(ui.messages, std::vector<std::string>{"Ошибка преобразования файла!\n" + folder.File("prog.obj")});
  pid_t pid = 0;
  std::ifstream(folder.File("prog.BIN.pid")) >> pid;
  // Guards the next check: kill with process number 0 addresses the test's own group and would
  // succeed.
  ASSERT_GT(pid, 0);
  // Signal 0 only asks whether the process exists. One that was ended but not waited for would
  // still be found, so ESRCH proves both.
  EXPECT_EQ(kill(pid, 0), -1);  // ended and reaped
  EXPECT_EQ(errno, ESRCH);
}

// The converters take the path as an argument, as it stands: long folder names,
// blanks and a '*' are no reason to refuse, and no message is cut at the '*'.
TEST_F(MiconTest, AnyPathGoesToTheConvertersAsItStands) {
  BothConverters();
  const std::string folderName = "a long folder name * with (brackets)";
  std::filesystem::create_directory(folder.File(folderName));
  DataFileName = folder.Write(folderName + "/my program.hex", "IMAGE");
  ui.answers = {true};
  EXPECT_EQ(ConvertMiconFile(), 1);
  EXPECT_EQ(DataFileName, folder.File(folderName + "/my program.BIN"));
  EXPECT_EQ(std::string(CodeBuffer, CodeBuffer + 5), "IMAGE");
  EXPECT_TRUE(ui.messages.empty());
  EXPECT_EQ(ui.mainCaption, DataFileName);
}

}  // namespace
