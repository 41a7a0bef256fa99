// The simpler AVR serial programming modules (AT90ISP, ATMEGAISP, ATMEGA163ISP)
// and the ATtiny26 on the byte engine (ATTINY2), against the AVR model on the
// cable and in the socket, chosen by their lines in the built device lists.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "ground/contract.h"
#include "ground/shell_state.h"
#include "ground/texts.h"
#include "ground/ui_services.h"
#include "modules/avr/avr_session.h"
#include "shell/operations.h"
#include "support/supply_invariant.h"

namespace {

using Texts = std::vector<std::string>;

constexpr int kTiny26Row = 9;  // pin 1 of the ATtiny26 in socket row 9

struct Case {
  const char* name;  // shown name in the list
  const char* part;  // the model's part
  AvrPlace place;
  int32_t model;
  const char* firmware;
  int32_t lockWord;   // the Options word of the grid's lock rows
  int32_t lockValue;  // what programs LB1 and LB2 there
  int32_t fuseWord;   // a fuse bit to flip: Options word and bit; -1 none
  int32_t fuseBit;
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

std::shared_ptr<AvrSerial> InsertPart(AvrSession& session, const Case& c) {
  if (std::string(c.part) != "ATtiny26") {
    auto chip = session.Insert(c.part, c.place);
    if (c.place == AvrPlace::kCable) chip->externalClockHz = 8'000'000;  // the board's crystal
    return chip;
  }
  auto chip = std::make_shared<AvrSerial>(*FindAvrPart(c.part));
  session.sim.InsertChip(chip, kTiny26Row);
  return chip;
}

class AvrVariantRoundTrip : public testing::TestWithParam<Case> {};

// Erase, blank check, write, verify and read through the chip; the written chip
// fails blank check at its first written byte; a stuck bit is found by verify at
// its address with the chip's byte; the EEPROM written and read back; a fuse bit
// and the lock bits written; erase opens the chip again.
TEST_P(AvrVariantRoundTrip, ProgramsFlashEepromFusesAndLock) {
  const Case& c = GetParam();
  AvrSession session(c.model, c.firmware);
  auto chip = InsertPart(session, c);
  ASSERT_TRUE(session.Select(c.name, AvrSession::TailOf(c.name, c.place)));
  ASSERT_EQ(session.ui.messages, Texts{});
  const uint32_t size = uint32_t(ChipInfo[lastCodeAddress]) + 1;
  const uint32_t eeprom = uint32_t(ChipInfo[dataSize]);
  ASSERT_EQ(size, chip->core.flash.size());
  std::fill(chip->core.flash.begin(), chip->core.flash.end(), 0x00);
  const std::vector<uint8_t> data = TestPattern(size, size + 3);
  std::copy(data.begin(), data.end(), CodeBuffer);

  EXPECT_EQ(session.Run(kOpErase), 0) << session.LastLog();
  EXPECT_EQ(session.Run(kOpBlankCheck), 0) << session.LastLog();
  EXPECT_EQ(session.Run(kOpWrite), 0) << session.LastLog();
  EXPECT_TRUE(std::equal(data.begin(), data.end(), chip->core.flash.begin()));
  EXPECT_EQ(session.Run(kOpVerify), 0) << session.LastLog();
  std::memset(CodeBuffer, 0, size);
  EXPECT_EQ(session.Run(kOpRead), 0) << session.LastLog();
  EXPECT_TRUE(std::equal(data.begin(), data.end(), CodeBuffer));

  auto first = std::find_if(data.begin(), data.end(), [](uint8_t b) { return b != 0xFF; });
  EXPECT_EQ(session.Run(kOpBlankCheck), 1);
  EXPECT_EQ(ErrorAddress, first - data.begin());
  EXPECT_EQ(ErrorValue, *first);

  // A bit that stays 1 where the data wants 0, near the end of the chip.
  uint32_t bad = size - 37;
  while (data[bad] & 0x04) --bad;
  chip->core.flashFaults.stuck.push_back({bad, 0x04, 0x04});
  EXPECT_EQ(session.Run(kOpErase), 0);
  EXPECT_EQ(session.Run(kOpWrite), 1);  // the write reads its bytes back
  EXPECT_EQ(ErrorAddress, int32_t(bad));
  EXPECT_EQ(session.Run(kOpVerify), 1);
  EXPECT_EQ(ErrorAddress, int32_t(bad));
  EXPECT_EQ(ErrorValue, data[bad] | 0x04);
  chip->core.flashFaults.stuck.clear();

  ASSERT_NE(eeprom, 0u);
  const std::vector<uint8_t> bytes = TestPattern(eeprom, 7);
  std::copy(bytes.begin(), bytes.end(), CodeBuffer + size);
  EXPECT_EQ(session.Run(kOpWriteData), 0) << session.LastLog();
  EXPECT_TRUE(std::equal(bytes.begin(), bytes.end(), chip->core.eeprom.begin()));
  std::memset(CodeBuffer + size, 0, eeprom);
  EXPECT_EQ(session.Run(kOpReadData), 0) << session.LastLog();
  EXPECT_TRUE(std::equal(bytes.begin(), bytes.end(), CodeBuffer + size));

  if (c.fuseWord >= 0) {
    EXPECT_EQ(session.Run(kOpReadConfig), 0) << session.LastLog();
    const int fuse = c.fuseWord;  // Options word = fuse byte
    const uint8_t before = chip->core.fuses[size_t(fuse)];
    Options[fuse] = before ^ (1 << c.fuseBit);
    Options[1 - fuse] = chip->core.fuses[size_t(1 - fuse)];
    EXPECT_EQ(session.Run(kOpWriteConfig), 0) << session.LastLog();
    EXPECT_EQ(chip->core.fuses[size_t(fuse)], before ^ (1 << c.fuseBit));
  }

  Options[c.lockWord] = c.lockValue;
  EXPECT_EQ(session.Run(kOpProtect), 0) << session.LastLog();
  EXPECT_EQ(chip->core.lock & 0x03, 0);
  EXPECT_EQ(session.Run(kOpErase), 0) << session.LastLog();
  EXPECT_EQ(chip->core.lock & 0x03, 0x03);
  EXPECT_EQ(session.sim.errors, Texts{});
}

INSTANTIATE_TEST_SUITE_P(
    Parts, AvrVariantRoundTrip,
    testing::Values(Case{"AT90S8515", "AT90S8515", AvrPlace::kSocket, 3000, "4.00", 3, 0, -1, 0},
                    Case{"AT90S2313", "AT90S2313", AvrPlace::kCable, 3000, "6.00", 3, 0, -1, 0},
                    // 9 ms a byte, and its fuse bits (BODEN flipped).
                    Case{"AT90S4433", "AT90S4433", AvrPlace::kSocket, 3000, "4.00", 3, 0, 0, 3},
                    Case{"ATmega8(ISP2)", "ATmega8", AvrPlace::kSocket, 3000, "6.00", 4, 0xFC, 1, 3},
                    Case{"ATmega162", "ATmega162", AvrPlace::kSocket, 3000, "4.00", 4, 0xFC, 1, 3},
                    Case{"ATmega163", "ATmega163", AvrPlace::kSocket, 3000, "6.00", 4, 0xFC, 1, 0},
                    Case{"ATtiny26", "ATtiny26", AvrPlace::kSocket, 3000, "6.00", 3, 0xFC, 1, 2}),
    [](const testing::TestParamInfo<Case>& info) {
      std::string name = info.param.name;
      name.erase(std::remove_if(name.begin(), name.end(), [](char ch) { return !std::isalnum(uint8_t(ch)); }),
                 name.end());
      return name;
    });

// What the operator sees of each key: the Go list (calibration first on the
// fixed-row modules), the option box, the word grid and the grid set.
TEST(AvrIspVariants, DescribesEachKeysLists) {
  const struct {
    const char* name;
    std::vector<int32_t> go;
    size_t gridRows;
    size_t words;
    const char* firstWord;
  } cases[] = {
      {"AT90S8535", {21, 22, 23, 24, 32, 25, 26}, 4, 0, ""},
      {"ATmega8(ISP2)", {30, 21, 22, 23, 24, 32, 25, 26}, 22, 4, "Копир. калибр. 1M в :"},
      {"ATmega163", {30, 21, 22, 23, 24, 32, 25, 26}, 16, 1, "Копир. калибр. в :"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    AvrSession session(3000, "6.00");
    ASSERT_TRUE(session.Select(c.name, AvrSession::TailOf(c.name, AvrPlace::kCable)));
    ASSERT_EQ(session.ui.messages, Texts{});
    const ParsedDirectives& d = session.described;
    std::vector<int32_t> go;
    for (const auto& item : d.go) go.push_back(item.op);
    EXPECT_EQ(go, c.go);
    EXPECT_EQ(d.rows.size(), c.gridRows);
    ASSERT_EQ(d.words.size(), c.words);
    if (c.words != 0) {
      EXPECT_EQ(d.words[0].name, c.firstWord);
    }
  }
}

// Selection refuses what the module cannot serve before anything is sent.
TEST(AvrIspVariants, ALineWithoutAPageSizeIsRefusedAtSelection) {
  AvrSession session(3000, "6.00");
  ASSERT_TRUE(session.Select("X", "ATMEGAISP 1 len=8192 ee=512 cfg=0"));
  EXPECT_EQ(session.ui.messages, Texts{"Эта ИМС не поддерживается: нет fps=!"});
  session.ui.log.clear();
  session.sim.ClearRecord();
  EXPECT_EQ(session.Run(kOpWrite), 1);
  EXPECT_TRUE(session.sim.writes.empty());
}

// An AT90S4433 on the cable (its fuse and lock reads), clocked by the board.
std::shared_ptr<AvrSerial> SelectAt90s4433(AvrSession& session) {
  auto chip = session.Insert("AT90S4433", AvrPlace::kCable);
  chip->externalClockHz = 8'000'000;
  EXPECT_TRUE(session.Select("AT90S4433", AvrSession::TailOf("AT90S4433", AvrPlace::kCable)));
  return chip;
}

// Signature read straight after selection gives the chip's three bytes; after
// erase, fuse write and lock (which read no data) a weak supply is still
// reported by the next operation, not hidden behind the entry's echo.
TEST(AvrIspVariants, At90SignatureAfterSelectionAndSupplyChecksAfterEachWrite) {
  AvrSession session(3000, "6.00");
  auto chip = SelectAt90s4433(session);
  EXPECT_EQ(session.Run(kOpReadId), 0) << session.LastLog();
  EXPECT_EQ((std::vector<int>{LastReadId[0], LastReadId[1], LastReadId[2]}), (std::vector<int>{0x1E, 0x92, 0x03}));
  EXPECT_EQ(session.LastLog(), "MFA=1e,92,03,");

  Options[0] = 0xDA;  // the fuses as delivered
  Options[3] = 0xFF;  // no lock
  for (int32_t op : {kOpErase, kOpWriteConfig, kOpProtect}) {
    SCOPED_TRACE(op);
    session.sim.weakSupply = false;
    ErrorFlag = 0;
    EXPECT_EQ(session.Run(op), 0) << session.LastLog();
    session.sim.weakSupply = true;
    session.ui.log.clear();
    ErrorFlag = 0;
    EXPECT_EQ(session.Run(kOpBlankCheck), 1);
    EXPECT_EQ(session.ui.LogTexts(), Texts{"Питание слабое!"});
    EXPECT_TRUE(session.PowerIsOff());
  }
  EXPECT_EQ(chip->core.fuses[0], 0xDA);
}

// The fuse and lock bits of each AT90S grid set: written, read back where the
// chip can read them, and the lock of the parts that cannot read theirs is
// reported in its result line as written and unreadable, never as checked.
TEST(AvrIspVariants, At90FusesAndLockByGridSet) {
  const struct {
    const char* name;
    int32_t fuses;   // Options [0] to write; -1: the set has no fuse instruction
    uint8_t expect;  // the chip's fuse byte afterwards
    bool lockRead;
  } cases[] = {
      {"AT90S4433", 0xDB, 0xDB, true},  // CKSEL0 unprogrammed
      {"AT90S8535", 0xDE, 0xDE, true},  // FSTRT programmed
      {"AT90S8515", -1, 0, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    AvrSession session(3000, "6.00");
    auto chip = session.Insert(c.name, AvrPlace::kCable);
    chip->externalClockHz = 8'000'000;
    ASSERT_TRUE(session.Select(c.name, AvrSession::TailOf(c.name, AvrPlace::kCable)));
    const ParsedDirectives& d = session.described;
    std::vector<int32_t> go;
    for (const auto& item : d.go) go.push_back(item.op);
    EXPECT_EQ(std::count(go.begin(), go.end(), kOpWriteConfig), c.fuses >= 0 ? 1 : 0);
    if (c.fuses >= 0) {
      Options[0] = c.fuses;
      EXPECT_EQ(session.Run(kOpWriteConfig), 0) << session.LastLog();
      EXPECT_EQ(chip->core.fuses[0], c.expect);
      EXPECT_EQ(session.Run(kOpReadConfig), 0) << session.LastLog();
      char line[16];
      std::snprintf(line, sizeof line, "Fuse =%02X", c.expect);  // the lock bits read unprogrammed
      EXPECT_EQ(session.LastLog(), line);
    } else {
      session.sim.ClearRecord();
      EXPECT_EQ(session.Run(kOpWriteConfig), 1);
      EXPECT_EQ(session.Run(kOpReadConfig), 1);
      EXPECT_EQ(session.LastLog(), "Эта ИМС не поддерживается!");
      EXPECT_TRUE(session.sim.writes.empty());
    }
    session.ui.log.clear();
    Options[3] = 0xFB;  // LB2 programmed, LB1 not
    EXPECT_EQ(session.Run(kOpProtect), 0) << session.LastLog();
    EXPECT_EQ(chip->core.lock & 0x03, 0x01);
    ReportResult(ErrorFlag);
    EXPECT_EQ(session.LastLog(), c.lockRead ? "Сделано." : "Сделано. Защита не проверена: прочитать её нельзя");
    EXPECT_EQ(session.Run(kOpErase), 0) << session.LastLog();
  }
}

// Calibration bytes land on the rows of their frequencies: ATMEGAISP rows 1M
// to 8M, the AT90ISP rows 8M down to 1M (also copied by the signature read),
// the ATMEGA163ISP one row; the rows' default address copies nothing.
TEST(AvrIspVariants, CalibrationBytesLandOnTheirRows) {
  const struct {
    const char* name;
    const char* part;
    const char* tail;  // nullptr: the cable line of the name
    uint8_t lowFuse;   // 0xE4: 8 MHz, for the one fast speed of AT90ISP
    std::vector<int32_t> ops;
    std::vector<size_t> byteOfRow;
  } cases[] = {
      {"ATmega8", "ATmega8", "AT90ISP 1 #1E 93 07 00 len=8192 ee=512 cfg=0 cal=4 vcc=5000", 0xE4,
       {kOpReadCalibration, kOpReadId}, {3, 2, 1, 0}},
      {"ATmega8(ISP2)", "ATmega8", nullptr, 0xE1, {kOpReadCalibration}, {0, 1, 2, 3}},
      {"ATmega163", "ATmega163", nullptr, 0, {kOpReadCalibration}, {0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    AvrSession session(3000, "4.00");
    auto chip = session.Insert(c.part, AvrPlace::kCable);
    if (c.lowFuse != 0) chip->core.fuses[0] = c.lowFuse;
    ASSERT_TRUE(session.Select(c.name, c.tail != nullptr ? c.tail : AvrSession::TailOf(c.name, AvrPlace::kCable)));
    ASSERT_EQ(session.described.words.size(), c.byteOfRow.size());
    std::memset(CodeBuffer, 0x00, 0x400);
    EXPECT_EQ(session.Run(kOpReadCalibration), 0) << session.LastLog();
    EXPECT_TRUE(std::all_of(CodeBuffer, CodeBuffer + 0x400, [](uint8_t b) { return b == 0; }));
    for (int32_t op : c.ops) {
      SCOPED_TRACE(op);
      std::memset(CodeBuffer, 0x00, 0x400);
      for (size_t row = 0; row < c.byteOfRow.size(); ++row) Options[64 + row] = int32_t(0x100 + row);
      EXPECT_EQ(session.Run(op), 0) << session.LastLog();
      for (size_t row = 0; row < c.byteOfRow.size(); ++row)
        EXPECT_EQ(CodeBuffer[0x100 + row], chip->core.calibration[c.byteOfRow[row]]) << "row " << row;
      EXPECT_EQ(CodeBuffer[0x100 + c.byteOfRow.size()], 0);
    }
  }
}

// The fixed-row modules search the speed from step 0 at every operation: a
// slowly clocked chip is read whole at the step it answers, the same chip on
// a fast clock at step 0 again.
TEST(AvrIspVariants, TheSpeedSearchStartsAtStepZeroEachTime) {
  AvrSession session(3000, "4.00");
  auto chip = session.Insert("ATmega8", AvrPlace::kCable);
  const std::vector<uint8_t> data = TestPattern(1024, 9);
  std::copy(data.begin(), data.end(), chip->core.flash.begin());
  ASSERT_TRUE(session.Select("ATmega8(ISP2)", "ATMEGAISP 1 #1E 93 07 00 len=1024 fps=64 ee=512 cfg=0 vcc=5000"));
  const struct {
    uint8_t lowFuse;
    uint32_t boardHz;
    const char* step;
  } cases[] = {
      {0xE0, 125'000, "MPU run cycle: 9"},  // the board's slow clock
      {0xE4, 0, "MPU run cycle: 0"},        // the RC oscillator at 8 MHz
      {0xE0, 125'000, "MPU run cycle: 9"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.step);
    chip->core.fuses[0] = c.lowFuse;
    chip->externalClockHz = c.boardHz;
    session.ui.log.clear();
    EXPECT_EQ(session.Run(kOpReadConfig), 0) << session.LastLog();
    EXPECT_EQ(session.LastLog(), c.step);
    EXPECT_EQ(Options[0], c.lowFuse);
    std::memset(CodeBuffer, 0, data.size());
    EXPECT_EQ(session.Run(kOpRead), 0) << session.LastLog();
    EXPECT_TRUE(std::equal(data.begin(), data.end(), CodeBuffer));
  }
}

// A weak supply ends every operation of every key unpowered with ErrorFlag 1,
// the chip untouched; with no chip answering, the signature read fails the
// same way.
TEST(AvrIspVariants, AWeakSupplyOrASilentChipEndsUnpowered) {
  const struct {
    const char* name;
    const char* part;
    const char* firmware;
    AvrPlace place;
    const char* silent;  // the last log line of a signature read with no chip
  } cases[] = {
      {"AT90S4433", "AT90S4433", "6.00", AvrPlace::kCable, "Ошибка чтения!"},
      {"ATmega8(ISP2)", "ATmega8", "6.00", AvrPlace::kCable, "Ошибка чтения!"},
      {"ATmega162", "ATmega162", "4.00", AvrPlace::kSocket, "Ошибка чтения!"},
      {"ATtiny26", "ATtiny26", "6.00", AvrPlace::kSocket, "ИМС не готова !"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    AvrSession session(3000, c.firmware);
    auto chip = InsertPart(session, Case{c.name, c.part, c.place, 3000, c.firmware, 0, 0, -1, 0});
    chip->externalClockHz = c.place == AvrPlace::kCable ? 8'000'000 : 0;
    ASSERT_TRUE(session.Select(c.name, AvrSession::TailOf(c.name, c.place)));
    const std::vector<uint8_t> flash = chip->core.flash;
    const std::vector<uint8_t> fuses(chip->core.fuses.begin(), chip->core.fuses.end());
    for (int k = 0; k < 2; ++k) Options[k] = chip->core.fuses[size_t(k)];
    Options[3] = Options[4] = 0xFC;
    Options[64] = 0x10;
    session.sim.weakSupply = true;
    for (int32_t op : {kOpErase, kOpBlankCheck, kOpWrite, kOpVerify, kOpWriteConfig, kOpProtect, kOpRead,
                       kOpReadId, kOpReadConfig, kOpReadCalibration, kOpReadData, kOpWriteData}) {
      SCOPED_TRACE(op);
      ErrorFlag = 0;
      EXPECT_EQ(session.Run(op), 1);
      EXPECT_TRUE(session.PowerIsOff());
    }
    EXPECT_EQ(chip->core.flash, flash);
    EXPECT_EQ(std::vector<uint8_t>(chip->core.fuses.begin(), chip->core.fuses.end()), fuses);
    EXPECT_EQ(chip->core.lock & 0x03, 0x03);

    session.sim.weakSupply = false;
    session.sim.RemoveChip();
    ErrorFlag = 0;
    EXPECT_EQ(session.Run(kOpReadId), 1);
    EXPECT_EQ(session.LastLog(), c.silent);
    EXPECT_TRUE(session.PowerIsOff());
  }
}

// The ATtiny26 takes its lock bits in the second byte: the grid's LB1 alone
// (lock mode 2) programs LB1 alone.
TEST(AvrIspVariants, TheAttiny26ProgramsTheLockBitsTheGridNames) {
  AvrSession session(3000, "6.00");
  auto chip = InsertPart(session, Case{"ATtiny26", "ATtiny26", AvrPlace::kSocket, 3000, "6.00", 0, 0, -1, 0});
  ASSERT_TRUE(session.Select("ATtiny26", AvrSession::TailOf("ATtiny26", AvrPlace::kSocket)));
  Options[3] = 0xFE;
  EXPECT_EQ(session.Run(kOpProtect), 0) << session.LastLog();
  EXPECT_EQ(chip->core.lock & 0x03, 0x02);
  EXPECT_EQ(session.sim.errors, Texts{});
}

// The ATtiny26 in the socket: a fuse write that would disable RESET is refused
// before anything is sent; the lock bits take what the grid's two rows say and
// nothing else of their word; the calibration copy at the last flash address
// puts its four bytes from there on.
TEST(AvrIspVariants, Tiny26ResetFuseLockChoicesAndCalibrationAtTheEnd) {
  AvrSession session(3000, "6.00");
  auto chip = InsertPart(session, Case{"ATtiny26", "ATtiny26", AvrPlace::kSocket, 3000, "6.00", 0, 0, -1, 0});
  ASSERT_TRUE(session.Select("ATtiny26", AvrSession::TailOf("ATtiny26", AvrPlace::kSocket)));
  const std::vector<uint8_t> fuses(chip->core.fuses.begin(), chip->core.fuses.end());
  Options[0] = fuses[0];
  Options[1] = fuses[1] & ~0x10;  // RSTDISBL programmed
  session.sim.ClearRecord();
  EXPECT_EQ(session.Run(kOpWriteConfig), 1);
  EXPECT_EQ(session.ui.messages, Texts{"Нельзя запретить внешн. reset"});
  EXPECT_TRUE(session.sim.writes.empty());
  EXPECT_EQ(std::vector<uint8_t>(chip->core.fuses.begin(), chip->core.fuses.end()), fuses);

  const struct {
    int32_t word;  // Options [3]
    uint8_t lock;  // the chip's LB2 LB1 afterwards
  } locks[] = {{0xFF, 0x03}, {0x03, 0x03}, {0xFE, 0x02}, {0x02, 0x02}, {0xFC, 0x00}, {0x00, 0x00}};
  for (const auto& l : locks) {
    SCOPED_TRACE(l.word);
    EXPECT_EQ(session.Run(kOpErase), 0) << session.LastLog();
    Options[3] = l.word;
    EXPECT_EQ(session.Run(kOpProtect), 0) << session.LastLog();
    EXPECT_EQ(chip->core.lock & 0x03, l.lock);
  }

  const uint32_t last = uint32_t(ChipInfo[lastCodeAddress]);
  ASSERT_EQ(last, 0x7FFu);
  std::memset(CodeBuffer + last - 1, 0, 6);
  Options[64] = int32_t(last);
  EXPECT_EQ(session.Run(kOpReadCalibration), 0) << session.LastLog();
  EXPECT_EQ(CodeBuffer[last - 1], 0);
  for (uint32_t k = 0; k < 4; ++k) EXPECT_EQ(CodeBuffer[last + k], chip->core.calibration[k]) << k;
  EXPECT_EQ(CodeBuffer[last + 4], 0);
}

}  // namespace
