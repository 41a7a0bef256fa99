/*
 * Checks how Intel HEX, S-record, binary, Elan and JEDEC files get into the global CodeBuffer and
 * back out to disk. The reader tests feed text straight to one reader. The LoadFileByExt tests
 * walk the whole path from the file name through the format dialog to the loader, the caption, the
 * recent files and the module. Readers and writers take their settings from globals such as
 * LoadOffset, AddressBase, ChipInfo and FileFormat, so each case must set or reset these before it
 * loads. Message boxes and log lines land in the recording UI, and srec_cat and objcopy serve as
 * outside judges of the formats.
 */
#include "shell/buffer_files.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <random>
#include <sstream>
#include <streambuf>
#include <vector>

#include "catalogue/registry.h"
#include "ground/hex_data_layout.h"
#include "ground/shell_state.h"
#include "ground/texts.h"
#include "link/link_state.h"
#include "shell/file_format.h"
#include "shell/jedec.h"
#include "shell/project_file.h"
#include "shell/settings_file.h"
#include "support/chunked_stream.h"
#include "support/hex_image.h"
#include "support/recording_ui.h"
#include "support/temp_folder.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Returns the file's bytes unchanged, line ends included, so that readers see exactly what is on
// disk.
std::string Fixture(const std::string& name) {
  return ReadWholeFile(std::string(QUOLVENDER_FIXTURES) + "/buffer_files/" + name);
}

// Builds one record with a correct checksum. The count covers address, data and checksum, and the
// checksum is the inverted low byte of the sum from the count on: type 9 with address 0 gives
// count 3, sum 3 and so "S9030000FC". The type is not checked against addressBytes, which lets a
// test make a record whose count is too short for its address.
std::string SRecord(char type, unsigned address, int addressBytes, const Bytes& data) {
  Bytes bytes = {uint8_t(addressBytes + data.size() + 1)};
  for (int i = addressBytes - 1; i >= 0; --i) bytes.push_back(uint8_t(address >> (8 * i)));
  bytes.insert(bytes.end(), data.begin(), data.end());
  unsigned sum = 0;
  std::string text = std::string("S") + type;
  char pair[3];
  for (uint8_t b : bytes) {
    std::snprintf(pair, sizeof pair, "%02X", b);
    text += pair;
    sum += b;
  }
  std::snprintf(pair, sizeof pair, "%02X", ~sum & 0xFF);
  return text + pair + "\n";
}

const std::string kIntelEnd = ":00000001FF\n";
// The last offset that exists, not the size: the buffer holds 0x2000001 bytes, one more than 32
// MiB.
constexpr uint32_t kLastOffsetForTests = 0x2000000;

// Copies the bytes out so that a failed comparison prints them. The range is not checked, so
// offset + count must stay within the buffer.
Bytes BufferAt(int64_t offset, size_t count) {
  return Bytes(CodeBuffer + offset, CodeBuffer + offset + count);
}

// Commands go to the shell as plain text with their paths unquoted, so the paths must hold no
// blanks or shell characters.
bool RunTool(const std::string& command) { return std::system(command.c_str()) == 0; }

// FAIL() leaves just this function. Callers wrap the call in ASSERT_NO_FATAL_FAILURE, without
// which the test would run on and fail again at each command.
void RequireTool(const char* tool) {
  if (!RunTool(std::string("command -v ") + tool + " >/dev/null 2>&1")) {
    FAIL() << tool << " is not on PATH: scripts/setup installs it (package "
           << (std::string(tool) == "srec_cat" ? "srecord" : "binutils") << ")";
  }
}

// The readers work on globals, so every test starts from a reset of all the states they use. Loops
// inside a test call ResetShellState() again for each case. That call leaves FileFormat alone, so
// a fill mode set once holds for the cases that follow.
class BufferFilesTest : public testing::Test {
 protected:
  void SetUp() override {
    ResetShellState();
    ResetFileFormat();
    ResetJedec();
    ResetBufferFiles();
    ResetSettingsState();
  }
  // Puts the shell and settings globals back for the tests that run later in the same process.
  void TearDown() override {
    ResetShellState();
    ResetSettingsState();
  }

  // Goes to the reader without a file or a dialog, so the messages it raises carry no file name.
  // Through LoadFileByExt the same text is followed by the path.
  LoadResult ReadHex(const std::string& text) {
    std::istringstream in(text);
    return ReadIntelHex(in);
  }
  LoadResult ReadS(const std::string& text) {
    std::istringstream in(text);
    return ReadSRecord(in);
  }

  RecordingUiScope scope;
  RecordingUi& ui = scope.ui;
  TempFolder folder;
};

constexpr LoadResult kLoaded = LoadResult::kLoaded;
constexpr LoadResult kEmpty = LoadResult::kEmpty;
constexpr LoadResult kFailed = LoadResult::kFailed;

TEST_F(BufferFilesTest, HexPairToByteConvertsWithoutRejecting) {
  struct Case {
    char high, low;
    uint8_t value;
  } cases[] = {
      {'4', '1', 0x41}, {'a', 'f', 0xAF}, {'F', 'f', 0xFF}, {'0', '0', 0x00},
      {'G', '0', 0x00},  // 'G' counts 16: cut to 8 bits
      {'0', ':', 0x0A},  // ':' counts 10
      {'Z', 'Z', 0x33},  // 35 and 35: 0x230 OR 0x23
  };
  for (const Case& c : cases) {
    EXPECT_EQ(HexPairToByte(c.high, c.low), c.value) << c.high << c.low;
  }
}

TEST_F(BufferFilesTest, IntelHexRecordsLandWhereTheirAddressesSay) {
  struct Case {
    const char* what;
    std::string text;
    // A byte lands at its file address - addressBase + loadOffset, and is dropped where that is
    // below 0. Segment and linear bases both count in the file address: 0x1000 * 16 + 0x0002 *
    // 0x10000 + 0x0400 = 0x30400.
    int32_t addressBase;
    int32_t loadOffset;
    // In the case of the base 0x08000000, the record at 0x07FFFFFF holds two bytes. The first is
    // below the base and lost; the second carries over into the next 64 KiB and becomes offset 0.
    std::vector<std::pair<int64_t, Bytes>> stored;
    std::vector<int64_t> untouched;
    int32_t loadedEnd;  // -1: no byte stored, and the read says so
  } cases[] = {
      {"a ':' as the very first byte starts a record", ":0100000041BE\n" + kIntelEnd, 0, 0, {{0, {0x41}}}, {1}, 0},
      {"segment and linear bases add",
       IntelRecord(0, 2, {0x10, 0x00}) + IntelRecord(0, 4, {0x00, 0x02}) +
           IntelRecord(0x0400, 0, {0xAA, 0xBB}) + kIntelEnd,
       0, 0, {{0x30400, {0xAA, 0xBB}}}, {0x400, 0x20400}, 0x30401},
      {"the address base is subtracted; bytes below it are dropped",
       IntelRecord(0, 4, {0x07, 0xFF}) + IntelRecord(0xFFFF, 0, {0x01, 0x02}) +
           IntelRecord(0, 4, {0x08, 0x00}) + IntelRecord(0x0001, 0, {0x03}) + kIntelEnd,
       0x08000000, 0, {{0, {0x02, 0x03}}}, {2}, 1},
      {"the address base lands at the load offset",
       IntelRecord(0, 4, {0x08, 0x00}) + IntelRecord(0x0000, 0, {0x05}) + kIntelEnd, 0x08000000, 0x10,
       {{0x10, {0x05}}}, {0x0F, 0x11}, 0x10},
      {"lower-case digits, CR LF line ends, start addresses ignored",
       ":0200100012ab31\r\n:0400000300001234B3\r\n:0400000500000100F6\r\n:00000001ff\r\n", 0, 0,
       {{0x10, {0x12, 0xAB}}}, {0x0F, 0x12}, 0x11},
      {"a file wholly below the address base stores nothing",
       IntelRecord(0x0000, 0, {1, 2, 3}) + kIntelEnd, 0x08000000, 0, {}, {0, 1, 2}, -1},
      {"a load offset of 0x80000000 or more is below offset 0: nothing is stored",
       IntelRecord(0x0000, 0, {1, 2, 3}) + kIntelEnd, int32_t(0), int32_t(0x80000000u), {}, {0, 1, 2}, -1},
      {"a negative load offset drops the bytes before offset 0",
       IntelRecord(0x0000, 0, {1, 2, 3}) + kIntelEnd, 0, -1, {{0, {2, 3}}}, {2}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ResetShellState();
    AddressBase = c.addressBase;
    LoadOffset = c.loadOffset;
    // A mark that no case produces by itself. A read that stores nothing must leave it standing,
    // while a load replaces it with the last offset written.
    LoadedEnd = 0x1234;
    ui.log.clear();
    EXPECT_EQ(ReadHex(c.text), c.loadedEnd >= 0 ? kLoaded : kEmpty);
    EXPECT_EQ(LoadedEnd, c.loadedEnd >= 0 ? c.loadedEnd : 0x1234);
    for (const auto& [offset, bytes] : c.stored) EXPECT_EQ(BufferAt(offset, bytes.size()), bytes);
    // 0xFF is what ResetShellState() leaves in the buffer.
    for (int64_t offset : c.untouched) EXPECT_EQ(CodeBuffer[offset], 0xFF) << offset;
    EXPECT_TRUE(ui.log.empty()) << ui.log.front().text;
    EXPECT_TRUE(ui.messages.empty());
  }
}

// A malformed file is refused whole: one message box naming the line, and the
// buffer (fill included) and LoadedEnd as they were.
struct MalformedCase {
  const char* what;
  std::string text;
  std::string message;
};

// Takes the reader as a function so that both formats go through the same checks.
void ExpectRefused(RecordingUi& ui, const MalformedCase& c,
                   const std::function<LoadResult(const std::string&)>& read) {
  SCOPED_TRACE(c.what);
  ResetShellState();
  FileFormat.fillMode = kFillZero;  // over 0..0xFFFF: a refused file must not clear it
  LoadedEnd = 0x1234;
  ui.log.clear();
  ui.messages.clear();
  EXPECT_EQ(read(c.text), kFailed);
  EXPECT_EQ(ui.messages, std::vector<std::string>{c.message});
  EXPECT_TRUE(ui.log.empty());
  // The cases put a good record at 0 and the bad one at 0x100. Bytes at 0 would show that records
  // were stored before the whole file had been checked.
  EXPECT_EQ(BufferAt(0, 2), (Bytes{0xFF, 0xFF}));
  EXPECT_EQ(BufferAt(0x100, 2), (Bytes{0xFF, 0xFF}));
  EXPECT_EQ(LoadedEnd, 0x1234);
}

TEST_F(BufferFilesTest, MalformedIntelHexIsRefusedWithTheLineNamed) {
  const std::string good = IntelRecord(0x0000, 0, {0x11, 0x22});
  const std::string bad = IntelRecord(0x0100, 0, {0x33, 0x44});
  std::string badSum = bad;
  // Changes the last checksum digit, which sits just before the line end, to a digit that is sure
  // to differ from the old one.
  badSum[badSum.size() - 2] = badSum[badSum.size() - 2] == '0' ? '1' : '0';
  std::string nonHex = bad;
  // Index 9 is the first data digit, after ":" and the eight digits of count, address and type.
  // The cut at 13 characters in the cases below keeps both data bytes and loses the checksum.
  nonHex[9] = 'G';
  const MalformedCase cases[] = {
      {"bad checksum", good + badSum + kIntelEnd, "Строка 2: неверная контрольная сумма!"},
      {"record cut at its line end", good + bad.substr(0, 13) + "\n" + kIntelEnd, "Строка 2: запись оборвана!"},
      {"record cut at the end of the file", good + bad.substr(0, 13), "Строка 2: запись оборвана!"},
      {"non-hexadecimal character", good + nonHex + kIntelEnd, "Строка 2: недопустимый символ в записи!"},
      {"unknown record type", good + IntelRecord(0x0100, 6, {0x33}) + kIntelEnd, "Ош.формата!\nСтрока 2."},
      {"address record of the wrong length", good + IntelRecord(0, 4, {0x01}) + bad + kIntelEnd,
       "Строка 2: неверная длина записи!"},
      {"data past the buffer", good + IntelRecord(0, 4, {0x02, 0x01}) + bad + kIntelEnd,
       "Данные превысили размер буфера!\nСтрока 3."},
      {"text before a record", good + "x" + bad + kIntelEnd, "Строка 2: текст вне записи!"},
      {"text after a record", good + bad.substr(0, bad.size() - 1) + " ;\n" + kIntelEnd,
       "Строка 2: текст вне записи!"},
  };
  for (const MalformedCase& c : cases) ExpectRefused(ui, c, [this](const std::string& t) { return ReadHex(t); });
}

TEST_F(BufferFilesTest, MalformedSRecordsAreRefusedWithTheLineNamed) {
  const std::string good = SRecord('1', 0x0000, 2, {0x11, 0x22});
  const std::string bad = SRecord('1', 0x0100, 2, {0x33, 0x44});
  std::string badSum = bad;
  badSum[badSum.size() - 2] = badSum[badSum.size() - 2] == '0' ? '1' : '0';
  std::string nonHex = bad;
  // Index 6 is a digit of the address, after the type, the count and two address digits. Cutting
  // the record at 9 characters leaves half of its first data byte.
  nonHex[6] = 'x';
  const std::string end = SRecord('9', 0, 2, {});
  const MalformedCase cases[] = {
      {"bad checksum", good + badSum + end, "Строка 2: неверная контрольная сумма!"},
      {"record cut at its line end", good + bad.substr(0, 9) + "\n" + end, "Строка 2: запись оборвана!"},
      {"record cut at the end of the file", good + bad.substr(0, 9), "Строка 2: запись оборвана!"},
      {"non-hexadecimal character", good + nonHex + end, "Строка 2: недопустимый символ в записи!"},
      {"unknown record type", good + "SX0301001B\n" + bad + end, "Строка 2: неизвестный тип записи!"},
      {"count shorter than the address", good + SRecord('3', 0, 1, {}) + bad + end,
       "Строка 2: неверная длина записи!"},
      {"data past the buffer", good + SRecord('3', 0x02000002, 4, {0x33}) + bad + end,
       "Данные превысили размер буфера!\nСтрока 2."},
      {"text before a record", good + "x" + bad + end, "Строка 2: текст вне записи!"},
  };
  for (const MalformedCase& c : cases) ExpectRefused(ui, c, [this](const std::string& t) { return ReadS(t); });
}

// Past the last offset both readers refuse the file: half an image is no image.
TEST_F(BufferFilesTest, DataPastTheBufferRefusesTheFileInBothFormats) {
  // Every case has at least one byte past offset 0x2000000. For HEX through the load offset,
  // 0x1FFFFFF + 2 = 0x2000001 is the byte that does not fit.
  struct Case {
    const char* what;
    bool intel;
    std::string text;
    int32_t loadOffset;
    int line;
  } cases[] = {
      {"HEX, a record across the last offset", true,
       IntelRecord(0, 4, {0x02, 0x00}) + IntelRecord(0x0000, 0, {0xA1, 0xA2}) + kIntelEnd, 0, 2},
      {"HEX, through the load offset", true, IntelRecord(0, 0, {1, 2, 3}) + kIntelEnd, 0x1FFFFFF, 1},
      {"S3, a record across the last offset", false, SRecord('3', 0x01FFFFFF, 4, {1, 2, 3}), 0, 1},
      {"S1, through the load offset, after a record that fits", false,
       SRecord('1', 0x0000, 2, {7}) + SRecord('1', 0x0010, 2, {1, 2}), 0x1FFFFF0, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ResetShellState();
    ui.messages.clear();
    LoadOffset = c.loadOffset;
    EXPECT_EQ(c.intel ? ReadHex(c.text) : ReadS(c.text), kFailed);
    EXPECT_EQ(ui.messages,
              std::vector<std::string>{"Данные превысили размер буфера!\nСтрока " + std::to_string(c.line) + "."});
    // These 17 bytes reach up to the last offset. In the S1 case they also cover 0x1FFFFF0, where
    // the first record would have fitted on its own.
    EXPECT_EQ(BufferAt(0x1FFFFF0, 17), Bytes(17, 0xFF));
  }
  // The last offset itself is inside; the message has its Chinese half.
  ResetShellState();
  ui.messages.clear();
  // One byte at 0x2000000 is the largest address that loads. Below, two bytes from the same
  // address are refused.
  EXPECT_EQ(ReadHex(IntelRecord(0, 4, {0x02, 0x00}) + IntelRecord(0x0000, 0, {0xA1}) + kIntelEnd), kLoaded);
  EXPECT_EQ(CodeBuffer[0x2000000], 0xA1);
  EXPECT_EQ(LoadedEnd, 0x2000000);
  LanguageFlag = 1;
  EXPECT_EQ(ReadS(SRecord('3', 0x02000000, 4, {1, 2})), kFailed);
  EXPECT_EQ(ui.messages, std::vector<std::string>{"数据超出缓冲区大小!\n第1行."});
}

TEST_F(BufferFilesTest, MalformedMessagesHaveAChineseHalf) {
  LanguageFlag = 1;
  // The second record should end in FE (1 + 1 = 2, negated), so FF is a wrong checksum. The
  // messages of all three reads pile up and are compared in order.
  ReadHex(IntelRecord(0, 0, {1}) + ":0100000001FF\n");
  ReadS("S1030000FC\nS10400000\n");
  ReadS("S1030000FC\n  ;\n");
  EXPECT_EQ(ui.messages, (std::vector<std::string>{"第2行: 校验和错误!", "第2行: 记录不完整!", "第2行: 记录以外的文本!"}));
}

// Bytes the allocator holds (AddressSanitizer's count; the test build has it).
extern "C" size_t __sanitizer_get_current_allocated_bytes() __attribute__((weak));

// Intel HEX records made as they are read, all of one byte at one address; the
// bytes held when the last has been read are noted: the load then holds
// everything it read.
class RecordsAtOneAddress : public std::streambuf {
 public:
  // count is the number of records to hand out before the end of the stream.
  explicit RecordsAtOneAddress(int count) : left_(count) {}
  // Stays 0 until the end of the stream has been reached.
  size_t heldAtTheEnd = 0;

 protected:
  // Makes the next record when the reader has used up the last one, so the source never holds more
  // than one record and adds almost nothing to the measured memory.
  int_type underflow() override {
    if (left_ == 0) {
      // Noted at the first end of stream only: the reader may ask again, and by then it may have
      // released what it held.
      if (heldAtTheEnd == 0) heldAtTheEnd = __sanitizer_get_current_allocated_bytes();
      return traits_type::eof();
    }
    // The data byte is the low byte of the records still to come, so it changes from one record to
    // the next and is 0 in the last one.
    record_ = IntelRecord(0x100, 0, {uint8_t(--left_)});
    setg(record_.data(), record_.data(), record_.data() + record_.size());
    return traits_type::to_int_type(record_[0]);
  }

 private:
  int left_;
  std::string record_;
};

// A byte stored again takes the place of the one before: a file of many records
// at one address holds no more than the buffer it fills.
TEST_F(BufferFilesTest, RecordsOverOneAnotherTakeNoMoreMemoryThanTheBytesTheyFill) {
  // The function is declared weak, so its address is null in a build without the sanitizer.
  // Calling it there would crash, hence the test is skipped.
  if (__sanitizer_get_current_allocated_bytes == nullptr) GTEST_SKIP() << "no allocator count in this build";
  RecordsAtOneAddress records(400000);
  std::istream in(&records);
  const size_t before = __sanitizer_get_current_allocated_bytes();
  ASSERT_EQ(ReadIntelHex(in), kLoaded);
  // The bound is 1 MiB. Keeping just three bytes for each of the 400000 records would already take
  // 1200000 bytes and fail.
  EXPECT_LT(records.heldAtTheEnd - before, size_t(1) << 20);
  EXPECT_EQ(LoadedEnd, 0x100);
  EXPECT_EQ(CodeBuffer[0x100], 0);  // the last record's byte
  EXPECT_EQ(CodeBuffer[0xFF], 0xFF);

  // Records over parts of one another, across a 4 KiB boundary: the later byte wins.
  ASSERT_EQ(ReadHex(IntelRecord(0x0FF0, 0, Bytes(16, 1)) + IntelRecord(0x0FF8, 0, Bytes(16, 2)) +
                    IntelRecord(0x0FFC, 0, Bytes(2, 3)) + IntelRecord(0x0FEF, 0, Bytes(1, 4)) + kIntelEnd),
            kLoaded);
  Bytes expected = {4};
  // From 0x0FF0 the bytes are 1, from 0x0FF8 to 0x1007 they are 2, and the third record puts 3
  // over 0x0FFC and 0x0FFD. The fourth adds the 4 at 0x0FEF, below all the others.
  for (int a = 0x0FF0; a < 0x1008; ++a) expected.push_back(a < 0x0FF8 ? 1 : a == 0x0FFC || a == 0x0FFD ? 3 : 2);
  EXPECT_EQ(BufferAt(0x0FEF, expected.size()), expected);
  EXPECT_EQ(CodeBuffer[0x1008], 0xFF);
  EXPECT_EQ(LoadedEnd, 0x1007);
}

// Data records after the end record are left out; the log says how many bytes
// and where they start. Address records after the end move that address as
// they would have; text or end records there are no data.
TEST_F(BufferFilesTest, DataAfterTheEndRecordIsLeftOutAndLogged) {
  // Every logged case has four bytes left out, spread over one or two records. The address is that
  // of the first such byte, whatever follows it.
  const std::string after = "после записи конца ещё 4 байт данных с адреса ";
  struct Case {
    const char* what;
    bool intel;
    std::string text;
    std::string logged;  // empty: nothing
  } cases[] = {
      {"HEX", true,
       IntelRecord(0x10, 0, {1, 2}) + kIntelEnd + IntelRecord(0x20, 0, {3, 4, 5}) + IntelRecord(0, 4, {0, 1}) +
           IntelRecord(0x30, 0, {6}) + "trailing text\n",
       "Строка 3: " + after + "20, они не загружены!"},
      {"HEX, an address record first", true,
       IntelRecord(0x10, 0, {1, 2}) + kIntelEnd + "\n" + IntelRecord(0, 4, {0, 1}) + IntelRecord(0x20, 0, {3, 4, 5, 6}),
       "Строка 5: " + after + "10020, они не загружены!"},
      {"S19", false,
       SRecord('1', 0x10, 2, {1, 2}) + SRecord('9', 0, 2, {}) + SRecord('1', 0x20, 2, {3, 4, 5}) +
           SRecord('2', 0x10030, 3, {6}) + SRecord('9', 0, 2, {}),
       "Строка 3: " + after + "20, они не загружены!"},
      {"S19 after an S8", false, SRecord('1', 0x10, 2, {1, 2}) + SRecord('8', 0, 3, {}) + "  s3090000002003040506C4\n",
       "Строка 3: " + after + "20, они не загружены!"},
      {"HEX, only an end record and text after it", true,
       IntelRecord(0x10, 0, {1, 2}) + kIntelEnd + kIntelEnd + "\x1A", ""},
      {"S19, a bad record after it", false,
       SRecord('1', 0x10, 2, {1, 2}) + SRecord('9', 0, 2, {}) + "S1050020030405XX\n", ""},
  };
  // A record after the end that is itself malformed is not counted and does not refuse the file:
  // the load before it still stands and nothing is logged.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ResetShellState();
    ui.log.clear();
    ui.messages.clear();
    EXPECT_EQ(c.intel ? ReadHex(c.text) : ReadS(c.text), kLoaded);
    EXPECT_EQ(BufferAt(0x10, 2), (Bytes{1, 2}));
    // The left-out records aim at 0x20 and 0x10020, so these places must still be erased, and
    // LoadedEnd must stop at the last byte before the end record.
    EXPECT_EQ(BufferAt(0x20, 4), Bytes(4, 0xFF));
    EXPECT_EQ(CodeBuffer[0x10020], 0xFF);
    EXPECT_EQ(LoadedEnd, 0x11);
    EXPECT_EQ(ui.LogTexts(), c.logged.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.logged});
    EXPECT_TRUE(ui.messages.empty());
  }

  // Through the loader the log line names the file.
  ResetShellState();
  ui.log.clear();
  // LoadHexFile() takes its path from DataFileName, so the name has to be set before the call.
  DataFileName = folder.Write("after.hex", cases[0].text);
  EXPECT_TRUE(LoadHexFile());
  EXPECT_EQ(ui.LogTexts(), std::vector<std::string>{cases[0].logged + " " + DataFileName});
}

// Records over one another with other data: the later byte stays, as objcopy
// takes it, and the log says how many bytes differ and names the first one's
// address in the file. The same data again says nothing.
TEST_F(BufferFilesTest, OverlappingRecordsKeepTheLaterByteAndAreLogged) {
  // Two bytes change: 0x103 from 4 to 9 and 0x100 from 1 to 8. The 3 written again at 0x102 is the
  // same and 0xFF was free, so neither counts. The address named is the lowest, 100, although 103
  // was overwritten earlier in the file.
  const std::string overlap = "Записи файла перекрываются с другими данными: 2 байт, первый по адресу ";
  struct Case {
    const char* what;
    bool intel;
    std::string text;
    int32_t loadOffset;
    std::string logged;  // empty: nothing
  } cases[] = {
      {"HEX", true,
       IntelRecord(0x100, 0, {1, 2, 3, 4}) + IntelRecord(0x102, 0, {3, 9, 9}) + IntelRecord(0xFF, 0, {7, 8}) + kIntelEnd,
       0, overlap + "100, взяты данные последних!"},
      {"S19 at a load offset: the file's address", false,
       SRecord('1', 0x100, 2, {1, 2, 3, 4}) + SRecord('1', 0x102, 2, {3, 9, 9}) + SRecord('1', 0xFF, 2, {7, 8}) +
           SRecord('9', 0, 2, {}),
       0x1000, overlap + "100, взяты данные последних!"},
      {"the same data again", true,
       IntelRecord(0x100, 0, {1, 2, 3, 4}) + IntelRecord(0x102, 0, {3, 4}) + IntelRecord(0x104, 0, {5}) + kIntelEnd, 0,
       ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ResetShellState();
    ui.log.clear();
    // The S19 case loads at 0x1000, yet its log line must still name 100, the address as it stands
    // in the file.
    LoadOffset = c.loadOffset;
    EXPECT_EQ(c.intel ? ReadHex(c.text) : ReadS(c.text), kLoaded);
    const Bytes expected = c.logged.empty() ? Bytes{0xFF, 1, 2, 3, 4, 5} : Bytes{7, 8, 2, 3, 9, 9};
    EXPECT_EQ(BufferAt(c.loadOffset + 0xFF, 6), expected);
    EXPECT_EQ(ui.LogTexts(), c.logged.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.logged});
  }
}

// The image the end-to-end cases write over a whole chip: every byte of the
// chip at its own address, none of them erased, for a chip of any size.
TEST_F(BufferFilesTest, TheWholeChipImageOfTheEndToEndCasesCoversEveryAddress) {
  // The sizes lie around the places where records break: a single byte, just below and at a round
  // size, and one byte past 64 KiB, which needs a second address record.
  for (uint32_t size : {1u, 0x7FFu, 0x800u, 0x8000u, 0x10001u, 0x80000u}) {
    SCOPED_TRACE(size);
    const HexImage image = MakeHexImage(size);
    ASSERT_EQ(image.bytes.size(), size);
    // A byte of 0xFF in the image would look the same as an erased one, so a place that was never
    // written would go unnoticed.
    EXPECT_EQ(std::count(image.bytes.begin(), image.bytes.end(), 0xFF), 0);
    const std::map<uint32_t, uint8_t> read = HexBytes(image.text);
    // HexBytes reads the text apart from the reader under test. As many entries as bytes, with the
    // highest key at size - 1, leave no room for a gap.
    ASSERT_EQ(read.size(), size);
    EXPECT_EQ(read.rbegin()->first, size - 1);
    ResetShellState();
    ui.log.clear();
    ASSERT_EQ(ReadHex(image.text), kLoaded);
    EXPECT_EQ(LoadedEnd, int32_t(size - 1));
    EXPECT_EQ(BufferAt(0, size), image.bytes);
    EXPECT_TRUE(ui.log.empty()) << ui.LastLog();  // nothing overlaps, nothing is left out
  }
}

TEST_F(BufferFilesTest, SRecordsOfEveryAddressSizeAreRead) {
  std::string text = Fixture("mixed.s19");
  EXPECT_EQ(ReadS(text), kLoaded);
  // The end comes from the highest address in the file, which an S3 record sets just below the end
  // of the buffer.
  EXPECT_EQ(LoadedEnd, 0x1FFFFF1);
  Bytes first(16);
  for (int i = 0; i < 16; ++i) first[i] = uint8_t(0x20 + i);
  EXPECT_EQ(BufferAt(0, 16), first);
  EXPECT_EQ(BufferAt(0x10, 4), (Bytes{0x30, 0x31, 0x32, 0x33}));
  EXPECT_EQ(BufferAt(0x12345, 3), (Bytes{0x11, 0x22, 0x33}));
  EXPECT_EQ(BufferAt(0x1FFFFF0, 2), (Bytes{0x44, 0x55}));
  EXPECT_TRUE(ui.log.empty());
}

// Without its end record a file may have been cut at a line end: both readers
// load it and say so.
TEST_F(BufferFilesTest, BothReadersWarnOfAMissingEndRecord) {
  // Without this the second read would clear the code area first and wipe the byte at 0x110 that
  // the first one stored.
  FileFormat.fillMode = kFillNone;
  LoadOffset = 0x100;
  EXPECT_EQ(ReadS(SRecord('0', 0, 2, {'h', 'd', 'r'}) + SRecord('1', 0x10, 2, {0xAB})), kLoaded);
  EXPECT_EQ(LoadedEnd, 0x110);
  EXPECT_EQ(ReadHex(IntelRecord(0x20, 0, {0xCD}) + "\n"), kLoaded);
  EXPECT_EQ(BufferAt(0x110, 1), Bytes{0xAB});
  EXPECT_EQ(BufferAt(0x120, 1), Bytes{0xCD});
  const std::string warning = "файл кончился без записи конца, он может быть обрезан!";
  EXPECT_EQ(ui.LogTexts(), (std::vector<std::string>{"Строка 3: " + warning, "Строка 3: " + warning}));

  // A count record that matches the data records before it ends a file as well
  // (srec_cat ends its files so); one that does not is no end.
  ui.log.clear();
  // An S5 record holds in its address field the number of data records before it, here 2.
  const std::string two = SRecord('1', 0, 2, {1}) + SRecord('1', 1, 2, {2});
  EXPECT_EQ(ReadS(two + SRecord('5', 2, 2, {})), kLoaded);
  EXPECT_TRUE(ui.log.empty());
  EXPECT_EQ(ReadS(two + SRecord('5', 1, 2, {})), kLoaded);
  // The count was right where it stood, but a data record follows it, so it does not end the file.
  // This and the wrong count above give the two warnings.
  EXPECT_EQ(ReadS(two + SRecord('5', 2, 2, {}) + SRecord('1', 2, 2, {3})), kLoaded);
  EXPECT_EQ(ui.log.size(), 2u);
  EXPECT_TRUE(ui.messages.empty());
}

// The reader cases as small files: what objcopy and srec_cat load whole loads
// whole here too (they are asked as well); blanks before a record, a byte-order
// mark and lower-case 's' are taken; any other text is refused with its line.
TEST_F(BufferFilesTest, ReaderCasesLoadWholeOrAreRefusedWithTheirLine) {
  ASSERT_NO_FATAL_FAILURE(RequireTool("srec_cat"));
  ASSERT_NO_FATAL_FAILURE(RequireTool("objcopy"));
  // The image is 1 to 0x10 followed by 0x21 to 0x30. With two different halves, a swapped or
  // missing record shows up.
  Bytes image(0x20);
  for (int i = 0; i < 0x10; ++i) image[size_t(i)] = uint8_t(1 + i), image[size_t(0x10 + i)] = uint8_t(0x21 + i);
  struct Case {
    const char* file;
    bool toolsReadIt;     // both tools load it whole
    const char* message;  // nullptr: loads the image
    bool warns = false;   // no end record
  } cases[] = {
      {"zero_length.hex", true, nullptr},
      {"pointer_past_buffer.hex", true, nullptr},
      {"no_end.hex", true, nullptr, true},
      {"no_end.s19", true, nullptr, true},
      {"indented.hex", false, nullptr},
      {"indented.s19", false, nullptr},
      {"bom.hex", false, nullptr},
      {"bom.s19", false, nullptr},
      {"lower_case.s19", false, nullptr},
      {"text_before_record.hex", false, "Строка 2: текст вне записи!"},
      {"text_before_record.s19", false, "Строка 2: текст вне записи!"},
      {"comment.hex", false, "Строка 2: текст вне записи!"},
      {"trailing_text.hex", false, "Строка 2: текст вне записи!"},
      {"cut.hex", false, "Строка 2: запись оборвана!"},
      {"bad_checksum.hex", false, "Строка 2: неверная контрольная сумма!"},
      // The tools have no buffer to run past.
      {"data_past_buffer.hex", false, "Данные превысили размер буфера!\nСтрока 3."},
      {"data_past_buffer.s19", false, "Данные превысили размер буфера!\nСтрока 2."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    const std::string path = std::string(QUOLVENDER_FIXTURES) + "/buffer_files/readers/" + c.file;
    // The extension chooses the reader here and the tool options below.
    const bool intel = path.ends_with(".hex");
    ResetShellState();
    ui.log.clear();
    ui.messages.clear();
    std::istringstream in(ReadWholeFile(path));
    const LoadResult result = intel ? ReadIntelHex(in) : ReadSRecord(in);
    if (c.message) {
      EXPECT_EQ(result, kFailed);
      EXPECT_EQ(ui.messages, std::vector<std::string>{c.message});
      // In the refused files a good record comes before the bad line; its first byte must not have
      // been stored.
      EXPECT_EQ(CodeBuffer[0], 0xFF);
    } else {
      EXPECT_EQ(result, kLoaded);
      EXPECT_EQ(BufferAt(0, image.size()), image);
      EXPECT_EQ(CodeBuffer[image.size()], 0xFF);
      EXPECT_EQ(ui.log.size(), c.warns ? 1u : 0u);
      EXPECT_TRUE(ui.messages.empty());
    }
    // For the other files the tools have no image to compare with, so only our own reader is
    // asked.
    if (!c.toolsReadIt) continue;
    const std::string oracle = folder.File("oracle.bin");
    ASSERT_TRUE(RunTool("objcopy " + std::string(intel ? "-I ihex" : "-I srec") + " -O binary " + path + " " + oracle));
    EXPECT_EQ(ReadWholeFile(oracle), std::string(image.begin(), image.end()));
    // srec_cat reports a missing end record on its error output even when it loads the file, so
    // that output is dropped and just the exit status counts.
    ASSERT_TRUE(RunTool("srec_cat " + path + (intel ? " -intel" : " -motorola") + " -o " + oracle + " -binary 2>/dev/null"));
    EXPECT_EQ(ReadWholeFile(oracle), std::string(image.begin(), image.end()));
  }
}

TEST_F(BufferFilesTest, WriterPutsAnAddressRecordBeforeEach64KiBAndEndsWithTheEndRecord) {
  for (int i = 0; i <= 0x1FFFF; ++i) CodeBuffer[i] = uint8_t(i * 7);
  std::ostringstream out;
  // The last argument is the last offset, not a length: 0x1FFFF writes 0x20000 bytes.
  WriteIntelHex(out, CodeBuffer, 0x1FFFF);
  std::string text = out.str();
  std::vector<std::string> lines;
  size_t start = 0;
  for (size_t end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2) {
    lines.push_back(text.substr(start, end - start));
  }
  // The end record has no line end of its own, so the loop does not pick it up.
  lines.push_back(text.substr(start));
  // 0x20000 bytes in records of 32 make 4096 lines. One address record for the second 64 KiB and
  // the end record are the other two; the first 64 KiB at address 0 needs no address record, which
  // puts the other at index 2048.
  ASSERT_EQ(lines.size(), 4096u + 2);
  EXPECT_EQ(lines[2048], ":020000040001F9");
  EXPECT_EQ(lines[2049].substr(0, 9), ":20000000");
  EXPECT_EQ(lines.back(), ":00000001FF");
  EXPECT_EQ(text.find('\n'), text.find("\r\n") + 1);
  for (const std::string& line : lines) ASSERT_NE(line.find(':'), std::string::npos);

  // 33 bytes: a full record and one of a single byte.
  std::ostringstream small;
  // Offset 0x20 is the 33rd byte. Its value is 0x20 * 7 = 0xE0, and the record's sum 0x01 + 0x20 +
  // 0xE0 = 0x101 gives the checksum FF.
  WriteIntelHex(small, CodeBuffer, 0x20);
  EXPECT_EQ(small.str().substr(small.str().find("\r\n") + 2),
            ":01002000E0FF\r\n:00000001FF");
}

TEST_F(BufferFilesTest, IntelHexOfTheWholeBufferRoundTripsThroughUsAndSrecCat) {
  ASSERT_NO_FATAL_FAILURE(RequireTool("srec_cat"));
  // A fixed seed, so a failure comes back with the same bytes on the next run.
  std::mt19937 random(7);
  for (size_t i = 0; i < kCodeBufferSize; ++i) CodeBuffer[i] = uint8_t(random());
  Bytes written(CodeBuffer, CodeBuffer + kCodeBufferSize);
  CodeEnd = 0x2000000;
  DataFileName = folder.File("whole.hex");
  SaveIntelHex();

  // Wipes the buffer so that the comparison can succeed through the file alone. The fill is off
  // for the same reason: each byte has to come from a record.
  std::memset(CodeBuffer, 0, kCodeBufferSize);
  FileFormat.fillMode = kFillNone;
  LoadHexFile();
  EXPECT_EQ(LoadedEnd, 0x2000000);
  EXPECT_EQ(std::memcmp(CodeBuffer, written.data(), kCodeBufferSize), 0);
  EXPECT_TRUE(ui.log.empty());

  // The reader and the writer could share a mistake and still agree with each other. The outside
  // tool checks the file on its own.
  ASSERT_TRUE(RunTool("srec_cat " + folder.File("whole.hex") + " -intel -o " + folder.File("whole.bin") +
                      " -binary"));
  std::string outside = ReadWholeFile(folder.File("whole.bin"));
  ASSERT_EQ(outside.size(), kCodeBufferSize);
  EXPECT_EQ(std::memcmp(outside.data(), written.data(), kCodeBufferSize), 0);
}

TEST_F(BufferFilesTest, FilesWrittenBySrecCatReadTheSame) {
  ASSERT_NO_FATAL_FAILURE(RequireTool("srec_cat"));
  std::mt19937 random(11);
  std::string image(0x30000, '\0');  // above 64 KiB: several address records
  for (char& c : image) c = char(random());
  folder.Write("image.bin", image);
  struct Case {
    const char* format;
    unsigned offset;
    bool intel;
  } cases[] = {
      {"-intel -address-length=4", 0x1FD0000, true},  // extended linear, up to the last offset
      {"-intel -address-length=3", 0x40000, true},    // extended segment
      {"-motorola -address-length=4", 0x1FD0000, false},
      {"-motorola -address-length=3", 0x100000, false},
      {"-motorola -address-length=2", 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.format);
    size_t size = c.offset == 0 ? 0x10000 : image.size();  // S19 reaches 64 KiB only
    // Cuts the image to the size the format can address, then moves it to the case's offset before
    // writing the text file.
    std::string command = "srec_cat " + folder.File("image.bin") + " -binary -crop 0 " + std::to_string(size) +
                          " -offset " + std::to_string(c.offset) + " -o " + folder.File("image.txt") + " " +
                          c.format;
    ASSERT_TRUE(RunTool(command));
    ResetShellState();
    ui.log.clear();
    std::istringstream in(ReadWholeFile(folder.File("image.txt")));
    EXPECT_EQ(c.intel ? ReadIntelHex(in) : ReadSRecord(in), kLoaded);
    // The last offset is included, hence the - 1: 0x40000 + 0x30000 - 1 = 0x6FFFF for the extended
    // segment case.
    EXPECT_EQ(LoadedEnd, int32_t(c.offset + size - 1));
    EXPECT_EQ(std::memcmp(CodeBuffer + c.offset, image.data(), size), 0);
    EXPECT_TRUE(ui.log.empty());
  }
}

// Sparse images made by the outside tools: each tool also turns its own file into
// a binary (gaps 0xFF), and the load must give the same bytes.
struct Chunk {
  uint32_t address;
  size_t size;
};
struct Layout {
  std::vector<Chunk> chunks;
  // The last address in use, itself included. It takes the maximum over all chunks, so their order
  // in a layout does not matter.
  uint32_t Last() const {
    uint32_t last = 0;
    for (const Chunk& c : chunks) last = std::max(last, uint32_t(c.address + c.size - 1));
    return last;
  }
};

// Addresses of 16 bits (S1), of 20 bits (type 02 records, S2), and up to the
// buffer's last offset (type 04 records, S3); chunks cross 64 KiB boundaries.
const Layout kSmallLayout{{{0x0000, 0x123}, {0x2345, 7}, {0xFF80, 0x80}}};
// The last chunk ends at 0xFFFFF, the highest address of 20 bits.
const Layout kMiddleLayout{{{0x0000, 0x40}, {0xFFF0, 0x41}, {0x8FFF0, 0x31}, {0xFFFF0, 0x10}}};
// The last chunk ends at 0x1FFFF00 + 0x100 = 0x2000000, the last offset of the buffer.
const Layout kWholeLayout{{{0x0000, 0x40}, {0xFFF0, 0x41}, {0x123457, 0x101}, {0x1FFFF00, 0x101}}};

// Each tool judges its own output, so the reader is measured against that tool's own understanding
// of the format.
TEST_F(BufferFilesTest, SparseImagesConvertedByTheToolsLoadIntoTheToolsBytes) {
  ASSERT_NO_FATAL_FAILURE(RequireTool("srec_cat"));
  ASSERT_NO_FATAL_FAILURE(RequireTool("objcopy"));
  std::mt19937 random(5);
  struct Case {
    const char* what;
    const char* tool;      // which tool writes the file and is its oracle
    const char* format;    // srec_cat output format, or objcopy options
    const Layout* layout;
    const char* oracle;    // how the tool reads its own file
    bool intel;
  } cases[] = {
      {"srec_cat, type 04, 16-byte records", "srec_cat", "-intel -address-length=4 -obs=16", &kWholeLayout,
       "-intel", true},
      {"srec_cat, type 04, 32-byte records", "srec_cat", "-intel -address-length=4 -obs=32", &kWholeLayout,
       "-intel", true},
      {"srec_cat, type 02", "srec_cat", "-intel -address-length=3", &kMiddleLayout, "-intel", true},
      {"srec_cat, S1", "srec_cat", "-motorola -address-length=2", &kSmallLayout, "-motorola", false},
      {"srec_cat, S2, 16-byte records", "srec_cat", "-motorola -address-length=3 -obs=16", &kMiddleLayout,
       "-motorola", false},
      {"srec_cat, S3, 32-byte records", "srec_cat", "-motorola -address-length=4 -obs=32", &kWholeLayout,
       "-motorola", false},
      {"objcopy, type 02, 16-byte records", "objcopy", "-O ihex", &kMiddleLayout, "-I ihex", true},
      {"objcopy, type 04", "objcopy", "-O ihex", &kWholeLayout, "-I ihex", true},
      {"objcopy, S1", "objcopy", "-O srec", &kSmallLayout, "-I srec", false},
      {"objcopy, S2, 32-byte records", "objcopy", "-O srec --srec-len=32", &kMiddleLayout, "-I srec", false},
      {"objcopy, S3", "objcopy", "-O srec --srec-forceS3", &kWholeLayout, "-I srec", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::vector<Chunk>& chunks = c.layout->chunks;
    std::string command;
    for (size_t i = 0; i < chunks.size(); ++i) {
      // Random bytes per chunk, so data put at another chunk's address cannot match by chance.
      std::string bytes(chunks[i].size, '\0');
      for (char& b : bytes) b = char(random());
      const std::string file = folder.Write("chunk" + std::to_string(i) + ".bin", bytes);
      char address[16];
      std::snprintf(address, sizeof address, "0x%X", chunks[i].address);
      const std::string section = ".c" + std::to_string(i);
      if (std::string(c.tool) == "srec_cat") {
        // srec_cat takes any number of inputs, each with its own offset, so the chunks are simply
        // strung together.
        command += " " + file + " -binary -offset " + address;
      } else if (i == 0) {
        // objcopy takes one input file. The first chunk is that file, and a raw binary arrives as
        // the section .data, which is moved to the chunk's address.
        command = " -I binary --change-section-address .data=" + std::string(address) + " " + file;
      } else {
        // Further chunks are added as sections, with their options put in front so that the input
        // file stays last on the line. The flags make objcopy treat the section as loadable
        // content; without them its bytes would not be written to the image.
        command = " --add-section " + section + "=" + file + " --set-section-flags " + section +
                  "=alloc,load,contents --change-section-address " + section + "=" + address + command;
      }
    }
    const std::string image = folder.File("image.txt");
    const std::string oracle = folder.File("oracle.bin");
    char last[16];
    // Despite its name this is the first address after the image, as the fill range of srec_cat
    // wants an end that is not included.
    std::snprintf(last, sizeof last, "0x%X", c.layout->Last() + 1);
    if (std::string(c.tool) == "srec_cat") {
      ASSERT_TRUE(RunTool("srec_cat" + command + " -o " + image + " " + c.format));
      ASSERT_TRUE(RunTool("srec_cat " + image + " " + c.oracle + " -fill 0xFF 0 " + last + " -o " + oracle +
                          " -binary"));
    } else {
      ASSERT_TRUE(RunTool("objcopy" + command + " " + c.format + " " + image));
      ASSERT_TRUE(RunTool("objcopy " + std::string(c.oracle) + " -O binary --gap-fill 0xFF " + image + " " +
                          oracle));
    }
    const std::string expected = ReadWholeFile(oracle);
    // Each layout has a chunk at address 0, so the binary starts there and file positions equal
    // buffer offsets.
    ASSERT_EQ(expected.size(), size_t(c.layout->Last()) + 1);

    ResetShellState();
    // With the fill off, the gaps must still be the 0xFF of the reset, which matches the gap
    // filler given to the tools.
    FileFormat.fillMode = kFillNone;
    ui.log.clear();
    std::istringstream in(ReadWholeFile(image));
    EXPECT_EQ(c.intel ? ReadIntelHex(in) : ReadSRecord(in), kLoaded);
    EXPECT_EQ(LoadedEnd, int32_t(c.layout->Last()));
    EXPECT_EQ(std::memcmp(CodeBuffer, expected.data(), expected.size()), 0);
    // The whole layout ends on the last offset, where no byte follows that could be looked at.
    if (c.layout->Last() < kLastOffsetForTests) {
      EXPECT_EQ(CodeBuffer[c.layout->Last() + 1], 0xFF);
    }
    EXPECT_TRUE(ui.log.empty()) << ui.log.front().text;
  }
}

// What we write is read back by both tools into the same bytes, at the device
// addresses of the chip (its address base), and reloads to the same offsets.
TEST_F(BufferFilesTest, WhatWeWriteTheToolsReadBackAtTheDeviceAddresses) {
  ASSERT_NO_FATAL_FAILURE(RequireTool("srec_cat"));
  ASSERT_NO_FATAL_FAILURE(RequireTool("objcopy"));
  std::mt19937 random(9);
  struct Case {
    // The base is added to every buffer offset when writing and subtracted again on loading. A
    // base above 64 KiB makes the file open with an address record; for base 0 the first line is
    // already data.
    uint32_t base;
    int32_t codeEnd;
    const char* firstLine;
  } cases[] = {
      {0, 0x12344, ":20000000"},
      {0x08000000, 0x1FFFF, ":020000040800F2"},
      {0x0800FFF0, 0x20010, ":020000040800F2"},  // records end at each 64 KiB boundary
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.base);
    ResetShellState();
    for (int32_t i = 0; i <= c.codeEnd; ++i) CodeBuffer[i] = uint8_t(random());
    const Bytes written(CodeBuffer, CodeBuffer + c.codeEnd + 1);
    AddressBase = int32_t(c.base);
    CodeEnd = c.codeEnd;
    DataFileName = folder.File("out.HEX");
    ASSERT_TRUE(SaveIntelHex());
    const std::string text = ReadWholeFile(DataFileName);
    EXPECT_EQ(text.substr(0, std::strlen(c.firstLine)), c.firstLine);

    // objcopy's binary starts at the lowest address: the base.
    ASSERT_TRUE(RunTool("objcopy -I ihex -O binary " + DataFileName + " " + folder.File("objcopy.bin")));
    EXPECT_EQ(ReadWholeFile(folder.File("objcopy.bin")), std::string(written.begin(), written.end()));
    // Cuts out the chip's range and shifts it down to 0. Without the shift the binary would begin
    // with a gap as long as the base, 128 MiB for 0x08000000.
    char range[64];
    std::snprintf(range, sizeof range, " -crop 0x%X 0x%llX -offset -0x%X", c.base,
                  static_cast<unsigned long long>(c.base) + unsigned(c.codeEnd) + 1, c.base);
    ASSERT_TRUE(RunTool("srec_cat " + DataFileName + " -intel" + range + " -o " + folder.File("srec.bin") +
                        " -binary"));
    EXPECT_EQ(ReadWholeFile(folder.File("srec.bin")), std::string(written.begin(), written.end()));

    // Clears one byte more than was written, so that the check after the reload can see a load
    // that runs past codeEnd.
    std::memset(CodeBuffer, 0, size_t(c.codeEnd) + 2);
    FileFormat.fillMode = kFillNone;
    LoadHexFile();
    EXPECT_EQ(LoadedEnd, c.codeEnd);
    EXPECT_EQ(BufferAt(0, written.size()), written);
    EXPECT_EQ(CodeBuffer[c.codeEnd + 1], 0);
    EXPECT_TRUE(ui.log.empty());

    // The binary holds the same bytes, without addresses.
    DataFileName = folder.File("out.BIN");
    ASSERT_TRUE(SaveBinary());
    // The file ends at codeEnd, that byte included, and nothing of the address base goes into it.
    EXPECT_EQ(ReadWholeFile(DataFileName), std::string(written.begin(), written.end()));
  }
}

TEST_F(BufferFilesTest, EveryByteLaneModeTakesItsBytes) {
  std::string file;
  for (int i = 0; i < 16; ++i) file += char(i);
  const std::string path = folder.Write("lanes.bin", file);
  // The input byte at position i has the value i, so each list names the positions a mode takes.
  // The first two modes both take everything.
  const Bytes expected[kLaneModeCount] = {
      {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15},
      {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15},
      {0, 2, 4, 6, 8, 10, 12, 14},
      {1, 3, 5, 7, 9, 11, 13, 15},
      {0, 4, 8, 12},
      {1, 5, 9, 13},
      {2, 6, 10, 14},
      {3, 7, 11, 15},
  };
  for (int item = 0; item < kLaneModeCount; ++item) {
    SCOPED_TRACE(LaneModeItems[item]);
    ResetShellState();
    DataFileName = path;
    LoadOffset = 0x100;
    // Chooses the mode as the dialog would, which sets the laneMask and lane passed on to the
    // loader.
    ModeComboBChange(item);
    LoadBinary(FileFormat.laneMask, FileFormat.lane);
    EXPECT_EQ(BufferAt(0x100, expected[item].size()), expected[item]);
    EXPECT_EQ(CodeBuffer[0x100 + expected[item].size()], 0xFF);
    // The bytes taken are packed without gaps from the load offset on. A mode with four bytes
    // fills 0x100 to 0x103, so LoadedEnd is 0x103.
    EXPECT_EQ(LoadedEnd, int32_t(0x100 + expected[item].size() - 1));
  }
  EXPECT_EQ(CodeEnd, 0xFFFF);  // kept while positive
  CodeEnd = 0;
  LoadBinary(0, 0);
  // With CodeEnd at 0 the load sets it to its own end: 0x100 + 16 - 1 = 0x10F.
  EXPECT_EQ(CodeEnd, 0x10F);
  EXPECT_TRUE(ui.log.empty());
}

TEST_F(BufferFilesTest, FillModesClearTheChipAreaBeforeEveryReader) {
  const std::string name = folder.Write("two.bin", "\x01\x02");
  struct Reader {
    const char* name;
    // Each reader must store the bytes 1 and 2 at 0x20, inside the code area, so the fill can be
    // seen around them.
    std::function<void()> load;  // two bytes at 0x20
  } readers[] = {
      {"binary", [&] {
         LoadOffset = 0x20;
         DataFileName = name;
         LoadBinary(0, 0);
       }},
      {"Intel HEX", [&] { ReadHex(IntelRecord(0x20, 0, {1, 2}) + kIntelEnd); }},
      {"S-records", [&] { ReadS(SRecord('1', 0x20, 2, {1, 2})); }},
  };
  // Code area 0..0xFF; the data area right after it, or apart from it (as on
  // chips whose data EEPROM has an offset of its own).
  struct Geometry {
    const char* what;
    int32_t dataStart;
    // Offsets that must take the fill value, and offsets outside both areas that must keep what
    // was there. In the second geometry 0x17F lies in the gap between code and data.
    std::vector<int64_t> filled, kept;
  } geometries[] = {
      {"data after code", 0x100, {0x1F, 0xFF, 0x100, 0x10F}, {0x110, 0x17F}},
      {"data apart", 0x180, {0x1F, 0xFF, 0x180, 0x18F}, {0x17F, 0x190}},
  };
  for (const Geometry& g : geometries) {
    for (const Reader& reader : readers) {
      for (int mode = kFillNone; mode <= kFillOnes; ++mode) {
        SCOPED_TRACE(std::string(g.what) + ", " + reader.name + " fill mode " + std::to_string(mode));
        // 0x77 is neither of the two fill values, so an offset that was left alone can be told
        // from one that was filled.
        std::memset(CodeBuffer, 0x77, 0x200);
        ChipInfo[lastCodeAddress] = 0xFF;
        ChipInfo[dataStart] = g.dataStart;
        ChipInfo[dataSize] = 0x10;
        FileFormat.fillMode = mode;
        // The binary reader moves this to 0x20 for itself. It is put back before each load, as
        // otherwise the text readers would store their bytes at 0x40.
        LoadOffset = 0;
        reader.load();
        const uint8_t filled = mode == kFillNone ? 0x77 : mode == kFillZero ? 0x00 : 0xFF;
        // The fill has to come before the data is stored; the other way round it would wipe these
        // two bytes.
        EXPECT_EQ(BufferAt(0x20, 2), (Bytes{1, 2}));
        for (int64_t at : g.filled) EXPECT_EQ(CodeBuffer[at], filled) << at;
        for (int64_t at : g.kept) EXPECT_EQ(CodeBuffer[at], 0x77) << at;
      }
    }
  }
}

TEST_F(BufferFilesTest, FillRangeIsBoundedByTheBuffer) {
  const std::string oneByte = SRecord('1', 0x10, 2, {0x01});
  FileFormat.fillMode = kFillZero;
  // Both ends are far past the buffer, and adding start and size in 32 bits would overflow. The
  // fill must stop at 0x2000000, which it still reaches.
  ChipInfo[lastCodeAddress] = 0x7FFFFFFF;
  ChipInfo[dataSize] = 0x7FFFFFFF;
  ReadS(oneByte);
  EXPECT_EQ(CodeBuffer[0x2000000], 0x00);

  ResetShellState();
  // A negative last address means there is no code area, and with size 0 there is no data area
  // either, so nothing is filled.
  ChipInfo[lastCodeAddress] = -5;
  ChipInfo[dataSize] = 0;
  ReadS(oneByte);
  EXPECT_EQ(CodeBuffer[0], 0xFF);

  // A data area that runs past the buffer is filled up to its end.
  ResetShellState();
  // Leaves the data area as the only one. Its 17 bytes from 0x1FFFFF0 up to the last offset are
  // cleared and the byte before it is not.
  ChipInfo[lastCodeAddress] = -0x7FFFFFFF;
  ChipInfo[dataStart] = 0x1FFFFF0;
  ChipInfo[dataSize] = 0x7FFFFFFF;
  ReadS(oneByte);
  EXPECT_EQ(CodeBuffer[0x1FFFFEF], 0xFF);
  EXPECT_EQ(BufferAt(0x1FFFFF0, 17), Bytes(17, 0x00));
}

// A binary larger than the room from the start offset is refused whole, like
// the text formats; a file that stores no byte changes nothing either.
TEST_F(BufferFilesTest, BinaryLoadsThatDoNotFitOrStoreNothingChangeNothing) {
  const std::string five = folder.Write("five.bin", "\x01\x02\x03\x04\x05");
  struct Case {
    const char* what;
    std::string path;
    int32_t offset;
    std::function<bool()> load;
    std::vector<std::string> messages;
  } cases[] = {
      {"binary past the end", five, 0x1FFFFFE, [] { return LoadBinary(0, 0); },
       {"Данные превысили размер буфера!\n" + five}},
      {"Elan image past the end", folder.Write("prog.cds", "\xAA\xBB" "0123456789"), 0x1FFFFFC, LoadCdsFile,
       {"Данные превысили размер буфера!\n" + folder.File("prog.cds")}},
      {"an empty binary", folder.Write("empty.bin", ""), 0, [] { return LoadBinary(0, 0); },
       {"Файл не загружен: в нём нет данных для буфера!\n" + folder.File("empty.bin")}},
      {"an Elan file of its header only", folder.Write("head.cds", "\xAA\xBB"), 0, LoadCdsFile,
       {"Файл не загружен: в нём нет данных для буфера!\n" + folder.File("head.cds")}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ResetShellState();
    ui.messages.clear();
    // A fill would turn the erased bytes to 0, so the checks below also show that a refused load
    // does not clear the chip area.
    FileFormat.fillMode = kFillZero;
    DataFileName = c.path;
    LoadOffset = c.offset;
    LoadedEnd = 0x1234;
    EXPECT_FALSE(c.load());
    EXPECT_EQ(ui.messages, c.messages);
    EXPECT_EQ(CodeBuffer[0], 0xFF);
    EXPECT_EQ(BufferAt(0x1FFFFFC, 5), Bytes(5, 0xFF));
    EXPECT_EQ(LoadedEnd, 0x1234);
    EXPECT_EQ(ui.refreshes, 0);
  }

  // A negative offset drops the bytes before offset 0.
  ResetShellState();
  ui.messages.clear();
  FileFormat.fillMode = kFillNone;
  DataFileName = five;
  // The file's first two bytes would land at -2 and -1 and are dropped. The third goes to offset
  // 0, so LoadedEnd is 2.
  LoadOffset = -2;
  EXPECT_TRUE(LoadBinary(0, 0));
  EXPECT_EQ(BufferAt(0, 4), (Bytes{3, 4, 5, 0xFF}));
  EXPECT_EQ(LoadedEnd, 2);
  EXPECT_TRUE(ui.messages.empty());
}

TEST_F(BufferFilesTest, ElanHeaderIsDroppedAndTheImageLandsAtTheOffset) {
  DataFileName = folder.Write("prog.cds", "\xAA\xBB" "0123456789");
  FileFormat.fillMode = kFillNone;
  std::memset(CodeBuffer, 0x77, 0x100);
  LoadOffset = 0x40;
  EXPECT_TRUE(LoadCdsFile());
  // The two bytes 0xAA 0xBB are the header and are not stored. The ten characters after it take
  // 0x40 to 0x49.
  EXPECT_EQ(std::string(CodeBuffer + 0x40, CodeBuffer + 0x4A), "0123456789");
  EXPECT_EQ(BufferAt(0x3E, 2), (Bytes{0x77, 0x77}));  // the bytes before the load stay
  EXPECT_EQ(CodeBuffer[0x4A], 0x77);
  EXPECT_EQ(LoadedEnd, 0x49);
}

TEST_F(BufferFilesTest, EveryReaderReadsTheSameFromChunksOfEverySize) {
  struct Range {
    int64_t start, size;
  };
  // 300 bytes, zeros among them, taken one in four: 75 bytes from 0x100 on, inside the range given
  // for that case.
  const std::string binary = [] {
    std::string b;
    for (int i = 0; i < 300; ++i) b += char(i * 13);
    return b;
  }();
  // The result and LoadedEnd of a read, as one number.
  auto outcome = [](LoadResult result) { return result == kLoaded ? int64_t{LoadedEnd} : -1 - int64_t(result); };
  struct Case {
    const char* name;
    std::string input;
    std::vector<Range> ranges;  // everything the reader may write, with a margin
    std::function<int64_t(std::istream&)> read;
  } cases[] = {
      {"Intel HEX", Fixture("mixed.hex"), {{0, 0x20}, {0xFFF0, 0x20}, {0x20000, 0x20}},
       [&](std::istream& in) { return outcome(ReadIntelHex(in)); }},
      {"Intel HEX after a byte-order mark", Fixture("readers/bom.hex"), {{0, 0x30}},
       [&](std::istream& in) { return outcome(ReadIntelHex(in)); }},
      {"S-records", Fixture("mixed.s19"), {{0, 0x20}, {0x12340, 0x10}, {0x1FFFFE0, 0x20}},
       [&](std::istream& in) { return outcome(ReadSRecord(in)); }},
      {"binary, one lane of four", binary, {{0xF0, 0x80}}, [&](std::istream& in) { return outcome(ReadBinary(in, 3, 1)); }},
      {"JEDEC fuses", Fixture("fuses.jed"), {{0, 0x100}}, [&](std::istream& in) { return outcome(ReadJedec(FuseMap, in)); }},
  };
  // A fill would write over the whole chip area, and the scan at the end could no longer tell
  // where a reader strayed.
  FileFormat.fillMode = kFillNone;
  LoadOffset = 0;
  FuseMap.fuseCount = 64;
  FuseMap.fusesPerRow = 16;
  FuseMap.rowCount = 4;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The binary case, the one whose name starts with "b", loads at 0x100; the others take their
    // addresses from the file.
    LoadOffset = c.name[0] == 'b' ? 0x100 : 0;
    auto clearRanges = [&] {
      for (const Range& r : c.ranges) std::memset(CodeBuffer + r.start, 0x5A, size_t(r.size));
    };
    auto snapshot = [&] {
      Bytes bytes;
      for (const Range& r : c.ranges) bytes.insert(bytes.end(), CodeBuffer + r.start, CodeBuffer + r.start + r.size);
      return bytes;
    };
    clearRanges();
    std::istringstream whole(c.input);
    const int64_t end = c.read(whole);
    ASSERT_GE(end, 0);
    const Bytes reference = snapshot();
    // Makes sure the reference holds data. Had the reader stored nothing, every chunk size would
    // agree with it.
    ASSERT_NE(reference, Bytes(reference.size(), 0x5A));
    // From one byte at a time up to the whole input in one piece, so a chunk border falls at every
    // position of a record at some point.
    for (size_t chunk = 1; chunk <= c.input.size(); ++chunk) {
      clearRanges();
      ChunkedStream in(c.input, chunk);
      ASSERT_EQ(c.read(in), end) << "chunk " << chunk;
      ASSERT_EQ(snapshot(), reference) << "chunk " << chunk;
    }
    // Leaves the ranges at 0x5A, so after all the cases any value but 0x5A and the erased 0xFF is
    // a stray write.
    clearRanges();
  }
  // Nothing outside the ranges was touched.
  for (size_t i = 0; i < kCodeBufferSize; ++i) {
    if (CodeBuffer[i] != 0xFF && CodeBuffer[i] != 0x5A) FAIL() << "byte " << i << " was written";
  }
  EXPECT_TRUE(ui.log.empty());
}

TEST_F(BufferFilesTest, MixedFixtureReadsAllItsRecordKinds) {
  EXPECT_EQ(ReadHex(Fixture("mixed.hex")), kLoaded);
  // The highest of the three blocks ends at 0x20010 + 3 - 1 = 0x20012.
  EXPECT_EQ(LoadedEnd, 0x20012);
  Bytes first(16);
  for (int i = 0; i < 16; ++i) first[i] = uint8_t(0x10 + i);
  EXPECT_EQ(BufferAt(0, 16), first);
  EXPECT_EQ(BufferAt(0x10000, 4), (Bytes{0xDE, 0xAD, 0xBE, 0xEF}));
  EXPECT_EQ(BufferAt(0x20010, 3), (Bytes{0xAA, 0xBB, 0xCC}));
  EXPECT_TRUE(ui.log.empty());
}

// A fixture name of its own for the tests that go through LoadFileByExt and the dialog.
class LoadFileByExtTest : public BufferFilesTest {};

TEST_F(LoadFileByExtTest, HexFileGoesThroughTheDialogWithItsPreselection) {
  const std::string path = folder.Write("prog.hex", IntelRecord(0x10, 0, {0xC0, 0xDE}) + kIntelEnd);
  // Stands for the operator: it runs while the dialog is open, so it sees what was preselected and
  // then presses a button. The load goes on after it returns.
  ui.onFileFormatDialog = [] {
    EXPECT_EQ(FileFormat.formatItem, 1);
    EXPECT_EQ(FileFormat.startText, "00000");
    suiButtonOKClick();
  };
  // The 1 does not mean that a file was loaded. A cancelled or refused load returns 1 as well, so
  // success has to be read from the state.
  EXPECT_EQ(LoadFileByExt(path, 0), 1);
  EXPECT_EQ(ui.fileFormatDialogs, 1);
  EXPECT_EQ(FileFormatExt, ".HEX");
  EXPECT_EQ(BufferAt(0x10, 2), (Bytes{0xC0, 0xDE}));
  EXPECT_EQ(DataFileName, path);
  EXPECT_EQ(ui.mainCaption, path);
  EXPECT_GE(ui.refreshes, 1);
}

TEST_F(LoadFileByExtTest, DataAreaOffsetAndLaneComeFromTheDialog) {
  // The second argument of LoadFileByExt is preset as the start address. Item 3 takes the bytes at
  // odd positions, so of 1 2 3 4 the buffer gets 2 and 4.
  const std::string path = folder.Write("data.bin", "\x01\x02\x03\x04");
  ui.onFileFormatDialog = [] {
    EXPECT_EQ(FileFormat.startText, "04200");
    EXPECT_TRUE(FileFormat.laneListVisible);
    ModeComboBChange(3);  // odd bytes
    suiButtonOKClick();
  };
  LoadFileByExt(path, 0x4200);
  EXPECT_EQ(LoadOffset, 0x4200);
  EXPECT_EQ(BufferAt(0x4200, 3), (Bytes{2, 4, 0xFF}));
}

// Operations the module was asked for since the test started.
std::vector<int32_t> EntryCalls;
// The entry is a plain function pointer and can hold no state, hence the list outside it. It does
// not touch ErrorFlag, which tells the loader that no configuration was taken.
int32_t CountingEntry(int32_t op, uint8_t*, int32_t*, const char**) {
  EntryCalls.push_back(op);
  return 0;
}
// A module that takes its configuration words from a loaded buffer.
int32_t TakingEntry(int32_t op, uint8_t*, int32_t*, const char**) {
  // Clearing ErrorFlag is the module's answer that it took the words. The bytes they came from
  // then count as used by the chip.
  if (op == kOpConfigFromBuffer) ErrorFlag = 0;
  return 0;
}

// Whatever goes wrong, the operator's buffer, data file, caption, recent files,
// change flags and configuration stay as they were.
TEST_F(LoadFileByExtTest, AFailedOrCancelledLoadChangesNothing) {
  const auto ok = [] { suiButtonOKClick(); };
  const auto cancel = [] { suiButton2Click(); };
  const std::string good = IntelRecord(0x10, 0, {0xC0, 0xDE});
  struct Case {
    const char* what;
    std::string path;
    // Left null where no button is to be pressed: the dialog then closes without OK, or is not
    // opened at all for JEDEC and project files.
    std::function<void()> dialog;
    std::vector<std::string> messages;
  } cases[] = {
      {"dialog cancelled", folder.Write("prog.s19", SRecord('1', 0, 2, {0x42})), cancel, {}},
      {"dialog closed on a type with no loader", folder.Write("prog.txt", "\x42"), nullptr, {}},
      // Each message names the file, and the reason where the system gives one.
      {"no such file", folder.File("missing.hex"), ok,
       {"Не могу открыть файл ! \n" + folder.File("missing.hex") + "\n" + std::strerror(ENOENT)}},
      {"cut in the middle of a line", folder.Write("cut.hex", good + good.substr(0, 12)), ok,
       {"Строка 2: запись оборвана!\n" + folder.File("cut.hex")}},
      {"a bad checksum", folder.Write("sum.hex", good + ":0100200001FF\n" + kIntelEnd), ok,
       {"Строка 2: неверная контрольная сумма!\n" + folder.File("sum.hex")}},
      {"nothing to store", folder.Write("end.hex", kIntelEnd), ok,
       {"Файл не загружен: в нём нет данных для буфера!\n" + folder.File("end.hex")}},
      {"a start offset outside the buffer",
       folder.Write("far.hex", good + kIntelEnd),
       [] {
         FileFormat.startText = "80000000";
         EXPECT_FALSE(suiButtonOKClick());  // the dialog stays open; the operator gives up
         suiButton2Click();
       },
       {"Стартовый адрес вне буфера (0 - 2000000)!"}},
      {"a JEDEC file for a memory chip", folder.Write("gal.jed", "*L0000 1*"), nullptr,
       {"Сначала выберите устр-во а потом файл !"}},
      {"a project that is refused", folder.Write("job.zpj", ""), nullptr,
       {"Недопустимый формат файла!\n" + folder.File("job.zpj")}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ResetShellState();
    std::memset(CodeBuffer, 0x5A, 0x100);
    // Zero fill over a buffer of 0x5A: clearing the area before the file has proved good would
    // show at once.
    FileFormat.fillMode = kFillZero;
    DataFileName = "before.hex";
    ui.mainCaption = "before.hex";
    RecentFiles[0] = "before.hex";
    RecentFiles[1] = " ";
    ProjectChangeFlags = 2;
    LoadOffset = 0;
    CurrentEntry = CountingEntry;
    EntryCalls.clear();
    ui.messages.clear();
    ui.refreshes = 0;
    ui.onFileFormatDialog = c.dialog;

    EXPECT_EQ(LoadFileByExt(c.path, 0), 1);
    EXPECT_EQ(ui.messages, c.messages);
    EXPECT_EQ(BufferAt(0, 0x100), Bytes(0x100, 0x5A));
    EXPECT_EQ(DataFileName, "before.hex");
    EXPECT_EQ(ui.mainCaption, "before.hex");
    EXPECT_EQ(RecentFiles[0], "before.hex");
    EXPECT_EQ(RecentFiles[1], " ");
    EXPECT_EQ(ProjectChangeFlags, 2);
    EXPECT_EQ(LoadOffset, 0);
    // The module must not be asked to take a configuration from a buffer that was not loaded.
    EXPECT_TRUE(EntryCalls.empty());
    EXPECT_EQ(ui.refreshes, 0);
  }
  CurrentEntry = nullptr;

  // The same good file loads, and everything follows it.
  CurrentEntry = CountingEntry;
  ui.onFileFormatDialog = ok;
  const std::string path = folder.Write("good.hex", good + kIntelEnd);
  LoadFileByExt(path, 0);
  // The 0 before the data is the fill, still set from the loop, which now does run because the
  // load goes through.
  EXPECT_EQ(BufferAt(0x0F, 3), (Bytes{0x00, 0xC0, 0xDE}));
  EXPECT_EQ(DataFileName, path);
  EXPECT_EQ(ui.mainCaption, path);
  EXPECT_EQ(RecentFiles[0], path);
  EXPECT_EQ(ProjectChangeFlags, 1);
  // Exactly one call reaches the module, after the buffer has its new bytes.
  EXPECT_EQ(EntryCalls, std::vector<int32_t>{4});
  CurrentEntry = nullptr;
}

// A folder, or a file whose reading fails part-way, is told in the program's
// words with its name; the data file and the buffer stay as they were.
TEST_F(LoadFileByExtTest, AFolderOrAFileThatCannotBeReadIsToldAndChangesNothing) {
  const std::string dir = folder.File("folder.hex");
  std::filesystem::create_directory(dir);
  const std::string jed = folder.File("folder.jed");
  std::filesystem::create_directory(jed);
  const struct {
    const char* what;
    std::string path;
    int32_t kind;
    // Compared as a beginning only, since the system's own reason may follow it.
    std::string told;  // the start of the message
  } cases[] = {
      {"a folder as HEX", dir, 0, "Это папка, а не файл.\n" + dir},
      {"a folder as fuse map", jed, 1, "Это папка, а не файл.\n" + jed},
      {"a folder as JEDEC text", jed, 2, "Это папка, а не файл.\n" + jed},
      {"a read that fails", "/proc/self/mem", 0, "Ошибка чтения файла:\n/proc/self/mem\n"},
  };
  // /proc/self/mem opens like a file, but reading from its start fails because nothing is mapped
  // there. That makes a read error without any special device.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::memset(CodeBuffer, 0x5A, 0x100);
    ChipInfo[bufferKind] = c.kind;
    // Must survive the refused JEDEC text, just as the buffer does.
    JedecTextLines = {"kept"};
    DataFileName = "before.hex";
    ui.messages.clear();
    ui.onFileFormatDialog = [] { suiButtonOKClick(); };
    EXPECT_EQ(LoadFileByExt(c.path, 0), 1);
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_EQ(ui.messages[0].substr(0, c.told.size()), c.told);
    EXPECT_EQ(DataFileName, "before.hex");
    EXPECT_EQ(BufferAt(0, 0x100), Bytes(0x100, 0x5A));
    EXPECT_EQ(JedecTextLines, TextLines{"kept"});
  }
}

// A file with bytes outside every area the chip takes from it loads, and the
// log names the file, how many bytes and the first and last of them at the
// file's own addresses: Go would program only what lies inside. The chip's
// configuration and ID places count only where its module takes them.
TEST_F(LoadFileByExtTest, BytesOutsideTheChipsAreasAreToldInTheLog) {
  std::string hex;
  // 1024 records of 32 bytes, 32768 in all. A chip of 256 bytes leaves 32512 of them outside.
  for (unsigned a = 0; a < 0x8000; a += 32) hex += IntelRecord(a, 0, Bytes(32, 0x11));
  const std::string config = IntelRecord(0x400E, 0, Bytes(2, 1));
  // Sixteen bytes at the base 0x08000000, then four at file address 0x10, below it. Those four
  // can't be placed in the buffer, and they are logged at the address they have in the file.
  const std::string based = ":020000040800F2\n" + IntelRecord(0x0000, 0, Bytes(16, 3)) + ":020000040000FA\n" +
                            IntelRecord(0x0010, 0, Bytes(4, 4));
  const auto told = [](const char* bytes, const char* first, const char* last) {
    return std::string("Внимание: ") + bytes + " байт файла вне областей ИМС, с " + first + " по " + last +
           ": они не будут записаны!";
  };
  const struct {
    const char* what;
    std::string name;
    std::string content;
    int32_t dataStart = 0, dataSize = 0;
    bool configTaken = false;
    int64_t configAt = -1;  // one configuration word there (HexConfig)
    int32_t addressBase = 0;
    // Item 3 takes the odd bytes. Of 1024 bytes 512 are stored and 256 fit, so the first one
    // outside is stored byte 256, at file offset 2 * 256 + 1 = 0x201.
    int laneItem = 0;  // of the dialog
    std::string logged = "";  // empty: nothing
  } cases[] = {
      {.what = "a 512-byte binary for 256 bytes", .name = "big.bin", .content = std::string(512, '\x22'),
       .logged = told("256", "00100", "001FF")},
      {.what = "32 KiB of HEX for 256 bytes", .name = "big.hex", .content = hex + kIntelEnd,
       .logged = told("32512", "00100", "07FFF")},
      {.what = "S-records past the chip", .name = "over.s19",
       .content = SRecord('1', 0x00F8, 2, Bytes(16, 5)) + SRecord('9', 0, 2, {}),
       .logged = told("8", "00100", "00107")},
      {.what = "a file that fits", .name = "fits.bin", .content = std::string(256, '\x22')},
      {.what = "bytes in the data area", .name = "data.hex", .content = IntelRecord(0x4200, 0, Bytes(4, 1)) + kIntelEnd,
       .dataStart = 0x4200, .dataSize = 0x80},
      {.what = "past the data area", .name = "data.hex", .content = IntelRecord(0x4280, 0, Bytes(4, 1)) + kIntelEnd,
       .dataStart = 0x4200, .dataSize = 0x80, .logged = told("4", "04280", "04283")},
      {.what = "between the code and the data area", .name = "gap.hex",
       .content = IntelRecord(0x1000, 0, Bytes(4, 1)) + IntelRecord(0x4200, 0, Bytes(4, 1)) + kIntelEnd,
       .dataStart = 0x4200, .dataSize = 0x80, .logged = told("4", "01000", "01003")},
      {.what = "configuration words the module took", .name = "pic.hex", .content = config + kIntelEnd,
       .configTaken = true, .configAt = 0x400E},
      {.what = "configuration words the module took, and more", .name = "pic.hex",
       .content = config + IntelRecord(0x5000, 0, Bytes(4, 1)) + kIntelEnd, .configTaken = true, .configAt = 0x400E,
       .logged = told("4", "05000", "05003")},
      {.what = "configuration words the module leaves", .name = "pic.hex", .content = config + kIntelEnd,
       .configAt = 0x400E, .logged = told("2", "0400E", "0400F")},
      {.what = "HEX bytes below the address base", .name = "based.hex", .content = based + kIntelEnd,
       .addressBase = 0x08000000, .logged = told("4", "00010", "00013")},
      {.what = "the odd bytes of a binary", .name = "odd.bin", .content = std::string(1024, '\x33'), .laneItem = 3,
       .logged = told("256", "00201", "003FF")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ResetShellState();
    // Code ends at 0xFF, so the S-record case, 16 bytes from 0xF8 on, has eight bytes from 0x100
    // to 0x107 outside.
    CodeEnd = ChipInfo[lastCodeAddress] = 0xFF;  // a 24C02
    ChipInfo[dataStart] = c.dataStart;
    ChipInfo[dataSize] = c.dataSize;
    HexConfig.configAt = c.configAt;
    // One configuration word takes two bytes, here 0x400E and 0x400F.
    HexConfig.configWords = c.configAt >= 0 ? 1 : 0;
    AddressBase = c.addressBase;
    // The same file is judged both ways: words the module takes are inside the chip's areas, words
    // it leaves are logged like any other byte outside.
    CurrentEntry = c.configTaken ? TakingEntry : CountingEntry;
    ui.log.clear();
    ui.onFileFormatDialog = [&c] {
      ModeComboBChange(c.laneItem);
      suiButtonOKClick();
    };
    LoadFileByExt(folder.Write(c.name, c.content), 0);
    ASSERT_EQ(DataFileName, folder.File(c.name));
    std::vector<std::string> logged = ui.LogTexts();
    // Some loads also log this line. It is no part of what is checked here, so it is taken out
    // before the comparison.
    std::erase(logged, "Загружен .cnf");
    EXPECT_EQ(logged, c.logged.empty() ? std::vector<std::string>{}
                                       : std::vector<std::string>{c.logged + " " + folder.File(c.name)});
  }
  CurrentEntry = nullptr;
  // The loop leaves the odd-byte mode chosen, which would follow into later loads.
  ResetFileFormat();
}

TEST_F(LoadFileByExtTest, JedecFilesGoByBufferKindWithoutTheDialog) {
  const std::string path = folder.File("fuses.jed");
  std::filesystem::copy_file(std::string(QUOLVENDER_FIXTURES) + "/buffer_files/fuses.jed", path);
  // The chip still has buffer kind 0, a byte buffer, which has no place for fuses, so the file is
  // turned away.
  LoadFileByExt(path, 0);
  EXPECT_EQ(ui.messages, std::vector<std::string>{"Сначала выберите устр-во а потом файл !"});

  // The same file goes two ways. Kind 2 keeps its lines as text, and kind 1 reads the fuses into
  // the buffer, one character "0" or "1" for each fuse.
  ChipInfo[bufferKind] = 2;
  LoadFileByExt(path, 0);
  ASSERT_EQ(JedecTextLines.size(), 13u);
  EXPECT_EQ(JedecTextLines[6], "L0000 1010101010101010*");

  ChipInfo[bufferKind] = 1;
  FuseMap = {.fuseCount = 64, .fusesPerRow = 16, .rowCount = 4};
  LoadFileByExt(path, 0);
  EXPECT_EQ(std::string(CodeBuffer, CodeBuffer + 4), "1010");
  EXPECT_EQ(ui.fileFormatDialogs, 0);
  EXPECT_EQ(ui.messages.size(), 1u);
}

TEST_F(LoadFileByExtTest, LoadedFilesJoinTheRecentFilesButJedecOnes) {
  const std::string hex = folder.Write("prog.hex", IntelRecord(0, 0, {0x01}) + kIntelEnd);
  ui.onFileFormatDialog = [] { suiButtonOKClick(); };
  LoadFileByExt(hex, 0);
  EXPECT_EQ(RecentFiles[0], hex);
  EXPECT_EQ(ProjectChangeFlags, 1);

  ChipInfo[bufferKind] = 2;
  const std::string jed = folder.Write("cpld.jed", "N x*\n");
  LoadFileByExt(jed, 0);
  // A JEDEC file becomes the data file but leaves the recent files alone.
  EXPECT_EQ(RecentFiles[0], hex);
  EXPECT_EQ(DataFileName, jed);

  // A project goes to the project files; one they refuse joins nothing.
  LoadFileByExt(folder.Write("job.zpj", ""), 0);
  EXPECT_EQ(ui.messages, std::vector<std::string>{"Недопустимый формат файла!\n" + folder.File("job.zpj")});
  EXPECT_EQ(RecentFiles[0], hex);
  const std::string project = folder.File("good.zpj");
  ASSERT_TRUE(SaveProject(project));
  // Saving has just set up the project's name. Another value here shows that the load below sets
  // it again.
  ProjectFileName = "No";
  LoadFileByExt(project, 0);
  EXPECT_EQ(ProjectFileName, project);
  EXPECT_EQ(RecentFiles[0], project);
  // The new entry goes to the front and moves the earlier one down.
  EXPECT_EQ(RecentFiles[1], hex);
  // Of all these loads only the HEX file opened the dialog; JEDEC and project files skip it.
  EXPECT_EQ(ui.fileFormatDialogs, 1);
}

TEST_F(LoadFileByExtTest, AFileThatCannotBeOpenedGetsItsLoadersMessage) {
  struct Case {
    const char* extension;
    const char* chinese;  // the Russian half is the same for all
  } cases[] = {
      {".hex", "不能打开HEX文件!"},
      {".s", "不能打开S文件!"},
      {".bin", "不能打开Bin文件!"},
  };
  ui.onFileFormatDialog = [] { suiButtonOKClick(); };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.extension);
    // File() just gives the path and creates nothing, so opening it fails.
    const std::string path = folder.File(std::string("missing") + c.extension);
    LanguageFlag = 0;
    ui.messages.clear();
    LoadFileByExt(path, 0);
    LanguageFlag = 1;
    LoadFileByExt(path, 0);
    // Each half as it stands, then the file and the reason.
    const std::string about = "\n" + path + "\n" + std::strerror(ENOENT);
    EXPECT_EQ(ui.messages, (std::vector<std::string>{"Не могу открыть файл ! " + about, c.chinese + about}));
  }
  EXPECT_EQ(CodeBuffer[0], 0xFF);
}

TEST_F(BufferFilesTest, SavePresetsTheLoadedNameAndItsFilter) {
  struct FilterCase {
    const char* name;
    int filter;
  } filters[] = {{"a.HEX", 2}, {"a.hex", 2}, {"a.JED", 3}, {"a.jed", 3}, {"a.BIN", 1}, {"a.dat", 1}, {"dir.hex/a", 1}};
  // Only the last part of the path counts: "dir.hex/a" has no extension and gets the binary
  // filter, 1.
  for (const FilterCase& c : filters) EXPECT_EQ(SaveFilterIndex(c.name), c.filter) << c.name;
  DataFileName = "";
  ProjectFileName = "";
  // The data file's name comes first, then the project's, and this one if both are empty.
  EXPECT_EQ(SavePresetName(), "_Noname");
  ProjectFileName = "p.zpj";
  EXPECT_EQ(SavePresetName(), "p.zpj");
  DataFileName = "d.bin";
  EXPECT_EQ(SavePresetName(), "d.bin");
}

// The name is written as typed; the format's extension is added only to a name
// without one. A byte buffer goes in the format its name's extension names, else
// in the filter's; a fuse map and JEDEC text are always JEDEC.
TEST_F(BufferFilesTest, SaveKeepsTheTypedNameAndWritesItsFormat) {
  // A folder with a dot in its name: "dir.x/image" must still count as a name without an
  // extension.
  std::filesystem::create_directory(folder.File("dir.x"));
  CodeEnd = 0x20;
  for (int i = 0; i <= 0x20; ++i) CodeBuffer[i] = uint8_t(i);
  FuseMap = {.fuseCount = 8, .fusesPerRow = 8, .rowCount = 1};
  JedecTextLines = {"N x", "L0000 01*", "C0001"};
  enum Format { kBin, kHex, kJed, kText };
  struct Case {
    int32_t kind;
    const char* typed;
    int filter;
    const char* written;
    Format format;
  } cases[] = {
      {0, "readback.hex", 2, "readback.hex", kHex},
      {0, "readback.hex", 1, "readback.hex", kHex},  // the name says Intel HEX
      {0, "image.Bin", 2, "image.Bin", kBin},
      {0, "image", 1, "image.BIN", kBin},
      {0, "image", 2, "image.HEX", kHex},
      {0, "out.dat", 2, "out.dat", kHex},
      {0, "dir.x/image", 1, "dir.x/image.BIN", kBin},
      {1, "fuses.jed", 1, "fuses.jed", kJed},
      {1, "fuses", 2, "fuses.JED", kJed},
      {1, "fuses.hex", 2, "fuses.JED", kJed},  // a fuse map in a ".hex" would be misread
      {1, "fuses.txt", 1, "fuses.txt", kJed},
      {2, "cpld.bin", 1, "cpld.JED", kText},
      {2, "cpld.Jed", 1, "cpld.Jed", kText},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.typed) + " filter " + std::to_string(c.filter));
    ChipInfo[bufferKind] = c.kind;
    ASSERT_TRUE(SaveBufferFile(folder.File(c.typed), c.filter));
    EXPECT_EQ(DataFileName, folder.File(c.written));
    const std::string text = ReadWholeFile(DataFileName);
    // Removed at once, so that each case writes into a folder without old files and the checks at
    // the end can count what is left.
    std::filesystem::remove(DataFileName);
    switch (c.format) {
      case kBin:
        EXPECT_EQ(text, std::string(CodeBuffer, CodeBuffer + 0x21));
        break;
      case kHex:
        // 33 bytes need a full record first, and base 0 needs no address record, so the file opens
        // with the data itself.
        EXPECT_EQ(text.substr(0, 9), ":20000000");
        break;
      case kJed:
        EXPECT_NE(text.find("\r\nL000000 "), std::string::npos);
        break;
      case kText:
        // The lines are written back unchanged, each ended by CR LF.
        EXPECT_EQ(text, "N x\r\nL0000 01*\r\nC0001\r\n");
        break;
    }
  }
  EXPECT_TRUE(ui.messages.empty());
  EXPECT_TRUE(std::filesystem::is_empty(folder.File("dir.x")));

  // A byte buffer has no JEDEC form: nothing is written, and the operator is told.
  ChipInfo[bufferKind] = 0;
  DataFileName = "loaded.hex";
  // Refused in both ways: by the JEDEC filter for a name with a free extension, and by the
  // extension although the filter says binary.
  EXPECT_FALSE(SaveBufferFile(folder.File("other.dat"), 3));
  EXPECT_FALSE(SaveBufferFile(folder.File("other.jed"), 1));
  EXPECT_EQ(DataFileName, "loaded.hex");
  const std::string jedecOnly = "Файл не записан: формат .jed только для ИМС с JEDEC-файлом!\n";
  EXPECT_EQ(ui.messages, (std::vector<std::string>{jedecOnly + folder.File("other.dat"), jedecOnly + folder.File("other.jed")}));
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.Path()), {}), 1);  // dir.x alone
}

// The message names the file and says why.
TEST_F(BufferFilesTest, ASaveThatCannotWriteSaysSo) {
  const std::string missing = folder.File("no/such/folder.hex");
  const std::string told = "Не могу записать файл !\n" + missing + "\n" + std::strerror(ENOENT);
  // The save functions take their target from this global.
  DataFileName = missing;
  EXPECT_FALSE(SaveIntelHex());
  EXPECT_FALSE(SaveBinary());
  EXPECT_EQ(ui.messages, (std::vector<std::string>{told, told}));

  // Every kind of buffer: the save reports false and the data file stays the one loaded.
  struct Case {
    const char* what;
    int32_t kind;
    int filter;
  } cases[] = {{"binary", 0, 1}, {"Intel HEX", 0, 2}, {"fuse map", 1, 1}, {"JEDEC text", 2, 2}};
  FuseMap = {.fuseCount = 8, .fusesPerRow = 8, .rowCount = 1};
  JedecTextLines = {"L0000 1*"};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ui.messages.clear();
    ChipInfo[bufferKind] = c.kind;
    // Just a name: the file does not exist. SaveBufferFile must leave it in place when the write
    // fails, so the shell does not point at a file that was never written.
    DataFileName = folder.File("loaded.hex");
    EXPECT_FALSE(SaveBufferFile(folder.File("no/such/out.dat"), c.filter));
    EXPECT_EQ(DataFileName, folder.File("loaded.hex"));
    EXPECT_EQ(ui.messages, std::vector<std::string>{"Не могу записать файл !\n" + folder.File("no/such/out.dat") +
                                                    "\n" + std::strerror(ENOENT)});
  }

  // Device addresses past 4 GiB have no Intel HEX form: nothing is written.
  ui.messages.clear();
  ChipInfo[bufferKind] = 0;
  // The last byte would be at 0xFFFFFF00 + 0x100 = 0x100000000, one past what 32 address bits can
  // hold.
  AddressBase = int32_t(0xFFFFFF00u);
  CodeEnd = 0x100;
  EXPECT_FALSE(SaveBufferFile(folder.File("high.hex"), 2));
  // The range is checked before the file is opened, so not even an empty file is left behind.
  EXPECT_FALSE(std::filesystem::exists(folder.File("high.hex")));
  EXPECT_EQ(ui.messages, std::vector<std::string>{"Файл не записан: адреса выше 4 ГБ не помещаются в Intel HEX!\n" +
                                                  folder.File("high.hex")});
  LanguageFlag = 1;
  SaveIntelHex();
  EXPECT_EQ(ui.messages.back(), "文件未保存: Intel HEX不能表示4GB以上的地址!\n" + DataFileName);
}

}  // namespace
