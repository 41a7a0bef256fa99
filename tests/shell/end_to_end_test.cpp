// Chips end to end through the shell, headless: an Intel HEX file loaded by
// its extension, the chip chosen by its line in the programmer's device list,
// Go, the chip read back into a cleared buffer, and the buffer saved: a 27C256
// as binary, 14-bit PICs with data EEPROM as Intel HEX.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "catalogue/device_list.h"
#include "catalogue/registry.h"
#include "ground/shell_state.h"
#include "link/contact_check.h"
#include "link/link_state.h"
#include "shell/apply_chip.h"
#include "shell/buffer_files.h"
#include "shell/file_format.h"
#include "shell/operations.h"
#include "shell/pictures.h"
#include "shell/select_family.h"
#include "sim/chip_catalogue.h"
#include "sim/chips/eprom_27.h"
#include "sim/chips/pic_midrange.h"
#include "support/hex_image.h"
#include "support/shell_reset.h"
#include "support/sim_link.h"
#include "support/temp_folder.h"

namespace {

// gpasm -p p16f628a: a little program, __config 0x3F18, and at 0x2100
// de "PIC16F628A", 0x00, 0xA5, 0xFF, 0x01.
const char* const kGpasm628A =
    ":020000040000FA\n"
    ":020000000428D2\n"
    ":060008005530A0000428A1\n"
    ":02400E00183F59\n"
    ":1042000050004900430031003600460036003200BD\n"
    ":0C421000380041000000A500FF00010084\n"
    ":00000001FF\n";

// gpasm -p p16f887: __config 0x2007, 0x20D4 and 0x2008, 0x3EFF; at 0x2100
// de "PIC16F887 EEPROM", 0x00, 0x5A and at 0x21FE de 0x12, 0x34 (the last
// two bytes of its 256).
const char* const kGpasm887 =
    ":020000040000FA\n"
    ":020000000428D2\n"
    ":06000800AA30A00004284C\n"
    ":02400E00D420BC\n"
    ":02401000FF3E71\n"
    ":1042000050004900430031003600460038003800B5\n"
    ":104210003700200045004500500052004F004D007F\n"
    ":0442200000005A0040\n"
    ":0242FE001200AC\n"
    ":02430000340087\n"
    ":00000001FF\n";

class EndToEndTest : public testing::Test {
 protected:
  void SetUp() override {
    ResetOperatorShell();
    ResetBufferFiles();
    ResetFileFormat();
    ProgramFolder = QUOLVENDER_PROGRAM_FOLDER;
    ASSERT_TRUE(scope.Detect());
  }
  void TearDown() override {
    ResetRegistryState();
    ResetDeviceListState();
    ResetChipWindow();
    ResetShellState();
    ProgramFolder.clear();
  }

  // As the list dialog takes a device: its name and the rest of its line.
  bool SelectFromDeviceList(const std::string& maker, const std::string& name) {
    auto lines = ReadDeviceListFile(DeviceListPath(ProgrammerModel, 0));
    if (!lines) return false;
    for (const auto& line : *lines) {
      std::optional<ListedDevice> device = ParseListedDevice(line);
      if (!device || device->maker != maker || device->name != name) continue;
      DeviceName = device->name;
      DeviceLine = device->tail;
      return SelectFamily(DeviceLine) == 1;
    }
    return false;
  }

  // Model 2009: its 40-pin socket takes a 28-pin chip at row 7.
  SimLinkScope scope{2009, "6.00"};
  RecordingUi& ui = scope.ui;
  TempFolder folder;
};

TEST_F(EndToEndTest, AnEpromProgrammedFromAHexFileReadsBackAsTheFile) {
  const HexImage image = MakeHexImage(0x8000);
  const std::string hex = folder.Write("image.hex", image.text);
  ui.onFileFormatDialog = [] { suiButtonOKClick(); };  // the proposed format
  ASSERT_EQ(LoadFileByExt(hex, 0), 1);
  EXPECT_EQ(ui.fileFormatDialogs, 1);
  EXPECT_EQ(FileFormatExt, ".HEX");

  auto chip = std::make_shared<Eprom27>(Eprom27C256());
  ASSERT_EQ(image.bytes.size(), chip->memory.size()) << "the image covers the whole chip, no byte of it 0xFF";
  scope.sim.InsertChip(chip, 7);
  ASSERT_TRUE(SelectFromDeviceList("ST", "M27C256B"));
  EXPECT_EQ(CodeEnd, 0x7FFF);
  ASSERT_TRUE(ChipWindow.goEnabled);
  EXPECT_TRUE(std::equal(image.bytes.begin(), image.bytes.end(), CodeBuffer));

  ui.log.clear();
  ButtonGoClick();
  ASSERT_EQ(ui.log.size(), 2u) << ui.LastLog();
  EXPECT_EQ(ui.log[1].text.rfind("Завершено, обработка заняла ", 0), 0u) << ui.log[1].text;
  EXPECT_TRUE(ui.messages.empty()) << ui.messages.front();
  EXPECT_EQ(chip->memory, image.bytes);

  std::fill(CodeBuffer, CodeBuffer + 0x8000, 0x00);
  ToolReadExecute();
  EXPECT_EQ(ErrorFlag, 0);
  SaveBufferFile(folder.File("back"), 1);
  EXPECT_EQ(DataFileName, folder.File("back.BIN"));
  const std::string saved = ReadWholeFile(DataFileName);
  EXPECT_EQ(std::vector<uint8_t>(saved.begin(), saved.end()), image.bytes);
  EXPECT_TRUE(scope.sim.errors.empty());
}

// A 14-bit PIC's data EEPROM from an assembler's HEX file to the chip and back
// to a HEX file: the assembler gives each data byte a word of its own, the
// buffer keeps the bytes packed in the chip's data area (0x4200 on the
// PIC16F628A, where the assembler's data begins; 0x1E000 on the PIC16F887).
TEST_F(EndToEndTest, APicsEepromFromAnAssemblersHexFileComesBackByteForByte) {
  struct Case {
    const char* chip;
    const char* hex;  // gpasm's file
    uint32_t dataArea;
  };
  for (const Case& c : {Case{"PIC16F628A", kGpasm628A, 0x4200}, Case{"PIC16F887", kGpasm887, 0x1E000}}) {
    SCOPED_TRACE(c.chip);
    ResetChipWindow();
    scope.sim.ClearRecord();
    auto chip = std::make_shared<PicMidrange>(*FindPicMidrangePart(c.chip));
    const SimSocketPlace place = SimChipPlace(*chip, scope.sim.model);
    scope.sim.InsertChip(chip, place.row, 0, place.turned);
    ASSERT_TRUE(SelectFromDeviceList("MICROCHIP", c.chip));

    // The bytes the assembler put in the data EEPROM's words, each data byte
    // followed by its zero high byte.
    const std::map<uint32_t, uint8_t> source = HexBytes(c.hex);
    std::map<uint32_t, uint8_t> eeprom;
    for (const auto& [address, byte] : source)
      if (address >= 0x4200 && address < 0x4200 + 2 * chip->data.size()) eeprom[address] = byte;
    ASSERT_FALSE(eeprom.empty());

    ui.onFileFormatDialog = [] { suiButtonOKClick(); };
    ASSERT_EQ(LoadFileByExt(folder.Write(std::string(c.chip) + ".hex", c.hex), 0), 1);
    EXPECT_TRUE(std::any_of(ui.log.begin(), ui.log.end(),
                            [](const auto& line) { return line.text.find("по байту на слово") != std::string::npos; }))
        << "the log says which layout was read";

    ui.log.clear();
    ButtonGoClick();
    EXPECT_TRUE(ui.messages.empty()) << ui.messages.front();
    ASSERT_FALSE(ui.log.empty());
    EXPECT_EQ(ui.log.back().text.rfind("Завершено, обработка заняла ", 0), 0u) << ui.log.back().text;
    for (const auto& [address, byte] : eeprom) {
      if ((address - 0x4200) % 2 == 0) {
        EXPECT_EQ(chip->data[(address - 0x4200) / 2], byte) << std::hex << address;
      }
    }
    EXPECT_TRUE(chip->CalibrationKept());

    std::fill(CodeBuffer, CodeBuffer + 0x20000, uint8_t{0x00});
    ToolReadExecute();
    EXPECT_EQ(ErrorFlag, 0);
    EXPECT_TRUE(std::equal(chip->data.begin(), chip->data.end(), CodeBuffer + c.dataArea)) << "the read's data area";
    ASSERT_TRUE(SaveBufferFile(folder.File(std::string(c.chip) + "-back.hex"), 2));
    const std::map<uint32_t, uint8_t> back = HexBytes(ReadWholeFile(DataFileName));
    for (const auto& [address, byte] : eeprom) {
      const auto found = back.find(address);
      ASSERT_NE(found, back.end()) << std::hex << address;
      EXPECT_EQ(found->second, byte) << std::hex << address;
    }
    // The rest of the EEPROM, erased and never written, comes back as 0xFF
    // words.
    for (uint32_t i = 0; i < chip->data.size(); ++i) {
      if (!eeprom.count(0x4200 + 2 * i)) {
        EXPECT_EQ(back.at(0x4200 + 2 * i), 0xFF) << i;
      }
      EXPECT_EQ(back.at(0x4201 + 2 * i), 0x00) << i;
    }
    EXPECT_TRUE(scope.sim.errors.empty()) << scope.sim.errors.front();
    scope.sim.RemoveChip();
  }
}

}  // namespace
