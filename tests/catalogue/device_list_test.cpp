/*
 * Covers the path from a list file on disk to a value taken from one device line. A model and
 * variant choose the file name, the reader turns the file into kept lines, each line is sorted by
 * kind and split into its parts, and parameters are looked up in the chosen line. The lookups take
 * no line or name as an argument: they read the globals DeviceLine and DeviceName, so a test sets
 * these first and the fixture resets them around it.
 */
#include "catalogue/device_list.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "ground/shell_state.h"
#include "support/recording_ui.h"
#include "support/temp_folder.h"

namespace {

// The choice of device lives in globals that outlast a test. The reset before gives each test the
// same start whatever ran earlier, and the one after leaves nothing chosen for tests of other
// suites.
class DeviceListTest : public testing::Test {
 protected:
  void SetUp() override { ResetDeviceListState(); }
  void TearDown() override { ResetDeviceListState(); }
};

TEST_F(DeviceListTest, StartsWithNothingChosen) {
  EXPECT_EQ(DeviceLine, "P89C51 1");
  EXPECT_EQ(ChipIndex, -1);
  EXPECT_EQ(ListVariant, 0);
}

// A missing key, an empty value and a value that starts with no digit all read as 0, so a caller
// cannot tell them from a given 0. Hexadecimal digits fill the 32 bits, which makes 0xFFFFFFFF
// come out as -1, while a decimal value too large stops at 2147483647.
TEST_F(DeviceListTest, DeviceParamReadsEveryFormOfValue) {
  struct Case {
    const char* line;
    const char* key;
    int32_t value;
  };
  const Case cases[] = {
      {"AT89X8252 1 vcc=3300 cfg=0x1", "vcc=", 3300},
      {"AT89X8252 1 vcc=3300 cfg=0x1", "cfg=", 1},
      {"AT89X8252 1 vcc=3300 cfg=0x1", "len=", 0},
      {"P 1 fla=0x1F", "fla=", 31},
      {"P 1 cfa=0x2000", "cfa=", 0x2000},
      {"P 1 cfa=0x1fAb", "cfa=", 0x1FAB},  // digits of either case
      {"P 1 msk=0xFFFFFFFF", "msk=", -1},
      {"P 1 osc=-5", "osc=", -5},
      {"P 1 vcc=+5000", "vcc=", 5000},
      {"P 1 len=12abc", "len=", 12},
      {"P 1 len=x", "len=", 0},
      {"P 1 len=", "len=", 0},
      {"P 1 len= cfg=1", "len=", 0},  // the value is the text after '=', up to what is no number
      {"P 1 len=0X1F", "len=", 0},    // only a small x makes it hexadecimal
      {"P 1 len=4294967296", "len=", 2147483647},
      {"P 1 ems=20", "ms=", 20},  // the plain search finds a key inside a longer one
      {"P 1 ee=3 eep", "ee=", 3},
      {"P 1 bot=0x40", "bot", 0x40},  // "bot" is looked up without its '='
      {"P 1 bot new=3", "bot", 3},    // ... and takes the next '=' after it
      {"P 1 bot", "bot", 0},
      {"P 1 vcc3300", "vcc=", 0},
  };
  for (const auto& c : cases) {
    DeviceLine = c.line;
    EXPECT_EQ(DeviceParam(c.key), c.value) << c.line << " / " << c.key;
  }
}

// The position counts from 1, which leaves 0 free to mean that the option is absent: in
// AT89C51*P44 the '*' is at index 7, so the answer is 8. Case matters in the search.
TEST_F(DeviceListTest, DeviceHasOptionGivesThePositionInTheName) {
  DeviceName = "AT89C51*P44";
  EXPECT_EQ(DeviceHasOption("*P44"), 8);
  EXPECT_EQ(DeviceHasOption("AT89"), 1);
  EXPECT_EQ(DeviceHasOption("*Q44"), 0);
  DeviceName = "AT89C51";
  EXPECT_EQ(DeviceHasOption("*P44"), 0);
  DeviceName = "at89c51*p44";
  EXPECT_EQ(DeviceHasOption("*P44"), 0);
}

// Variant 1 turns to the isp list for models from 3000 up; 2999 with variant 1 still gets
// device77c.lst, the list for models that have none of their own. Below that bound the variant
// changes nothing, as 853 and 2049 show.
TEST_F(DeviceListTest, ListFileByModelAndVariant) {
  struct Case {
    int32_t model, variant;
    const char* file;
  };
  const Case cases[] = {
      {853, 0, "device853.lst"},      {2004, 0, "device77.lst"},      {2005, 0, "device77.lst"},
      {2006, 0, "device77.lst"},      {2007, 0, "device79.lst"},      {2008, 0, "device77c.lst"},
      {2009, 0, "device2009.lst"},    {2011, 0, "device2011.lst"},    {2048, 0, "device2048.lst"},
      {2049, 0, "device2049.lst"},    {3000, 0, "device3000.lst"},    {3100, 0, "device77c.lst"},
      {3200, 0, "device77c.lst"},     {81, 0, "device81.lst"},        {82, 0, "device82.lst"},
      {159, 0, "device159isp.lst"},   {0, 0, "device77c.lst"},        {-1, 0, "device77c.lst"},
      {1234, 0, "device77c.lst"},     {3200, 1, "device3100isp.lst"}, {3100, 1, "device3100isp.lst"},
      {3000, 1, "device3100isp.lst"}, {2999, 1, "device77c.lst"},     {2049, 1, "device2049.lst"},
      {853, 1, "device853.lst"},
  };
  for (const auto& c : cases)
    EXPECT_STREQ(DeviceListFileName(c.model, c.variant), c.file) << c.model << "/" << c.variant;

  // The folder is joined to the name as it stands, so it must end in its own slash. It is put back
  // by hand, and EXPECT_EQ does not leave the test on a failure, so the last line still runs.
  std::string saved = ProgramFolder;
  ProgramFolder = "/opt/q/";
  EXPECT_EQ(DeviceListPath(2004, 0), "/opt/q/device77.lst");
  ProgramFolder = saved;
}

// The first byte decides whether a line is dropped: '/', '-', a blank, a tab or a byte outside
// ASCII. Within a kept line the cut takes everything after the odd byte, so the AT89C51 line loses
// its family key as well. A control byte such as 0x01 cuts in the same way, and a last line
// without a newline still counts.
TEST_F(DeviceListTest, ReaderSkipsCommentsAndCutsAtTheFirstByteOutsideAscii) {
  std::string text =
      "// a comment\n"
      "- a comment\n"
      " a comment\n"
      "\tcomment\n"
      "\xD0\x9A comment\n"
      "\n"
      "$#MPU Microcontrollers\r\n"
      "#MPU-ATMEL\n"
      "MPU ATMEL AT89C51\xD0\x9A\xD0\x9A,P89C51 1\n"
      "MPU ATMEL AT89C52,P89C51 2 #1E 52 FF 00\x01 tail\n"
      "last line without its end";
  std::istringstream in(text);
  EXPECT_EQ(ReadDeviceList(in),
            (std::vector<std::string>{"$#MPU Microcontrollers", "#MPU-ATMEL", "MPU ATMEL AT89C51",
                                      "MPU ATMEL AT89C52,P89C51 2 #1E 52 FF 00", "last line without its end"}));
}

TEST_F(DeviceListTest, ReaderTakesLongLinesWhole) {
  // The prefix "MPU ATMEL X," has 12 characters, so this line is exactly kListLineLimit long. The
  // next one goes 21 over and must come back neither cut nor split in two, with its closing
  // vcc=3300 still in place.
  std::string exact = "MPU ATMEL X," + std::string(kListLineLimit - 12, 'a');
  std::string longer = "MPU ATMEL Y," + std::string(kListLineLimit, 'b') + " vcc=3300";
  std::istringstream in(exact + "\n" + longer + "\r\n" + "EPR AMD Z,P27 1\n");
  EXPECT_EQ(ReadDeviceList(in), (std::vector<std::string>{exact, longer, "EPR AMD Z,P27 1"}));

  EXPECT_FALSE(ReadDeviceListFile("/nonexistent/device77c.lst").has_value());
}

// A list ends with the mark the list tool writes. One without it (cut short, an
// older list, one edited by hand) is taken with a warning naming the file; a
// binary, empty or missing list and a folder are refused naming the file.
TEST_F(DeviceListTest, AListIsCheckedForItsEndMarkAndRefusedWhenItIsNoList) {
  TempFolder folder;
  RecordingUiScope scope;
  const std::string body = "// made\n$#MPU Micro\n#MPU-ATMEL\nMPU ATMEL AT89C51,P89C51 1\nMPU ATMEL AT89C52,P89C51 2\n";
  // The mark carries the number of lines before it, comments included: body has five, though the
  // reader returns four. That count is how a list with a line taken out is noticed although its
  // mark is there. The mark itself is not among the lines returned.
  const std::string marked = body + DeviceListEndMark(5) + "\n";
  std::string crlf;
  for (char c : marked) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
  const std::vector<std::string> all = {"$#MPU Micro", "#MPU-ATMEL", "MPU ATMEL AT89C51,P89C51 1",
                                        "MPU ATMEL AT89C52,P89C51 2"};
  const std::string warning = "Внимание: список устройств без отметки конца, он мог быть обрезан или изменён:";
  std::filesystem::create_directory(folder.File("folder.lst"));
  struct Case {
    const char* what;
    std::string name;
    const char* text;  // nullptr: the file is not written
    std::string content;
    std::optional<std::vector<std::string>> lines;
    std::string logged;   // before the path; empty: nothing
    std::string message;  // before the path; empty: nothing
  } cases[] = {
      {"whole", "whole.lst", "", marked, all, "", ""},
      {"whole, CR LF", "crlf.lst", "", crlf, all, "", ""},
      {"cut in half", "cut.lst", "", marked.substr(0, marked.find("MPU ATMEL AT89C52")),
       std::vector<std::string>(all.begin(), all.begin() + 3), warning, ""},
      {"an older list, no mark", "old.lst", "", body, all, warning, ""},
      {"a line added after the mark", "added.lst", "", marked + "EPR AMD Z,P27 1\n",
       [&] { auto l = all; l.push_back("EPR AMD Z,P27 1"); return l; }(), warning, ""},
      {"a line taken out before the mark", "taken.lst", "", body.substr(0, body.rfind("MPU")) + DeviceListEndMark(5) + "\n",
       std::vector<std::string>(all.begin(), all.begin() + 3), warning, ""},
      {"binary bytes", "binary.lst", "", std::string("\x7F" "ELF\x02\x01\x01\0\0\0MPU A B,C 1\n", 21), std::nullopt, "",
       "Список устройств не текстовый файл!"},
      {"empty", "empty.lst", "", "", std::nullopt, "", "В списке устройств нет ни одной строки!"},
      {"comments only", "comments.lst", "", "// a\n- b\n", std::nullopt, "", "В списке устройств нет ни одной строки!"},
      {"a folder", "folder.lst", nullptr, "", std::nullopt, "", "Это папка, а не файл."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    scope.ui.log.clear();
    scope.ui.messages.clear();
    // The text member serves as a flag here: nullptr means that the path is already a folder, and
    // anything else means that content is written to it. The bytes themselves come from content.
    const std::string path = c.text ? folder.Write(c.name, c.content) : folder.File(c.name);
    EXPECT_EQ(ReadDeviceListFile(path), c.lines);
    // The two channels are checked apart. A list that is taken with a doubt gives one log line and
    // no message; a refused one gives one message and no log line.
    EXPECT_EQ(scope.ui.LogTexts(),
              c.logged.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.logged + " " + path});
    EXPECT_EQ(scope.ui.messages,
              c.message.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.message + "\n" + path});
  }

  scope.ui.messages.clear();
  // The system's own reason is the third line of the message, so it is built with strerror and
  // follows the platform's wording.
  const std::string missing = folder.File("missing.lst");
  EXPECT_FALSE(ReadDeviceListFile(missing).has_value());
  EXPECT_EQ(scope.ui.messages,
            std::vector<std::string>{"Не найден .lst файл!\n" + missing + "\n" + std::strerror(ENOENT)});
}

TEST_F(DeviceListTest, LineKindsAndTheirParts) {
  EXPECT_EQ(KindOfLine("$#EPR EPROM"), ListLineKind::CategoryRoot);
  EXPECT_EQ(KindOfLine("#MPU-ATMEL"), ListLineKind::MakerHeader);
  EXPECT_EQ(KindOfLine("MPU ATMEL AT89C51,P89C51 1"), ListLineKind::Device);

  // The first two blanks end the category and the maker, and the name then runs to the comma. That
  // is why a name may hold blanks itself, as "AT89C51 (40)" does.
  auto d = ParseListedDevice("MPU ATMEL AT89C51 (40),P89C51 1 #1E 51 FF 00 vcc=5000");
  ASSERT_TRUE(d.has_value());
  EXPECT_EQ(d->category, "MPU");
  EXPECT_EQ(d->maker, "ATMEL");
  EXPECT_EQ(d->name, "AT89C51 (40)");
  EXPECT_EQ(d->tail, "P89C51 1 #1E 51 FF 00 vcc=5000");

  EXPECT_FALSE(ParseListedDevice("MPU ATMEL AT89C51").has_value());  // no ','
  EXPECT_FALSE(ParseListedDevice("MPU ATMEL,AT89C51").has_value());  // no blank after the maker
  EXPECT_FALSE(ParseListedDevice("MPU  X,Y 1").has_value());         // no maker
  EXPECT_FALSE(ParseListedDevice("MPU").has_value());
}

}  // namespace
