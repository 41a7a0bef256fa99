// Chips end to end through the shell, headless, as a user takes them: the
// programmer found by detection, the chip chosen from the shipped device list
// by maker and name and put where the program places it, the file loaded in
// the format the file-format dialog proposes, Go with the shipped Go list
// (protection unticked), and the chip read back into a cleared buffer, which
// must hold what the file held: code, the data area, and the configuration
// words where the file carries them. Each chip goes twice, with the contact
// check ticked and unticked, on a fresh chip each time; where the Go list has
// a protect step, a third time with it ticked.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "ground/contract.h"
#include "ground/shell_state.h"
#include "link/link_state.h"
#include "modules/pld/gal_session.h"
#include "shell/apply_chip.h"
#include "shell/buffer_files.h"
#include "shell/operations.h"
#include "support/end_to_end.h"
#include "support/hex_image.h"
#include "support/temp_folder.h"

namespace {

// The file a case loads, written where needed; empty when it cannot be made.
using MakeFile = std::function<std::string(const TempFolder&)>;

struct Case {
  const char* label;
  int32_t model;
  const char* firmware;
  const char* maker;
  const char* name;  // shown name in the model's list
  const char* chip;  // the simulator's name of the chip model
  MakeFile file;
  // The objcopy image of the file's code (empty: the buffer as the file loaded it).
  const char* codeImage = "";
  uint32_t compared = 0;      // buffer bytes compared from 0 (0: the image's length)
  bool configFromFile = false;
  // The shipped Go list has a protect step.
  bool protect = false;
  // The objcopy image of the data area (empty: none compared), and the file
  // that Load data brings it in by, where the code file does not carry it.
  const char* dataImage = "";
  const char* dataFile = "";
  // Bytes of the image a data byte takes: 2 where objcopy spreads the data
  // one byte a 14-bit word.
  int dataStride = 1;
  // Where the protect step cannot take as the operator leaves the grid: the
  // line the protected run stops with.
  const char* protectRefusal = nullptr;
  // The file holds an image of the whole chip, no byte of it erased.
  bool wholeChip = false;
};

MakeFile Toolchain(const char* name) {
  return [name](const TempFolder&) { return ToolchainFile(name); };
}

// A chip of `size` bytes that the case writes whole from a HEX file.
Case WholeChip(const char* label, const char* maker, const char* name, const char* chip, uint32_t size) {
  Case c{label, 0, "", maker, name, chip,
         [size](const TempFolder& folder) { return folder.Write("image.hex", MakeHexImage(size).text); }};
  c.compared = size;
  c.wholeChip = true;
  return c;
}

MakeFile BinaryOf(uint32_t size) {
  return [size](const TempFolder& folder) {
    std::string bytes(size, '\0');
    for (uint32_t i = 0; i < size; ++i) bytes[i] = char((i * 37 + 11) ^ (i >> 3));
    return folder.Write("image.bin", bytes);
  };
}

MakeFile GalJedec(const char* part) {
  return [part](const TempFolder& folder) {
    const GalDescription* d = FindGalPart(part);
    return d ? folder.Write("fuses.jed", JedecFile(GalPattern(*d, 7), d->rows)) : std::string();
  };
}

void PrintTo(const Case& c, std::ostream* os) { *os << c.label << " on " << c.model << " " << c.firmware; }

std::string NameOf(const testing::TestParamInfo<Case>& info) {
  return CaseName(info.param.label, info.param.model, info.param.firmware);
}

class EndToEndChip : public testing::TestWithParam<Case> {};

TEST_P(EndToEndChip, GoesThroughGoAndReadsBackAsTheFile) {
  const Case& c = GetParam();
  TempFolder folder;
  EndToEnd e(c.model, c.firmware);
  ASSERT_TRUE(e.detected);
  ASSERT_TRUE(e.Select(c.maker, c.name));
  ASSERT_TRUE(ChipWindow.goEnabled);
  ASSERT_NE(e.Place(c.chip), nullptr);
  EXPECT_TRUE(e.PlacedAsPictured());

  const std::string path = c.file(folder);
  ASSERT_FALSE(path.empty());
  ASSERT_TRUE(e.Load(path));
  if (*c.dataFile) {
    ASSERT_TRUE(e.LoadData(ToolchainFile(c.dataFile)));
  }
  std::vector<uint8_t> data;
  const std::vector<uint8_t> dataImage = ToolchainImage(c.dataImage);
  for (size_t i = 0; i < dataImage.size(); i += size_t(c.dataStride)) data.push_back(dataImage[i]);
  uint8_t* const dataArea = CodeBuffer + ChipInfo[dataStart];
  if (!data.empty()) {
    ASSERT_GT(ChipInfo[dataStart], 0);
    ASSERT_LE(data.size(), size_t(ChipInfo[dataSize]));
    ASSERT_TRUE(std::equal(data.begin(), data.end(), dataArea)) << "the data area did not load as objcopy reads it";
  }
  std::vector<uint8_t> image = ToolchainImage(c.codeImage);
  const uint32_t compared = c.compared ? c.compared : uint32_t(image.size());
  ASSERT_GT(compared, 0u);
  if (c.wholeChip) {
    // Every byte of the chip is written with data a blank cell does not hold.
    ASSERT_EQ(compared, uint32_t(ChipInfo[lastCodeAddress]) + 1) << "the image is the whole chip";
    ASSERT_EQ(std::count(CodeBuffer, CodeBuffer + compared, 0xFF), 0) << "the file loaded as an erased chip reads";
  }
  if (!image.empty()) {
    ASSERT_TRUE(std::equal(image.begin(), image.end(), CodeBuffer)) << "the file did not load as objcopy reads it";
  } else {
    image.assign(CodeBuffer, CodeBuffer + compared);
  }
  const std::vector<int32_t> config(Options, Options + 64);
  EXPECT_EQ(e.Tick(kOpProtect, false), c.protect) << "a protect step in the Go list";
  const std::vector<uint8_t> loaded(CodeBuffer, CodeBuffer + compared);
  const std::vector<uint8_t> loadedData(dataArea, dataArea + data.size());
  auto fileAgain = [&] {
    std::copy(loaded.begin(), loaded.end(), CodeBuffer);
    std::copy(loadedData.begin(), loadedData.end(), dataArea);
    std::copy(config.begin(), config.end(), Options);
  };

  for (bool checked : {true, false}) {
    SCOPED_TRACE(checked ? "contact check ticked" : "contact check unticked");
    ContactCheckEnabled = checked ? 1 : 0;
    ASSERT_NE(e.Place(c.chip), nullptr);  // a fresh chip: nothing on it unless this run put it there
    const std::vector<std::string> go = e.Go();
    EXPECT_TRUE(GoSucceeded(go)) << (go.empty() ? "" : go.back());
    EXPECT_TRUE(e.ui.messages.empty()) << e.ui.messages.front();

    const std::vector<std::string> read = e.ReadBack(0x00);
    EXPECT_TRUE(ReadSucceeded(read)) << (read.empty() ? "" : read.back());
    EXPECT_TRUE(std::equal(image.begin(), image.begin() + compared, CodeBuffer)) << "code read back";
    EXPECT_TRUE(std::equal(data.begin(), data.end(), dataArea)) << "data area read back";
    if (c.configFromFile) {
      EXPECT_EQ(std::vector<int32_t>(Options, Options + 64), config) << "configuration words";
    }
    fileAgain();
  }
  if (c.protect) {
    SCOPED_TRACE("protect ticked");
    ContactCheckEnabled = 1;
    ASSERT_TRUE(e.Tick(kOpProtect, true));
    ASSERT_NE(e.Place(c.chip), nullptr);
    const std::vector<std::string> go = e.Go();
    if (c.protectRefusal) {
      EXPECT_FALSE(GoSucceeded(go));
      EXPECT_NE(std::find(go.begin(), go.end(), c.protectRefusal), go.end()) << (go.empty() ? "" : go.back());
    } else {
      EXPECT_TRUE(GoSucceeded(go)) << (go.empty() ? "" : go.back());
    }
    EXPECT_TRUE(e.ui.messages.empty()) << e.ui.messages.front();
    // Locked chips are not told on read-back yet: the read runs, its report is not judged.
    e.ReadBack(0x00);
    fileAgain();
  }
  EXPECT_TRUE(e.sim.errors.empty()) << e.sim.errors.front();
}

std::vector<Case> Cases() {
  std::vector<Case> cases;
  auto onEach = [&](Case c, std::initializer_list<std::pair<int32_t, const char*>> programmers) {
    for (const auto& [model, firmware] : programmers) {
      c.model = model;
      c.firmware = firmware;
      cases.push_back(c);
    }
  };
  const auto mcu = {std::pair<int32_t, const char*>{3000, "4.00"}, {3000, "6.00"}};
  const auto memory = {std::pair<int32_t, const char*>{3000, "4.00"}, {3000, "6.00"}, {2009, "4.00"}};
  // The AVR's EEPROM comes in its own .eep file, brought in by Load data.
  onEach({"ATmega168", 0, "", "ATMEL", "ATmega168", "ATMEGA168", Toolchain("atmega168.hex"), "atmega168.flash.bin", 0,
          false, true, "atmega168.eeprom.bin", "atmega168.eep"},
         mcu);
  onEach({"ATmega168HV", 0, "", "ATMEL", "ATmega168-HV", "ATMEGA168-HV", Toolchain("atmega168.hex"),
          "atmega168.flash.bin", 0, false, true, "atmega168.eeprom.bin", "atmega168.eep"},
         mcu);
  onEach({"PIC16F628A", 0, "", "MICROCHIP", "PIC16F628A", "PIC16F628A", Toolchain("pic16f628a.hex"),
          "pic16f628a.code.bin", 0, true, false, "pic16f628a.eeprom.bin", "", 2},
         mcu);
  onEach({"PIC16F877A", 0, "", "MICROCHIP", "PIC16F877A", "PIC16F877A", Toolchain("pic16f877a.hex"),
          "pic16f877a.code.bin", 0, true, false, "pic16f877a.eeprom.bin", "", 2},
         mcu);
  // The PIC18's EEPROM sits at 0xF00000 of the HEX file, a byte for a byte.
  onEach({"PIC18F4520", 0, "", "MICROCHIP", "PIC18F4520", "PIC18F4520", Toolchain("pic18f4520.hex"),
          "pic18f4520.code.bin", 0, true, false, "pic18f4520.eeprom.bin"},
         mcu);
  onEach({"AT89S52", 0, "", "ATMEL", "AT89S52", "AT89S52", Toolchain("at89.ihx"), "at89.bin", 0, false, true}, mcu);
  onEach({"AT89C51", 0, "", "ATMEL", "AT89C51", "AT89C51", Toolchain("at89.ihx"), "at89.bin", 0, false, true}, mcu);
  onEach(WholeChip("27C256", "ST", "M27C256B", "27C256", 0x8000), memory);
  onEach({"24C02", 0, "", "ATMEL", "AT24C02", "24C02", BinaryOf(256), "", 256}, memory);
  // 2 MiB over SPI, every byte written, then read by verify and read-back.
  onEach(WholeChip("W25Q16", "WINBOND", "W25Q16", "W25Q16", 0x200000), memory);

  onEach({"GAL16V8", 0, "", "LATTICE", "GAL16V8", "GAL16V8", GalJedec("GAL16V8"), "",
          uint32_t(GalFuseCount(*FindGalPart("GAL16V8"))), false, true},
         memory);
  return cases;
}

// The whole 512 KiB of a 29F040, its upper half reached past the address
// counter's carry into WE, every byte written: minutes each under the sanitizers.
std::vector<Case> WholeFlashCases() {
  std::vector<Case> cases;
  for (const auto& [model, firmware] : {std::pair<int32_t, const char*>{3000, "4.00"}, {3000, "6.00"}, {2009, "4.00"}}) {
    Case c = WholeChip("29F040", "AMD", "AM29F040", "29F040", 0x80000);
    c.model = model;
    c.firmware = firmware;
    cases.push_back(c);
  }
  return cases;
}

// 2 MiB on the TSOP48 adapter, every byte written and read back (minutes each
// under the sanitizers). Its Go list protects sectors, but none is ticked in a
// fresh grid: the protected run is refused, not reported done.
std::vector<Case> AdapterFlashCases() {
  std::vector<Case> cases;
  for (const char* firmware : {"4.00", "6.00"}) {
    Case c = WholeChip("29LV160B", "AMD", "AM29LV160DB*48TSOP", "29LV160B", 0x200000);
    c.model = 3000;
    c.firmware = firmware;
    c.protect = true;
    c.protectRefusal = "Не отмечен ни один сектор!";
    cases.push_back(c);
  }
  return cases;
}

INSTANTIATE_TEST_SUITE_P(Chips, EndToEndChip, testing::ValuesIn(Cases()), NameOf);
INSTANTIATE_TEST_SUITE_P(WholeFlash, EndToEndChip, testing::ValuesIn(WholeFlashCases()), NameOf);
INSTANTIATE_TEST_SUITE_P(AdapterFlash, EndToEndChip, testing::ValuesIn(AdapterFlashCases()), NameOf);

}  // namespace
