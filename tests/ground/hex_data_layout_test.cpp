// The data EEPROM of a 14-bit PIC in Intel HEX files: the toolchains' layout
// (one data byte to a program word, the high byte 0) is packed into the
// chip's data area, wherever that lies; this program's packed layout loads as
// it always did; each load says which layout it read; with no chip chosen the
// bytes stay where the file put them; a save spreads the data out again.
#include "ground/hex_data_layout.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "ground/contract.h"
#include "ground/shell_state.h"
#include "shell/buffer_files.h"
#include "shell/file_format.h"
#include "support/hex_image.h"
#include "support/recording_ui.h"
#include "support/temp_folder.h"

namespace {

using Bytes = std::vector<uint8_t>;

std::string Record(unsigned address, const Bytes& data) { return IntelRecord(address, 0, data); }

const std::string kEnd = ":00000001FF\n";
const std::string kLinear = ":020000040000FA\n";  // gpasm starts every file with it

// Data bytes as the toolchains spread them: each with a zero byte after it.
Bytes Spread(const Bytes& data) {
  Bytes spread;
  for (uint8_t b : data) spread.insert(spread.end(), {b, 0x00});
  return spread;
}

Bytes At(int64_t offset, size_t count) { return Bytes(CodeBuffer + offset, CodeBuffer + offset + count); }

struct Chip {
  int32_t dataStart;
  int32_t dataSize;
  int32_t hexData;  // HexDataAddress
};
constexpr Chip k628A{0x4200, 128, 0x4200};    // data area where the toolchains' data begins
constexpr Chip k887{0x1E000, 256, 0x4200};    // data area elsewhere
constexpr Chip k1937{0x1E000, 256, 0x1E000};  // enhanced: word 0xF000
constexpr Chip kNoChip{0, 0, 0};

class HexDataLayoutTest : public testing::Test {
 protected:
  void SetUp() override {
    ResetShellState();
    ResetFileFormat();
    ResetBufferFiles();
    std::fill(CodeBuffer, CodeBuffer + 0x20000, uint8_t{0xEE});
  }
  void TearDown() override { ResetShellState(); }

  void Choose(const Chip& chip) {
    ChipInfo[lastCodeAddress] = 0x0FFF;
    ChipInfo[dataStart] = chip.dataStart;
    ChipInfo[dataSize] = chip.dataSize;
    HexDataAddress = chip.hexData;
    CodeEnd = 0x0FFF;
  }
  LoadResult Read(const std::string& text) {
    std::istringstream in(text);
    return ReadIntelHex(in);
  }
  std::string OnlyLogLine() const {
    EXPECT_EQ(ui.log.size(), 1u);
    return ui.log.empty() ? "" : ui.log.back().text;
  }

  RecordingUiScope scope;
  RecordingUi& ui = scope.ui;
  TempFolder folder;
};

// A little program, its configuration word at 0x2007 and four data bytes,
// laid out as the toolchains write them.
const std::string kToolchainFile = kLinear + Record(0x0000, {0x04, 0x28}) + Record(0x400E, {0x18, 0x3F}) +
                                   Record(0x4200, Spread({'P', 'I', 0x00, 0xA5})) + kEnd;

TEST_F(HexDataLayoutTest, TheToolchainsLayoutIsPackedIntoTheDataAreaWhereverItLies) {
  struct Case {
    const char* what;
    Chip chip;
    uint32_t fileAddress;
  };
  const Case cases[] = {{"data area at the toolchains' address", k628A, 0x4200},
                        {"data area elsewhere", k887, 0x4200},
                        {"enhanced part", k1937, 0x1E000}};
  const Bytes data = {'E', 'E', 0x00, 0xFF, 0x5A, 0x01};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SetUp();
    ui.log.clear();
    Choose(c.chip);
    const std::string file = kLinear + (c.fileAddress > 0xFFFF ? ":020000040001F9\n" : "") +
                             Record(c.fileAddress & 0xFFFF, Spread(data)) + kEnd;
    ASSERT_EQ(Read(file), LoadResult::kLoaded);
    EXPECT_EQ(At(c.chip.dataStart, data.size()), data);
    if (c.chip.dataStart != c.chip.hexData) {
      EXPECT_EQ(At(c.fileAddress, 2 * data.size()), Bytes(2 * data.size(), 0xEE)) << "nothing is left spread out";
    }
    EXPECT_NE(OnlyLogLine().find("по байту на слово"), std::string::npos) << OnlyLogLine();
  }
}

TEST_F(HexDataLayoutTest, OnlyTheDataMoves) {
  Choose(k628A);
  ASSERT_EQ(Read(kToolchainFile), LoadResult::kLoaded);
  EXPECT_EQ(At(0x4200, 4), (Bytes{'P', 'I', 0x00, 0xA5}));
  EXPECT_EQ(At(0x400E, 2), (Bytes{0x18, 0x3F})) << "the configuration word is no data";
  EXPECT_EQ(At(0, 2), (Bytes{0x04, 0x28}));
}

// A record that runs into the data from below keeps its other bytes; a packed
// file (high bytes not 0) loads as before and says so; with no chip the bytes
// stay where the file put them and nothing is said.
TEST_F(HexDataLayoutTest, OtherFilesLoadWhereTheirBytesSay) {
  Choose(k628A);
  Bytes straddling = {0x11, 0x22, 0x33, 0x44};
  const Bytes spread = Spread({0xA1, 0xA2});
  straddling.insert(straddling.end(), spread.begin(), spread.end());
  ASSERT_EQ(Read(Record(0x41FC, straddling) + kEnd), LoadResult::kLoaded);
  EXPECT_EQ(At(0x41FC, 6), (Bytes{0x11, 0x22, 0x33, 0x44, 0xA1, 0xA2}));

  SetUp();
  ui.log.clear();
  Choose(k628A);
  const Bytes packed = {'P', 'I', 'C', '1', '6'};
  ASSERT_EQ(Read(Record(0x4200, packed) + kEnd), LoadResult::kLoaded);
  EXPECT_EQ(At(0x4200, packed.size()), packed);
  EXPECT_NE(OnlyLogLine().find("подряд"), std::string::npos) << OnlyLogLine();

  SetUp();
  ui.log.clear();
  Choose(k887);  // the program's own layout at its data area, nothing at 0x4200
  ASSERT_EQ(Read(":020000040001F9\n" + Record(0xE000, packed) + kEnd), LoadResult::kLoaded);
  EXPECT_EQ(At(0x1E000, packed.size()), packed);
  EXPECT_NE(OnlyLogLine().find("подряд"), std::string::npos) << OnlyLogLine();

  SetUp();
  ui.log.clear();
  Choose(kNoChip);
  ASSERT_EQ(Read(kToolchainFile), LoadResult::kLoaded);
  EXPECT_EQ(At(0x4200, 4), (Bytes{'P', 0x00, 'I', 0x00}));
  EXPECT_TRUE(ui.log.empty());
}

// The save writes the code, then the data spread out at the toolchains'
// address; the file loads back to the same data area.
TEST_F(HexDataLayoutTest, ASaveSpreadsTheDataOutAndLoadsBack) {
  for (const Chip& chip : {k628A, k887}) {
    SetUp();
    Choose(chip);
    for (int32_t i = 0; i < chip.dataSize; ++i) CodeBuffer[chip.dataStart + i] = uint8_t(i * 7 + 3);
    const Bytes data = At(chip.dataStart, size_t(chip.dataSize));
    DataFileName = folder.File("saved.hex");
    ASSERT_TRUE(SaveIntelHex());

    std::fill(CodeBuffer, CodeBuffer + 0x20000, uint8_t{0xEE});
    HexDataAddress = 0;  // read back as it stands
    std::istringstream raw(ReadWholeFile(DataFileName));
    ASSERT_EQ(ReadIntelHex(raw), LoadResult::kLoaded);
    EXPECT_EQ(At(chip.hexData, 2 * data.size()), Spread(data));

    std::fill(CodeBuffer, CodeBuffer + 0x20000, uint8_t{0xEE});
    Choose(chip);
    std::istringstream again(ReadWholeFile(DataFileName));
    ASSERT_EQ(ReadIntelHex(again), LoadResult::kLoaded);
    EXPECT_EQ(At(chip.dataStart, data.size()), data);
  }
}

}  // namespace

namespace {

// A configuration place is written only past the code: one that starts on the
// code's last offset would overwrite the code's last byte in a saved file.
TEST_F(HexDataLayoutTest, ConfigurationPlacesStartPastTheCode) {
  Choose(kNoChip);
  HexConfig = {};
  HexConfig.configWords = 1;
  Options[0] = 0x3F18;
  struct Case {
    int64_t configAt;
    size_t places;
  };
  for (const Case& c : {Case{0x0FFE, 0}, Case{0x0FFF, 0}, Case{0x1000, 1}, Case{0x400E, 1}}) {
    HexConfig.configAt = c.configAt;
    const std::vector<HexPlace> places = HexConfigPlaces(0x0FFF);
    ASSERT_EQ(places.size(), c.places) << std::hex << c.configAt;
    if (c.places == 1) {
      EXPECT_EQ(places[0].offset, c.configAt);
      EXPECT_EQ(places[0].bytes, (Bytes{0x18, 0x3F}));
    }
  }
  HexConfig = {};
}

}  // namespace
