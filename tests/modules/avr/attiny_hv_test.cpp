// The DIP20 AVRs by high-voltage parallel programming (ATTINY26HI, ATTINY2313)
// against the AVR model's parallel front end, chosen by their lines in the
// built device lists, on configuration files (firmware 4) and pin maps
// (firmware 5 and 6).
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "catalogue/device_list.h"
#include "ground/contract.h"
#include "ground/shell_state.h"
#include "link/commands.h"
#include "modules/avr/avr_session.h"
#include "sim/chips/avr_parallel.h"
#include "support/supply_invariant.h"

namespace {

using Texts = std::vector<std::string>;

constexpr const char* kWrongId = "Ошибка номера устр-ва!";
constexpr const char* kTooOld = "Эта ИМС не поддерживается!\nНедопустимая версия аппаратуры.";
constexpr uint32_t kFlash = 2048;
constexpr uint32_t kEeprom = 128;

// The chip in the socket's own DIP20 position (pin 1 in socket pin 11), or
// turned round as the ATtiny26's wiring below model 3100 takes it.
std::shared_ptr<AvrParallel> Insert(AvrSession& session, const char* part, bool turned = false) {
  auto chip = std::make_shared<AvrParallel>(*FindAvrPart(part));
  session.sim.InsertChip(chip, StandardSocketRow(chip->PinCount()), 0, turned);
  return chip;
}

// A byte of `data` whose bit 2 the data wants at 0, from `from` down.
uint32_t StuckCandidate(const std::vector<uint8_t>& data, uint32_t from) {
  uint32_t a = from;
  while ((data[a] & 0x04) != 0) --a;
  return a;
}

struct Case {
  const char* name;  // shown name in the list
  const char* part;  // the model's part
  bool turned;
  int32_t model;
  const char* firmware;
  const char* list;
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name << " on " << c.model << " " << c.firmware; }

bool IsTiny26(const Case& c) { return std::string(c.part).starts_with("ATtiny26"); }

class TinyHvRoundTrip : public testing::TestWithParam<Case> {};

// Erase, blank check, write, verify, read back into a cleared buffer (the
// ATtiny26's read brings its EEPROM too); EEPROM pages written and read back
// on their own;
// a stuck bit found by the write's read-back and by verify at its address with
// the chip's byte; fuses written and read back; the lock written and opened
// again by erase.
TEST_P(TinyHvRoundTrip, ProgramsFlashEepromFusesAndLock) {
  const Case& c = GetParam();
  AvrSession session(c.model, c.firmware);
  auto chip = Insert(session, c.part, c.turned);
  ASSERT_TRUE(session.Select(c.name, ListedTail(c.name, c.list)));
  ASSERT_EQ(session.ui.messages, Texts{});
  ASSERT_EQ(uint32_t(ChipInfo[lastCodeAddress]) + 1, kFlash);
  ASSERT_EQ(uint32_t(ChipInfo[dataSize]), kEeprom);
  std::fill(chip->core.flash.begin(), chip->core.flash.end(), 0x00);
  const std::vector<uint8_t> data = TestPattern(kFlash, 5);
  const std::vector<uint8_t> bytes = TestPattern(kEeprom, 7);
  std::copy(data.begin(), data.end(), CodeBuffer);
  std::copy(bytes.begin(), bytes.end(), CodeBuffer + kFlash);

  ErrorFlag = 1;  // a failure of before is no failure of this operation
  EXPECT_EQ(session.Run(kOpErase), 0) << session.LastLog();
  EXPECT_EQ(session.Run(kOpBlankCheck), 0) << session.LastLog();
  EXPECT_EQ(session.Run(kOpWrite), 0) << session.LastLog();
  EXPECT_TRUE(std::equal(data.begin(), data.end(), chip->core.flash.begin()));
  EXPECT_EQ(session.Run(kOpVerify), 0) << session.LastLog();
  EXPECT_EQ(session.Run(kOpWriteData), 0) << session.LastLog();
  EXPECT_TRUE(std::equal(bytes.begin(), bytes.end(), chip->core.eeprom.begin()));
  std::memset(CodeBuffer, 0, kFlash + kEeprom);
  EXPECT_EQ(session.Run(kOpRead), 0) << session.LastLog();
  EXPECT_TRUE(std::equal(data.begin(), data.end(), CodeBuffer));
  if (IsTiny26(c)) {
    EXPECT_TRUE(std::equal(bytes.begin(), bytes.end(), CodeBuffer + kFlash));
    std::memset(CodeBuffer + kFlash, 0, kEeprom);
  } else {
    EXPECT_EQ(CodeBuffer[kFlash], 0);
  }
  EXPECT_EQ(session.Run(kOpReadData), 0) << session.LastLog();
  EXPECT_TRUE(std::equal(bytes.begin(), bytes.end(), CodeBuffer + kFlash));

  const uint32_t bad = StuckCandidate(data, kFlash - 37);
  chip->core.flashFaults.stuck.push_back({bad, 0x04, 0x04});
  EXPECT_EQ(session.Run(kOpErase), 0);
  EXPECT_EQ(session.Run(kOpWrite), 1);
  EXPECT_EQ(session.LastLog(), "Ошибка записи!");
  EXPECT_EQ(ErrorAddress, int32_t(bad));
  EXPECT_EQ(ErrorValue, data[bad] | 0x04);
  EXPECT_EQ(session.Run(kOpVerify), 1);
  EXPECT_EQ(ErrorAddress, int32_t(bad));
  EXPECT_EQ(ErrorValue, data[bad] | 0x04);
  EXPECT_TRUE(session.PowerIsOff());
  chip->core.flashFaults.stuck.clear();

  // Fuse low to the external clock's CKSEL, fuse high with EESAVE programmed.
  Options[0] = 0xE4;
  Options[1] = IsTiny26(c) ? 0xF3 : 0x9F;
  Options[2] = 0xFE;
  EXPECT_EQ(session.Run(kOpWriteConfig), 0) << session.LastLog();
  EXPECT_EQ(chip->core.fuses[0], 0xE4);
  EXPECT_EQ(chip->core.fuses[1] & 0x1F, IsTiny26(c) ? 0x13 : 0x1F);
  Options[0] = Options[1] = Options[2] = 0;
  EXPECT_EQ(session.Run(kOpReadConfig), 0) << session.LastLog();
  EXPECT_EQ(Options[0], 0xE4);
  EXPECT_EQ(Options[1], chip->core.fuses[1]);
  if (!IsTiny26(c)) {
    EXPECT_EQ(Options[2], 0xFE);
    EXPECT_EQ(chip->core.fuses[2] & 0x01, 0x00);
  }

  Options[3] = 0xFC;
  EXPECT_EQ(session.Run(kOpProtect), 0) << session.LastLog();
  EXPECT_EQ(chip->core.lock & 0x03, 0);
  EXPECT_EQ(session.Run(kOpErase), 0) << session.LastLog();
  EXPECT_EQ(chip->core.lock & 0x03, 0x03);
  EXPECT_EQ(session.sim.errors, Texts{});
}

INSTANTIATE_TEST_SUITE_P(
    Chips, TinyHvRoundTrip,
    testing::Values(Case{"ATtiny26-HV", "ATtiny26", false, 3100, "6.00", "device77c.lst"},
                    Case{"ATtiny26L-HV", "ATtiny26L", true, 2009, "6.00", "device2009.lst"},
                    Case{"ATtiny2313-HV", "ATtiny2313", false, 3100, "4.00", "device77c.lst"},
                    Case{"ATtiny2313V-HV", "ATtiny2313V", false, 3000, "5.00", "device3000.lst"}),
    [](const testing::TestParamInfo<Case>& info) {
      return std::string(info.param.part) + "_" + std::to_string(info.param.model);
    });

// --- ATtiny26 ------------------------------------------------------------------

class Tiny26 : public testing::Test {
 protected:
  void Place(const std::string& tail = ListedTail("ATtiny26-HV", "device77c.lst"), bool turned = false) {
    session = std::make_unique<AvrSession>(3100, "6.00");
    chip = Insert(*session, "ATtiny26", turned);
    ASSERT_TRUE(session->Select("ATtiny26-HV", tail));
  }
  std::unique_ptr<AvrSession> session;
  std::shared_ptr<AvrParallel> chip;
};

constexpr int32_t kCheckedOps[] = {kOpErase, kOpBlankCheck, kOpWrite,   kOpVerify,    kOpWriteConfig,
                                   kOpProtect, kOpRead,     kOpReadConfig, kOpWriteData};

// Another chip's identification bytes on the line: every operation that reads
// or programs says so, fails and leaves the chip as it was and nothing on.
// Without identification bytes the check is skipped.
TEST_F(Tiny26, AnotherChipsIdentificationStopsEveryOperation) {
  Place("ATTINY26HI 1 #1E 91 0A 00 cfg=0");
  const std::vector<uint8_t> flash = chip->core.flash;
  const auto fuses = chip->core.fuses;
  std::memset(CodeBuffer, 0x00, kFlash + kEeprom);
  for (int32_t op : kCheckedOps) {
    SCOPED_TRACE(op);
    EXPECT_EQ(session->Run(op), 1);
    EXPECT_EQ(session->LastLog(), kWrongId);
    EXPECT_TRUE(session->PowerIsOff());
  }
  EXPECT_EQ(chip->core.flash, flash);
  EXPECT_EQ(chip->core.fuses, fuses);
  EXPECT_EQ(chip->core.lock, 0xFF);
  EXPECT_EQ(CodeBuffer[0], 0x00);

  ASSERT_TRUE(session->Select("X", "ATTINY26HI 1 cfg=0"));
  EXPECT_EQ(session->Run(kOpBlankCheck), 0) << session->LastLog();
  EXPECT_EQ(session->Run(kOpReadId), 0);
  EXPECT_EQ(session->LastLog(), "ID: 1e,91,09");
}

// A chip turned round in the socket answers no identification.
TEST_F(Tiny26, AChipTurnedRoundIsNotProgrammed) {
  SimulatorFaultsExpected faults("the chip's supply and data pins land on other pins");
  Place(ListedTail("ATtiny26-HV", "device77c.lst"), true);
  for (int32_t op : {kOpErase, kOpWrite}) {
    SCOPED_TRACE(op);
    EXPECT_EQ(session->Run(op), 1);
    EXPECT_EQ(session->LastLog(), kWrongId);
    EXPECT_TRUE(session->PowerIsOff());
  }
  EXPECT_EQ(chip->core.lock, 0xFF);
}

// The default address 0000 copies nothing and logs the byte; an address in
// the flash takes byte 0.
TEST_F(Tiny26, CalibrationCopiesByteZeroIntoTheFlashOnly) {
  Place();
  std::memset(CodeBuffer, 0x00, kFlash + kEeprom);
  const uint8_t byte = chip->core.calibration[0];
  char line[128];
  std::snprintf(line, sizeof line, "Калибровочн.:  0x%02X", byte);
  EXPECT_EQ(Options[64], 0);
  EXPECT_EQ(session->Run(kOpReadCalibration), 0);
  EXPECT_EQ(session->ui.LogTexts(), Texts{line});
  EXPECT_TRUE(std::all_of(CodeBuffer, CodeBuffer + kFlash + kEeprom, [](uint8_t b) { return b == 0; }));
  Options[64] = 0x7FF;
  EXPECT_EQ(session->Run(kOpReadCalibration), 0);
  EXPECT_EQ(CodeBuffer[0x7FF], byte);
  std::snprintf(line, sizeof line, "Калибровочн.0x%02X сохранен в буфере с адр:07FF", byte);
  EXPECT_EQ(session->LastLog(), line);
  Options[64] = 0x800;  // the EEPROM's image
  EXPECT_EQ(session->Run(kOpReadCalibration), 0);
  EXPECT_EQ(CodeBuffer[0x800], 0x00);
}

// A cell that keeps a bit fails the EEPROM write's read-back at its offset in
// the data area, with the chip's byte.
TEST_F(Tiny26, TheEepromReadBackFindsACellThatKeepsABit) {
  Place();
  std::memset(CodeBuffer + kFlash, 0x00, kEeprom);
  chip->core.eepromFaults.stuck.push_back({77, 0x10, 0x10});
  EXPECT_EQ(session->Run(kOpWriteData), 1);
  EXPECT_EQ(session->LastLog(), "Ошибка сверки ЕЕ!");
  EXPECT_EQ(ErrorAddress, int32_t(kFlash + 77));
  EXPECT_EQ(ErrorValue, 0x10);
  EXPECT_TRUE(session->PowerIsOff());
}

// The lock writes 0x00 whatever the grid holds: the chip reads fully locked.
TEST_F(Tiny26, TheLockLocksFully) {
  Place();
  Options[3] = 0xFF;
  EXPECT_EQ(session->Run(kOpProtect), 0) << session->LastLog();
  EXPECT_EQ(chip->core.lock & chip->core.part().lockMask, 0);
}

// --- ATtiny2313 ----------------------------------------------------------------

class Tiny2313 : public testing::Test {
 protected:
  void Place() {
    session = std::make_unique<AvrSession>(3000, "6.00");
    chip = Insert(*session, "ATtiny2313");
    ASSERT_TRUE(session->Select("ATtiny2313-HV", ListedTail("ATtiny2313-HV")));
  }
  std::unique_ptr<AvrSession> session;
  std::shared_ptr<AvrParallel> chip;
};

// Read configuration fills Options [0..3], the lock byte too; a write
// configuration that follows writes back exactly the three fuse bytes read.
TEST_F(Tiny2313, ReadConfigurationThenWriteWritesTheSameFuses) {
  Place();
  chip->core.fuses = {0x62, 0x9F, 0xFE};
  chip->core.lock = 0xFE;
  EXPECT_EQ(session->Run(kOpReadConfig), 0) << session->LastLog();
  EXPECT_EQ(session->LastLog(), "Fuse low=62,Fuse Hi=9f,Fuse Ext=fe,Lock=fe");
  EXPECT_EQ((std::vector<int32_t>{Options[0], Options[1], Options[2], Options[3]}),
            (std::vector<int32_t>{0x62, 0x9F, 0xFE, 0xFE}));
  chip->core.lock = 0xFF;
  chip->core.fuses = {0xE4, 0xDF, 0xFF};
  EXPECT_EQ(session->Run(kOpWriteConfig), 0) << session->LastLog();
  EXPECT_EQ(chip->core.fuses, (std::array<uint8_t, 3>{0x62, 0x9F, 0xFE}));
  EXPECT_EQ(chip->core.lock, 0xFF);
}

// The word grid starts at 0FFFFF (nothing copied); 0x87E is the last address
// taken, 0x87F is not.
TEST_F(Tiny2313, CalibrationCopiesUpToTheLastCodeAndEepromAddressSum) {
  Place();
  std::memset(CodeBuffer, 0x00, kFlash + kEeprom);
  const uint8_t b4 = chip->core.calibration[0];
  const uint8_t b8 = chip->core.calibration[1];
  char line[128];
  std::snprintf(line, sizeof line, "Чтение калибровки: 4M=0x%02X, 8M=0x%02X", b4, b8);
  EXPECT_EQ(Options[64], 0xFFFFF);
  EXPECT_EQ(session->Run(kOpReadCalibration), 0);
  EXPECT_EQ(session->ui.LogTexts(), Texts{line});
  EXPECT_TRUE(std::all_of(CodeBuffer, CodeBuffer + kFlash + kEeprom, [](uint8_t b) { return b == 0; }));
  Options[64] = 0x87E;
  Options[65] = 0x87F;
  session->ui.log.clear();
  EXPECT_EQ(session->Run(kOpReadCalibration), 0);
  EXPECT_EQ(CodeBuffer[0x87E], b4);
  EXPECT_EQ(CodeBuffer[0x87F], 0x00);
  EXPECT_EQ(session->ui.LogTexts(), (Texts{line, "Копир. калибровки  4MГц в буфер  :0x0087E"}));
}

// A chip whose fuses select the shortest start-up has run its program before
// 12 V arrives and never enters programming mode: it answers no signature, the
// write stops there naming what it read, nothing is programmed, nothing is
// left on.
TEST_F(Tiny2313, AChipThatStartsTooSoonIsNotReportedWritten) {
  Place();
  chip->core.fuses[0] = 0x44;  // SUT 00: 14 clocks from power-up
  const std::vector<uint8_t> flash = chip->core.flash;
  const std::vector<uint8_t> data = TestPattern(kFlash, 9);
  std::copy(data.begin(), data.end(), CodeBuffer);
  SimulatorFaultsExpected faults("12 V after the chip's start-up delay");
  EXPECT_EQ(session->Run(kOpWrite), 1);
  EXPECT_EQ(session->LastLog(), "Не та микросхема: ожидается ID 1E 91 0A, прочитано FF FF FF");
  EXPECT_TRUE(session->PowerIsOff());
  EXPECT_EQ(chip->core.flash, flash);
  EXPECT_FALSE(session->sim.errors.empty());
}

// --- Both modules --------------------------------------------------------------

struct Module {
  const char* line;
  int32_t model;
  const char* firmware;
};
constexpr Module kModules[] = {
    {"ATTINY26HI 1 #1E 91 09 00 cfg=0", 3100, "6.00"},
    {"ATTINY2313 1 #1E 91 0A 00 cfg=0", 2009, "4.00"},
};

// A weak supply in every operation: found right after entry, VPP and VCC off,
// ErrorFlag 1.
TEST(TinyHv, AWeakSupplyEndsEveryOperationUnpowered) {
  for (const Module& m : kModules) {
    SCOPED_TRACE(m.line);
    AvrSession session(m.model, m.firmware);
    ASSERT_TRUE(session.Select("X", m.line));
    Options[64] = 0x10;
    session.sim.weakSupply = true;
    for (int32_t op : {kOpErase, kOpBlankCheck, kOpWrite, kOpVerify, kOpWriteConfig, kOpProtect, kOpRead, kOpReadId,
                       kOpReadConfig, kOpReadCalibration, kOpWriteData}) {
      SCOPED_TRACE(op);
      ErrorFlag = 0;
      EXPECT_EQ(session.Run(op), 1);
      EXPECT_TRUE(session.PowerIsOff());
    }
  }
}

// Lines the modules cannot serve are refused at selection; every later
// operation fails with the same message and sends nothing.
// ATTINY26HI needs firmware 6; a cfg= other than 0 names no grid set (with
// none, fuse high and lock would be written 0x00).
TEST(TinyHv, LinesTheModulesCannotServeAreRefused) {
  const struct {
    const char* line;
    int32_t model;
    const char* firmware;
    const char* message;
  } cases[] = {
      {"ATTINY26HI 1 #1E 91 09 00 cfg=0", 3100, "5.00", kTooOld},
      {"ATTINY26HI 1 #1E 91 09 00 cfg=0", 2009, "4.00", kTooOld},
      {"ATTINY26HI 1 cfg=1", 3100, "6.00", "Эта ИМС не поддерживается: cfg=1 (0..0)!"},
      {"ATTINY2313 1 cfg=2", 3100, "6.00", "Эта ИМС не поддерживается: cfg=2 (0..0)!"},
      {"ATTINY2313 2", 3100, "6.00", "Эта ИМС не поддерживается: вариант 2!"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.line) + " on " + c.firmware);
    AvrSession session(c.model, c.firmware);
    ASSERT_TRUE(session.Select("X", c.line));
    EXPECT_EQ(session.ui.messages, Texts{c.message});
    EXPECT_EQ(ChipInfo[lastCodeAddress], 0);
    for (int32_t op : {kOpErase, kOpWrite, kOpReadId, kOpWriteConfig}) {
      session.sim.ClearRecord();
      session.ui.log.clear();
      EXPECT_EQ(session.Run(op), 1);
      EXPECT_TRUE(session.sim.writes.empty());
      EXPECT_EQ(session.ui.LogTexts(), Texts{c.message});
    }
  }
}

// What the operator sees: the Go lists with the calibration first, the word
// grid, the clock box (ATtiny2313) and the one grid set.
TEST(TinyHv, DescribesTheChipOfTheLine) {
  {
    AvrSession session(2009, "6.00");
    ASSERT_TRUE(session.Select("X", "ATTINY26HI 1 cfg=0"));
    EXPECT_EQ(ChipInfo[lastCodeAddress], 0x7FF);
    EXPECT_EQ(ChipInfo[dataStart], 0x800);
    EXPECT_EQ(ChipInfo[dataSize], 0x80);
    EXPECT_EQ(ChipInfo[gndPin], 16);
    EXPECT_EQ(UnpackPinMask(ChipInfo), 0x3FFFFC00ull);
    const ParsedDirectives& d = session.described;
    std::vector<int32_t> go;
    for (const auto& item : d.go) go.push_back(item.op);
    EXPECT_EQ(go, (std::vector<int32_t>{30, 21, 22, 23, 24, 32, 25, 26}));
    EXPECT_EQ(d.disTool, "31,");
    ASSERT_EQ(d.words.size(), 1u);
    EXPECT_EQ(d.words[0].name, "Адрес калибр.:");
    EXPECT_EQ(d.words[0].value, "0000");
    ASSERT_EQ(d.rows.size(), 13u);
    EXPECT_EQ(d.rows[12].name, "RSTDIS");
    EXPECT_EQ(session.sim.ConfigurationName(), "atiny26dip20");
  }
  {
    AvrSession session(3100, "6.00");
    ASSERT_TRUE(session.Select("X", "ATTINY2313 1 cfg=0"));
    EXPECT_EQ(ChipInfo[gndPin], 20);
    const ParsedDirectives& d = session.described;
    std::vector<int32_t> go;
    for (const auto& item : d.go) go.push_back(item.op);
    EXPECT_EQ(go, (std::vector<int32_t>{30, 21, 22, 23, 24, 32, 25, 26}));
    ASSERT_EQ(d.boxes.size(), 1u);
    EXPECT_EQ(d.boxes[0].caption, "Тактовый сигнал");
    ASSERT_EQ(d.boxes[0].items.size(), 16u);
    EXPECT_EQ(d.boxes[0].items[4], "4.Вст.RC 8M");
    ASSERT_EQ(d.words.size(), 2u);
    EXPECT_EQ(d.words[1].name, "Копир. калибр. 8M в :");
    ASSERT_EQ(d.rows.size(), 19u);
    EXPECT_EQ(d.rows[18].name, "SELFPRGEN");
    EXPECT_EQ(session.sim.ConfigurationName(), "atiny2313dip20");
  }
}

}  // namespace
