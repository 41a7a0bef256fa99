// A PIC saved as Intel HEX keeps what makes it that chip: its configuration
// words and user IDs (from Options, where the toolchains put them and where a
// load takes them back), and its data EEPROM. Save and load are each other's
// inverse for every kind of PIC; the band-gap bits of the 12F675 never travel;
// a chip that is no PIC saves its code alone, as before. And the whole way: a
// PIC16F628A programmed, read back and saved programs a blank chip the same.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "ground/contract.h"
#include "ground/shell_state.h"
#include "shell/apply_chip.h"
#include "shell/buffer_files.h"
#include "sim/chips/pic_midrange.h"
#include "support/end_to_end.h"
#include "support/hex_image.h"
#include "support/temp_folder.h"

namespace {

constexpr int kHexFilter = 2;
constexpr int32_t kIdOption = 64;

struct PicCase {
  const char* name;           // in the device list
  int32_t configWords;        // Options [0] on that the chip's file carries
  uint32_t configFile;        // file address of the first one
  uint32_t bytesEach;         // file bytes a word
  uint32_t valueMask;         // bits of each Options word
  uint32_t alwaysSet = 0;     // bits every Options word holds as the loader gives it
  uint32_t idFile = 0;        // file address of the four ID words; 0: none in Options
  uint32_t bandGap = 0;       // bits of the first word that are the chip's own
};

const PicCase kPics[] = {
    // Baseline: the configuration word at word 0xFFF, by each way a module takes it.
    {"PIC12F508", 1, 0x1FFE, 2, 0x0FFF},
    {"PIC10F200-PDIP8", 1, 0x1FFE, 2, 0x0FFF},
    {"PIC16C54", 1, 0x1FFE, 2, 0x0FFF},
    // Mid-range: word 0x2007 (and 0x2008), IDs 0x2000..0x2003, EEPROM as the toolchains spread it.
    {"PIC16F628A", 1, 0x400E, 2, 0x3FFF, 0, 0x4000},
    {"PIC16F877A", 1, 0x400E, 2, 0x3FFF, 0, 0x4000},
    {"PIC12F675", 1, 0x400E, 2, 0x3FFF, 0, 0x4000, 0x3000},
    {"PIC16F887", 2, 0x400E, 2, 0x3FFF, 0, 0x4000},
    // Enhanced mid-range: the configuration space at word 0x8000.
    {"PIC16F1824", 2, 0x1000E, 2, 0x3FFF, 0, 0x10000},
    // PIC18: configuration bytes at 0x300000; the IDs the buffer keeps at 0x200000.
    {"PIC18F4520", 14, 0x300000, 1, 0xFF},
    // dsPIC30F: configuration words at 0xF80000, four file bytes each.
    {"dsPIC30F2010", 8, 0x1F00000, 4, 0xFFFF, 0xFFFF0000},
};

uint8_t Pattern(int64_t i) { return uint8_t((i * 29 + 7) ^ (i >> 5)); }

std::vector<uint8_t> Bytes(int64_t from, int64_t count) {
  return count > 0 ? std::vector<uint8_t>(CodeBuffer + from, CodeBuffer + from + count) : std::vector<uint8_t>();
}

TEST(PicHexSave, SaveThenLoadGivesBackCodeConfigurationIdsAndEeprom) {
  for (const PicCase& c : kPics) {
    SCOPED_TRACE(c.name);
    TempFolder folder;
    EndToEnd e(3000, "6.00");
    ASSERT_TRUE(e.detected);
    ASSERT_TRUE(e.Select("MICROCHIP", c.name));
    const int64_t codeEnd = CodeEnd;
    const int64_t data = ChipInfo[dataStart], dataBytes = ChipInfo[dataSize];
    ASSERT_GT(codeEnd, 0);

    for (int64_t i = 0; i <= codeEnd; ++i) CodeBuffer[i] = Pattern(i);
    for (int64_t i = 0; i < dataBytes; ++i) CodeBuffer[data + i] = Pattern(i + 3);
    for (int64_t i = 0; i < 8; ++i) CodeBuffer[0x200000 + i] = Pattern(i + 11);  // PIC18 IDs
    for (int32_t k = 0; k < c.configWords; ++k)
      Options[k] = int32_t(((0x1C4u + 0x111u * k) & c.valueMask) | c.alwaysSet);
    Options[kIdOption] = 0x1A2B;
    const std::vector<uint8_t> code = Bytes(0, codeEnd + 1), eeprom = Bytes(data, dataBytes);
    const std::vector<uint8_t> pic18Ids = Bytes(0x200000, 8);

    ASSERT_TRUE(SaveBufferFile(folder.File("chip.hex"), kHexFilter))
        << (e.ui.messages.empty() ? "" : e.ui.messages.back());
    const std::map<uint32_t, uint8_t> file = HexBytes(ReadWholeFile(DataFileName));
    const uint32_t first = uint32_t(Options[0]) | c.bandGap;
    ASSERT_TRUE(file.count(c.configFile)) << "the configuration word where the toolchains put it";
    EXPECT_EQ(file.at(c.configFile), uint8_t(first));
    if (c.bytesEach > 1) {
      EXPECT_EQ(file.at(c.configFile + 1), uint8_t(first >> 8));
    }
    if (c.idFile) {
      const uint8_t ids[] = {0x01, 0x00, 0x1A, 0x00, 0xA2, 0x00, 0x2B, 0x00};  // each digit over the next higher
      for (uint32_t i = 0; i < 8; ++i) EXPECT_EQ(file.at(c.idFile + i), ids[i]) << "ID byte " << i;
    }

    // The words as the grid shows them (bits it has no row for read as 1),
    // which is what a load gives too.
    ShowConfigWords();
    std::vector<int32_t> shown(Options, Options + c.configWords);
    shown[0] = int32_t(uint32_t(shown[0]) | c.bandGap);  // the chip's own bits come back erased
    const int32_t shownId = Options[kIdOption];
    ASSERT_TRUE(SaveBufferFile(DataFileName, kHexFilter));

    // A fresh program: another buffer, no configuration, the chip chosen again.
    std::memset(CodeBuffer, 0x5A, 0x2000000);
    std::fill(Options, Options + kOptionCount, 0);
    ASSERT_TRUE(e.Select("MICROCHIP", c.name));
    const size_t logged = e.ui.log.size();
    ASSERT_TRUE(e.Load(DataFileName));
    EXPECT_TRUE(e.ui.messages.empty()) << e.ui.messages.front();
    for (const std::string& line : e.LogSince(logged))
      EXPECT_NE(line.rfind("Внимание", 0), 0u) << "nothing of its own file lies outside the chip: " << line;
    EXPECT_EQ(Bytes(0, codeEnd + 1), code) << "code";
    EXPECT_EQ(Bytes(data, dataBytes), eeprom) << "data EEPROM";
    EXPECT_EQ(std::vector<int32_t>(Options, Options + c.configWords), shown) << "configuration words";
    if (c.idFile) {
      EXPECT_EQ(Options[kIdOption], shownId) << "user ID";
    }
    if (std::string(c.name) == "PIC18F4520") {
      EXPECT_EQ(Bytes(0x200000, 8), pic18Ids) << "PIC18 IDs";
    }
  }
}

// A chip that is no PIC keeps its save as it was: code only, its EEPROM
// (data area) and nothing else beyond it.
TEST(PicHexSave, AChipThatIsNoPicSavesItsCodeAlone) {
  TempFolder folder;
  EndToEnd e(3000, "6.00");
  ASSERT_TRUE(e.detected);
  ASSERT_TRUE(e.Select("ATMEL", "ATmega168"));
  ASSERT_GT(ChipInfo[dataSize], 0);
  Options[0] = 0x12;
  ASSERT_TRUE(SaveBufferFile(folder.File("avr.hex"), kHexFilter));
  const std::map<uint32_t, uint8_t> file = HexBytes(ReadWholeFile(DataFileName));
  ASSERT_FALSE(file.empty());
  EXPECT_EQ(file.rbegin()->first, uint32_t(CodeEnd));
  EXPECT_EQ(file.size(), size_t(CodeEnd) + 1);
}

// gpasm -p p16f628a: a little program, __config 0x3F18, __idlocs 0x1234, and
// at 0x2100 de "628A", 0x00, 0xA5.
std::string Gpasm628A() {
  std::string text = ":020000040000FA\n" + IntelRecord(0x0000, 0, {0x04, 0x28}) +
                     IntelRecord(0x0008, 0, {0x55, 0x30, 0xA0, 0x00, 0x04, 0x28}) +
                     IntelRecord(0x4000, 0, {0x01, 0x00, 0x02, 0x00, 0x03, 0x00, 0x04, 0x00}) +
                     IntelRecord(0x400E, 0, {0x18, 0x3F});
  text += IntelRecord(0x4200, 0, {'6', 0, '2', 0, '8', 0, 'A', 0, 0x00, 0, 0xA5, 0});
  return text + ":00000001FF\n";
}

// A PIC16F628A programmed from a file, read back into a cleared buffer (code,
// data, configuration) and saved as HEX; that file programs a blank chip the
// same: configuration word, IDs, data EEPROM and code.
TEST(PicHexSave, APic16f628aReadBackAndSavedProgramsABlankChipTheSame) {
  TempFolder folder;
  EndToEnd e(3000, "6.00");
  ASSERT_TRUE(e.detected);
  ASSERT_TRUE(e.Select("MICROCHIP", "PIC16F628A"));
  auto first = std::dynamic_pointer_cast<PicMidrange>(e.Place("PIC16F628A"));
  ASSERT_NE(first, nullptr);
  ASSERT_TRUE(e.Load(folder.Write("source.hex", Gpasm628A())));
  e.Tick(kOpProtect, false);
  const std::vector<std::string> go = e.Go();
  ASSERT_TRUE(GoSucceeded(go)) << (go.empty() ? "" : go.back());
  const uint16_t implemented = first->part().configImplemented;
  ASSERT_EQ(first->config & implemented, 0x3F18 & implemented);
  ASSERT_EQ(first->data[5], 0xA5);

  Options[kIdOption] = 0;  // the read must bring the IDs back too
  const std::vector<std::string> read = e.ReadBack(0x00);
  ASSERT_TRUE(ReadSucceeded(read)) << (read.empty() ? "" : read.back());
  ASSERT_TRUE(SaveBufferFile(folder.File("back.hex"), kHexFilter));
  const std::string saved = DataFileName;

  // A blank chip, the program as it starts, the saved file through the dialog's proposal.
  auto second = std::dynamic_pointer_cast<PicMidrange>(e.Place("PIC16F628A"));
  ASSERT_NE(second, nullptr);
  std::memset(CodeBuffer, 0x00, 0x10000);
  std::fill(Options, Options + kOptionCount, 0);
  ASSERT_TRUE(e.Select("MICROCHIP", "PIC16F628A"));
  ASSERT_TRUE(e.Load(saved));
  e.Tick(kOpProtect, false);
  const std::vector<std::string> again = e.Go();
  ASSERT_TRUE(GoSucceeded(again)) << (again.empty() ? "" : again.back());

  EXPECT_EQ(second->config, first->config) << "configuration word";
  EXPECT_EQ(second->ids, first->ids) << "user IDs";
  EXPECT_EQ(second->data, first->data) << "data EEPROM";
  EXPECT_EQ(second->program, first->program) << "code";
  EXPECT_TRUE(e.sim.errors.empty()) << e.sim.errors.front();
}

}  // namespace
