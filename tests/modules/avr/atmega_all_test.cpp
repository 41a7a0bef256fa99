// AVR high-voltage parallel programming (ATMEGA_ALL, ATMEGA48) against the AVR
// model's parallel front end in the socket and in the LQFP32 and PLCC44
// adapters, chosen by their lines in the built device lists, on configuration
// files (firmware 4) and pin maps (firmware 6).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "ground/contract.h"
#include "ground/shell_state.h"
#include "link/commands.h"
#include "modules/avr/avr_hv_places.h"
#include "modules/avr/avr_session.h"
#include "sim/chips/avr_parallel.h"
#include "sim/config_avr_parallel.h"
#include "support/supply_invariant.h"

namespace {

using Texts = std::vector<std::string>;

using Place = HvPlace;

struct Case {
  const char* name;  // shown name in the list
  const char* part;  // the model's part
  Place place;
  int32_t model;
  const char* firmware;
  const char* list;
  const char* len;  // a smaller len= to keep the test short; nullptr: the line's
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name << " on " << c.model << " " << c.firmware; }

constexpr int32_t kSlow = 1;  // verify-mode box: every byte
constexpr int32_t kFast = 0;  // one block in 8 (verify) or 16 (blank check)

std::shared_ptr<AvrParallel> Insert(AvrSession& session, const char* part, Place place) {
  return InsertParallel(session, part, place);
}

std::string TailFor(const Case& c) { return TailWithLength(c.name, c.list, c.len); }

class AtmegaHvRoundTrip : public testing::TestWithParam<Case> {};

// Erase (with the line's fuses unprogrammed first), blank check, write, verify
// and read back into a cleared buffer, all compares in slow mode; a stuck bit
// found by verify at its address with the chip's byte; EEPROM pages written
// and read back; fuses written and read into Options; lock mode 3 after op 26,
// opened again by erase; the calibration byte of address 0 copied to the last
// word-grid row.
TEST_P(AtmegaHvRoundTrip, ProgramsFlashEepromFusesLockAndCalibration) {
  const Case& c = GetParam();
  AvrSession session(c.model, c.firmware);
  auto chip = Insert(session, c.part, c.place);
  const std::string tail = TailFor(c);
  ASSERT_FALSE(tail.empty());
  ASSERT_TRUE(session.Select(c.name, tail));
  ASSERT_EQ(session.ui.messages, Texts{});
  ASSERT_EQ(Options[129], kSlow);
  const uint32_t size = uint32_t(ChipInfo[lastCodeAddress]) + 1;
  const uint32_t eeprom = uint32_t(ChipInfo[dataSize]);
  const uint32_t page = uint32_t(DeviceParam("fps="));
  const int32_t fuses = DeviceParam("fus=");
  std::fill(chip->core.flash.begin(), chip->core.flash.end(), 0x00);
  chip->core.fuses[0] = 0xE4;
  const std::vector<uint8_t> data = TestPattern(size, size + 3);
  std::copy(data.begin(), data.end(), CodeBuffer);

  ErrorFlag = 1;  // a failure of before is no failure of this operation
  EXPECT_EQ(session.Run(kOpErase), 0) << session.LastLog();
  for (int32_t f = 0; f < fuses; ++f) EXPECT_EQ(chip->core.fuses[size_t(f)], 0xFF) << f;
  EXPECT_EQ(session.Run(kOpBlankCheck), 0) << session.LastLog();
  EXPECT_EQ(session.Run(kOpWrite), 0) << session.LastLog();
  EXPECT_TRUE(std::equal(data.begin(), data.end(), chip->core.flash.begin()));
  EXPECT_EQ(session.Run(kOpVerify), 0) << session.LastLog();
  std::memset(CodeBuffer, 0, size);
  CodeBuffer[size] = 0x77;  // the EEPROM's image follows the flash
  EXPECT_EQ(session.Run(kOpRead), 0) << session.LastLog();
  EXPECT_TRUE(std::equal(data.begin(), data.end(), CodeBuffer));
  EXPECT_EQ(CodeBuffer[size], 0x77);

  const uint32_t bad = StuckCandidate(data, size - 37, page);
  chip->core.flashFaults.stuck.push_back({bad, 0x04, 0x04});
  EXPECT_EQ(session.Run(kOpErase), 0);
  // The write's own read-back finds the bit at its address; verify again.
  EXPECT_EQ(session.Run(kOpWrite), 1);
  EXPECT_EQ(ErrorAddress, int32_t(bad));
  EXPECT_EQ(ErrorValue, data[bad] | 0x04);
  EXPECT_EQ(session.Run(kOpVerify), 1);
  EXPECT_EQ(ErrorAddress, int32_t(bad));
  EXPECT_EQ(ErrorValue, data[bad] | 0x04);
  EXPECT_TRUE(session.PowerIsOff());
  chip->core.flashFaults.stuck.clear();

  const std::vector<uint8_t> bytes = TestPattern(eeprom, 7);
  std::copy(bytes.begin(), bytes.end(), CodeBuffer + size);
  EXPECT_EQ(session.Run(kOpWriteData), 0) << session.LastLog();
  EXPECT_TRUE(std::equal(bytes.begin(), bytes.end(), chip->core.eeprom.begin()));
  std::memset(CodeBuffer + size, 0, eeprom);
  EXPECT_EQ(session.Run(kOpReadData), 0) << session.LastLog();
  EXPECT_TRUE(std::equal(bytes.begin(), bytes.end(), CodeBuffer + size));

  // EESAVE (fuse high, bit 3) programmed, the low fuse changed, read back.
  EXPECT_EQ(session.Run(kOpReadConfig), 0) << session.LastLog();
  Options[0] = 0xE2;
  Options[1] = 0xF7;
  EXPECT_EQ(session.Run(kOpWriteConfig), 0) << session.LastLog();
  EXPECT_EQ(chip->core.fuses[0], 0xE2);
  EXPECT_EQ(chip->core.fuses[1], 0xF7);
  Options[0] = Options[1] = 0;
  EXPECT_EQ(session.Run(kOpReadConfig), 0);
  EXPECT_EQ(Options[0], 0xE2);
  EXPECT_EQ(Options[1], 0xF7);

  Options[3] = 0xFC;
  EXPECT_EQ(session.Run(kOpProtect), 0) << session.LastLog();
  EXPECT_EQ(chip->core.lock & 0x03, 0);
  EXPECT_EQ(session.Run(kOpErase), 0) << session.LastLog();
  EXPECT_EQ(chip->core.lock & 0x03, 0x03);

  // The byte at calibration address 0 goes to the last row (1 MHz of four).
  const int32_t n = DeviceParam("cal=");
  Options[64 + n - 1] = 0x10;
  CodeBuffer[0x10] = uint8_t(~chip->core.calibration[0]);
  EXPECT_EQ(session.Run(kOpReadCalibration), 0);
  EXPECT_EQ(CodeBuffer[0x10], chip->core.calibration[0]);
  EXPECT_EQ(session.sim.errors, Texts{});
}

INSTANTIATE_TEST_SUITE_P(
    Packages, AtmegaHvRoundTrip,
    testing::Values(Case{"ATmega48-HV", "ATmega48", Place::kDip, 3100, "6.00", "device77c.lst", nullptr},
                    Case{"ATmega168-HV", "ATmega168", Place::kDip, 3000, "4.00", "device3000.lst", "4096"},
                    Case{"ATmega16-HV", "ATmega16", Place::kDip, 3100, "4.00", "device77c.lst", "2048"},
                    Case{"ATmega16-HV", "ATmega16", Place::kTurnedDip40, 2009, "6.00", "device2009.lst", "2048"},
                    Case{"ATmega8-HV*Q32", "ATmega8", Place::kLqfp32, 3100, "6.00", "device77c.lst", "2048"},
                    Case{"ATmega8515-HV*P44", "ATmega8515", Place::kPlcc44, 3100, "4.00", "device77c.lst",
                         "2048"}),
    [](const testing::TestParamInfo<Case>& info) {
      std::string name = std::string(info.param.part) + "_" + std::to_string(info.param.model);
      return name;
    });

class AtmegaHv : public testing::Test {
 protected:
  // An ATmega168 in its DIP28 line on model 3000.
  void Place168(int32_t model = 3000, const char* firmware = "6.00") {
    session = std::make_unique<AvrSession>(model, firmware);
    chip = Insert(*session, "ATmega168", Place::kDip);
    ASSERT_TRUE(session->Select("ATmega168-HV", ListedTail("ATmega168-HV")));
  }
  std::unique_ptr<AvrSession> session;
  std::shared_ptr<AvrParallel> chip;
};

// The sampled compares read one block in 8 (verify, 32 bytes of 256) or in 16
// (blank check, 64 of 1024) and say so: a difference in a block they skip
// passes, one in a block they read is found; slow mode finds both.
TEST_F(AtmegaHv, FastModeSamplesBlocksAndSaysSoSlowModeReadsEveryByte) {
  Place168();
  const struct {
    int32_t op;
    uint32_t skipped;  // an address of a block the sampled compare skips
    uint32_t sampled;  // and of one it reads
    const char* line;
  } cases[] = {
      {kOpVerify, 0x1040, 0x1105, "Сверка выборочная: 32 байта из каждых 256!"},
      {kOpBlankCheck, 0x0840, 0x0C3F, "Сверка выборочная: 64 байта из каждых 1024!"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.op);
    std::fill(chip->core.flash.begin(), chip->core.flash.end(), 0xFF);
    std::memset(CodeBuffer, 0xFF, 16384);
    chip->core.flash[c.skipped] = 0x5A;
    Options[129] = kFast;
    session->ui.log.clear();
    EXPECT_EQ(session->Run(c.op), 0);
    EXPECT_EQ(session->LastLog(), c.line);
    Options[129] = kSlow;
    EXPECT_EQ(session->Run(c.op), 1);
    EXPECT_EQ(ErrorAddress, int32_t(c.skipped));
    EXPECT_EQ(ErrorValue, 0x5A);
    chip->core.flash[c.sampled] = 0x3C;
    Options[129] = kFast;
    EXPECT_EQ(session->Run(c.op), 1);
    EXPECT_EQ(ErrorAddress, int32_t(c.sampled));
    EXPECT_EQ(ErrorValue, 0x3C);
    EXPECT_TRUE(session->PowerIsOff());
  }
}

// A flash size that is not a multiple of a reply: read copies only the chip's
// bytes, the EEPROM image after them stays. A one-byte EEPROM has no progress
// scale to divide by.
TEST_F(AtmegaHv, TheImageEdgesStayTheChips) {
  Place168();
  const std::vector<uint8_t> data = TestPattern(16384, 11);
  std::copy(data.begin(), data.end(), chip->core.flash.begin());
  ASSERT_TRUE(session->Select("X", "ATMEGA48 3 len=4000 fps=32 ee=1 eps=1 fus=3 cfg=1"));
  std::memset(CodeBuffer, 0x00, 4100);
  CodeBuffer[4000] = 0x77;
  EXPECT_EQ(session->Run(kOpRead), 0) << session->LastLog();
  EXPECT_TRUE(std::equal(data.begin(), data.begin() + 4000, CodeBuffer));
  EXPECT_EQ(CodeBuffer[4000], 0x77);
  EXPECT_EQ(CodeBuffer[4001], 0x00);
  EXPECT_EQ(session->Run(kOpWriteData), 0) << session->LastLog();
  EXPECT_EQ(chip->core.eeprom[0], 0x77);
  CodeBuffer[4000] = 0;
  EXPECT_EQ(session->Run(kOpReadData), 0) << session->LastLog();
  EXPECT_EQ(CodeBuffer[4000], 0x77);
}

// A chip the wiring does not reach (its pins where another package puts them)
// answers no signature: every operation stops with the message and ErrorFlag
// 1, programs nothing and leaves nothing on; read ID still logs what it read.
TEST(AtmegaHvPlacement, AChipPlacedWrongIsToldAndLeftUntouched) {
  AvrSession session(3100, "6.00");
  auto chip = std::make_shared<AvrParallel>(*FindAvrPart("ATmega48"));
  session.sim.InsertChipAt(chip, AvrParallelPlacement(*chip, *FindAvrParallelWiring("atmega8pin32"), 13, 14));
  ASSERT_TRUE(session.Select("ATmega48-HV", ListedTail("ATmega48-HV", "device77c.lst")));
  const std::vector<uint8_t> flash = chip->core.flash;
  const auto fuses = chip->core.fuses;
  std::memset(CodeBuffer, 0x00, 8192);
  Options[64] = 0x10;
  for (int32_t op : {kOpErase, kOpBlankCheck, kOpWrite, kOpVerify, kOpWriteConfig, kOpProtect, kOpRead, kOpReadId,
                     kOpReadConfig, kOpReadCalibration, kOpReadData, kOpWriteData}) {
    SCOPED_TRACE(op);
    session.ui.messages.clear();
    ErrorFlag = 0;
    EXPECT_EQ(session.Run(op), 1);
    EXPECT_EQ(session.ui.messages, Texts{"Ошибка типа, проверьте размещение!"});
    EXPECT_TRUE(session.PowerIsOff());
  }
  EXPECT_EQ(chip->core.flash, flash);
  EXPECT_EQ(chip->core.fuses, fuses);
  EXPECT_EQ(chip->core.lock, 0xFF);
  EXPECT_EQ(CodeBuffer[0x10], 0x00);
  EXPECT_TRUE(Logged(session, "ID: FF,FF,FF") || Logged(session, "ID: 00,00,00"))
      << testing::PrintToString(session.ui.LogTexts());
}

// The fuse line follows fus=; a line without it shows all three bytes. Read
// configuration fills the Options words of the fuses the line names and
// leaves the others as they were: a byte the chip has not got is no value.
TEST_F(AtmegaHv, ReadConfigurationLogsTheFusesTheLineNames) {
  Place168();
  chip->core.fuses = {0x62, 0xDF, 0xF9};
  constexpr int32_t kUntouched = 0x1234;
  const struct {
    const char* fus;
    const char* line;
    int fuses;
  } cases[] = {
      {" fus=1", "Fuse =62,Lock=FF", 1},
      {" fus=2", "Fuse low=62,Fuse Hi=DF,Lock=FF", 2},
      {" fus=3", "Fuse low=62,Fuse Hi=DF,Fuse Ext=F9,Lock=FF", 3},
      {"", "Fuse low=62,Fuse Hi=DF,Fuse Ext=F9,Lock=FF", 3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.fus);
    ASSERT_TRUE(session->Select("X", std::string("ATMEGA48 3 cal=1 cfg=1") + c.fus));
    std::fill(Options, Options + 3, kUntouched);
    session->ui.log.clear();
    EXPECT_EQ(session->Run(kOpReadConfig), 0) << session->LastLog();
    EXPECT_TRUE(Logged(*session, c.line)) << testing::PrintToString(session->ui.LogTexts());
    for (int k = 0; k < 3; ++k) EXPECT_EQ(Options[k], k < c.fuses ? chip->core.fuses[k] : kUntouched) << k;
  }
}

// Locked chips keep their fuses: the write's read-back says so at the fuse.
TEST_F(AtmegaHv, AFuseTheChipKeptFailsTheWrite) {
  Place168();
  chip->core.lock = 0xFE;  // lock mode 2: no more programming
  Options[0] = 0xE2;
  EXPECT_EQ(session->Run(kOpWriteConfig), 1);
  EXPECT_EQ(session->LastLog(), "Ошибка записи!");
  EXPECT_EQ(ErrorAddress, 0);
  EXPECT_EQ(ErrorValue, 0x62);
  EXPECT_TRUE(session->PowerIsOff());
}

// The default word grid (0FFFFF) copies nothing and logs only the bytes read;
// with four calibration bytes each goes to its row, byte 0 to the 1 MHz row.
TEST(AtmegaHvCalibration, CopiesInTheRowsOrderAndNotToTheDefaultAddress) {
  AvrSession session(3100, "6.00");
  auto chip = Insert(session, "ATmega16", Place::kDip);
  ASSERT_TRUE(session.Select("ATmega16-HV", ListedTail("ATmega16-HV", "device77c.lst")));
  std::memset(CodeBuffer, 0x00, 0x10000);
  session.ui.log.clear();
  EXPECT_EQ(session.Run(kOpReadCalibration), 0);
  EXPECT_EQ(session.ui.LogTexts(), Texts{"Чтение калибровки:A9,AE,B2,B6,"});
  EXPECT_TRUE(std::all_of(CodeBuffer, CodeBuffer + 0x10000, [](uint8_t b) { return b == 0; }));
  for (int32_t row = 0; row < 4; ++row) Options[64 + row] = 0x100 + row;
  session.ui.log.clear();
  EXPECT_EQ(session.Run(kOpReadCalibration), 0);
  EXPECT_EQ(CodeBuffer[0x100], 0xB6);
  EXPECT_EQ(CodeBuffer[0x103], 0xA9);
  EXPECT_TRUE(Logged(session, "Копир. калибровки  1МГц в буфер  :0x00103"))
      << testing::PrintToString(session.ui.LogTexts());
}

// A cell that keeps a bit fails the EEPROM write's read-back at its address in
// the buffer, with the chip's byte.
TEST_F(AtmegaHv, TheEepromReadBackFindsACellThatKeepsABit) {
  Place168();
  std::memset(CodeBuffer + 16384, 0x00, 512);
  chip->core.eepromFaults.stuck.push_back({300, 0x80, 0x80});
  EXPECT_EQ(session->Run(kOpWriteData), 1);
  EXPECT_EQ(session->LastLog(), "Ошибка сверки данных!");
  EXPECT_EQ(ErrorAddress, 16384 + 300);
  EXPECT_EQ(ErrorValue, 0x80);
  EXPECT_TRUE(session->PowerIsOff());
}

// A weak supply in every operation: found right after entry, VPP and VCC off,
// ErrorFlag 1, the chip untouched.
TEST_F(AtmegaHv, AWeakSupplyEndsEveryOperationUnpowered) {
  Place168();
  const std::vector<uint8_t> flash = chip->core.flash;
  Options[64] = 0x10;
  session->sim.weakSupply = true;
  for (int32_t op : {kOpErase, kOpBlankCheck, kOpWrite, kOpVerify, kOpWriteConfig, kOpProtect, kOpRead, kOpReadId,
                     kOpReadConfig, kOpReadCalibration, kOpReadData, kOpWriteData}) {
    SCOPED_TRACE(op);
    ErrorFlag = 0;
    EXPECT_EQ(session->Run(op), 1);
    EXPECT_TRUE(session->PowerIsOff());
  }
  EXPECT_EQ(chip->core.flash, flash);
  EXPECT_EQ(chip->core.lock, 0xFF);
}

// Packages whose wiring would put 12 V or data on a wrong pin are refused at
// selection: the DIP20 wirings always, the newer socket's below model 3100.
// Nothing is sent after the refusal and every operation fails with it.
TEST(AtmegaHvPackages, PackagesTheProgrammerCannotPlaceAreRefused) {
  const struct {
    int32_t model;
    const char* pkg;
    const char* message;
  } cases[] = {
      {2009, "21", "Программатор не поддерживает данный корпус"},
      {2009, "32", "Программатор не поддерживает данный корпус"},
      {3000, "45", "Программатор не поддерживает данный корпус"},
      {3100, "21", "Эта ИМС не поддерживается: pkg=21 (корпус)!"},
      {3100, "20", "Эта ИМС не поддерживается: pkg=20 (корпус)!"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.model) + " pkg=" + c.pkg);
    AvrSession session(c.model, "6.00");
    session.sim.ClearRecord();
    ASSERT_TRUE(session.Select("X", std::string("ATMEGA_ALL 2 cfg=7 pkg=") + c.pkg));
    EXPECT_EQ(session.ui.messages, Texts{c.message});
    EXPECT_EQ(ChipInfo[lastCodeAddress], 0);
    for (int32_t op : {kOpErase, kOpWrite, kOpReadId}) {
      session.sim.ClearRecord();
      session.ui.log.clear();
      EXPECT_EQ(session.Run(op), 1);
      EXPECT_TRUE(session.sim.writes.empty());
      EXPECT_EQ(session.ui.LogTexts(), Texts{c.message});
    }
  }
}

// The ATmega48 has no boot section: its extended fuse byte holds SELFPRGEN
// alone, in bit 0, where its siblings keep BOOTRST.
TEST(AtmegaHvDescribe, TheAtmega48sExtendedByteHoldsSelfprgen) {
  AvrSession session(3100, "6.00");
  ASSERT_TRUE(session.Select("ATmega48-HV", ListedTail("ATmega48-HV", "device77c.lst")));
  std::vector<std::string> extended;
  for (const ConfigRow& row : session.described.rows)
    if (row.word == 2) extended.push_back(row.name + " bit " + std::to_string(row.bit) + " = " + row.valueText);
  EXPECT_EQ(extended, Texts{"SELFPRGEN bit 0 = 1"});
}

// What the operator sees: the Go list, the verify-mode box at its full compare,
// the clock box, the calibration rows, set 13 with the twelve rows after it.
TEST(AtmegaHvDescribe, DescribesTheChipOfTheLine) {
  AvrSession session(3000, "6.00");
  ASSERT_TRUE(session.Select("X", "ATMEGA_ALL 2 len=8192 cal=4 osc=2 cfg=13 pkg=28"));
  EXPECT_EQ(ChipInfo[lastCodeAddress], 8191);
  EXPECT_EQ(ChipInfo[dataStart], 8192);
  EXPECT_EQ(ChipInfo[dataSize], 512);
  EXPECT_EQ(UnpackPinMask(ChipInfo), 0x3FFFFFFC0ull);
  const ParsedDirectives& d = session.described;
  std::vector<int32_t> go;
  for (const auto& item : d.go) go.push_back(item.op);
  EXPECT_EQ(go, (std::vector<int32_t>{21, 22, 23, 24, 32, 25, 26}));
  EXPECT_EQ(d.disTool, "");
  ASSERT_EQ(d.boxes.size(), 2u);
  EXPECT_EQ(d.boxes[0].caption, "Реж. Сверки");
  EXPECT_EQ(d.boxes[0].defaultItem, kSlow);
  EXPECT_EQ(d.boxes[0].items, (Texts{"Быстрый", "Медленный"}));
  EXPECT_EQ(d.boxes[1].caption, "Тактовый сигнал");
  EXPECT_EQ(d.boxes[1].items[9], "9.Внеш.малмщ.квц.");
  ASSERT_EQ(d.words.size(), 4u);
  EXPECT_EQ(d.words[3].name, "Копир. калибр. 1M в :");
  ASSERT_EQ(d.rows.size(), 38u);
  EXPECT_EQ(d.rows[25].name, "BLB12");
  EXPECT_EQ(d.rows[30].name, "SPIEN(ISP)");
  EXPECT_EQ(d.rows[30].label0, "En ISP");
}

}  // namespace
