// AVR serial programming (ATMEGA_ALL_ISP, ATMEGA48ISP) against the AVR model on
// the in-circuit cable and in the socket, chosen by their lines in the built
// device lists, over programmers that clock bits through ports and through
// commands, with configuration files and with pin maps.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "ground/contract.h"
#include "ground/shell_state.h"
#include "ground/texts.h"
#include "link/commands.h"
#include "modules/avr/avr_session.h"
#include "support/supply_invariant.h"

namespace {

using Texts = std::vector<std::string>;

struct Case {
  const char* name;  // shown name in the list, and the model's part
  AvrPlace place;
  int32_t model;
  const char* firmware;
  const char* len;  // a smaller len= to keep the test short; nullptr: the line's
  int32_t eesaveWord;  // the Options word and bit of EESAVE in the chip's grid set
  int32_t eesaveBit;
  int32_t step;  // the speed step the chip first answers at
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

std::string TailFor(const Case& c) {
  std::string tail = AvrSession::TailOf(c.name, c.place);
  if (c.len != nullptr) {
    const size_t at = tail.find("len=") + 4;
    tail.replace(at, tail.find(' ', at) - at, c.len);
  }
  return tail;
}

bool Logged(const AvrSession& session, const std::string& text) {
  const Texts log = session.ui.LogTexts();
  return std::find(log.begin(), log.end(), text) != log.end();
}

std::string CopyLine(const char* frequency, uint32_t address) {
  char text[96];
  std::snprintf(text, sizeof text, "Копир. калибровки  %s в  буфер :0x%05X", frequency, address);
  return text;
}

class AvrRoundTrip : public testing::TestWithParam<Case> {};

// Erase, blank check, write, verify and read through the chip; the written chip
// fails blank check at its first written byte; a stuck bit is found by verify at
// its address with the chip's byte; the EEPROM written with its read-back and
// read; fuses and lock written and read back; a calibration byte copied to its
// word-grid address.
TEST_P(AvrRoundTrip, ProgramsFlashEepromFusesLockAndCalibration) {
  const Case& c = GetParam();
  AvrSession session(c.model, c.firmware);
  auto chip = session.Insert(c.name, c.place);
  ASSERT_TRUE(session.Select(c.name, TailFor(c)));
  ASSERT_EQ(session.ui.messages, Texts{});
  const uint32_t size = uint32_t(ChipInfo[lastCodeAddress]) + 1;
  const uint32_t eeprom = uint32_t(ChipInfo[dataSize]);
  ASSERT_LE(size, chip->core.flash.size());
  std::fill(chip->core.flash.begin(), chip->core.flash.end(), 0x00);
  const std::vector<uint8_t> data = TestPattern(size, size);
  std::copy(data.begin(), data.end(), CodeBuffer);

  ErrorFlag = 1;  // a failure of before is no failure of this operation
  EXPECT_EQ(session.Run(kOpErase), 0) << session.LastLog();
  EXPECT_EQ(session.Run(kOpBlankCheck), 0) << session.LastLog();
  EXPECT_EQ(session.Run(kOpWrite), 0) << session.LastLog();
  EXPECT_TRUE(std::equal(data.begin(), data.end(), chip->core.flash.begin()));
  EXPECT_EQ(session.Run(kOpVerify), 0) << session.LastLog();
  std::memset(CodeBuffer, 0, size);
  CodeBuffer[size] = 0x77;  // the data area after the flash is the EEPROM's
  EXPECT_EQ(session.Run(kOpRead), 0) << session.LastLog();
  EXPECT_TRUE(std::equal(data.begin(), data.end(), CodeBuffer));
  EXPECT_EQ(CodeBuffer[size], 0x77);

  auto first = std::find_if(data.begin(), data.end(), [](uint8_t b) { return b != 0xFF; });
  EXPECT_EQ(session.Run(kOpBlankCheck), 1);
  EXPECT_EQ(ErrorAddress, first - data.begin());
  EXPECT_EQ(ErrorValue, *first);

  // A bit that stays 1 where the data wants 0, near the end of the chip.
  uint32_t bad = size - 37;
  while (data[bad] & 0x04) --bad;
  chip->core.flashFaults.stuck.push_back({bad, 0x04, 0x04});
  EXPECT_EQ(session.Run(kOpErase), 0);
  // The write's own read-back finds the bit at its address; verify again.
  EXPECT_EQ(session.Run(kOpWrite), 1);
  EXPECT_EQ(ErrorAddress, int32_t(bad));
  EXPECT_EQ(ErrorValue, data[bad] | 0x04);
  EXPECT_EQ(session.Run(kOpVerify), 1);
  EXPECT_EQ(ErrorAddress, int32_t(bad));
  EXPECT_EQ(ErrorValue, data[bad] | 0x04);
  chip->core.flashFaults.stuck.clear();

  if (eeprom != 0) {
    const std::vector<uint8_t> bytes = TestPattern(eeprom, 7);
    std::copy(bytes.begin(), bytes.end(), CodeBuffer + size);
    EXPECT_EQ(session.Run(kOpWriteData), 0) << session.LastLog();
    EXPECT_TRUE(std::equal(bytes.begin(), bytes.end(), chip->core.eeprom.begin()));
    std::memset(CodeBuffer + size, 0, eeprom);
    EXPECT_EQ(session.Run(kOpReadData), 0) << session.LastLog();
    EXPECT_TRUE(std::equal(bytes.begin(), bytes.end(), CodeBuffer + size));
  }

  // Fuses: read into the grid's words, EESAVE changed, written, read back.
  EXPECT_EQ(session.Run(kOpReadConfig), 0) << session.LastLog();
  EXPECT_TRUE(Logged(session, "MPU run cycle: " + std::to_string(c.step)));
  const int32_t eesave = 1 << c.eesaveBit;
  const uint8_t before = chip->core.fuses[size_t(c.eesaveWord)];
  Options[c.eesaveWord] ^= eesave;
  EXPECT_EQ(session.Run(kOpWriteConfig), 0) << session.LastLog();
  EXPECT_EQ(chip->core.fuses[size_t(c.eesaveWord)], before ^ eesave);
  Options[c.eesaveWord] = 0;
  EXPECT_EQ(session.Run(kOpReadConfig), 0);
  EXPECT_EQ(Options[c.eesaveWord], before ^ eesave);

  // Lock mode 3; erase opens the chip again.
  Options[3] = 0xFC;
  EXPECT_EQ(session.Run(kOpProtect), 0) << session.LastLog();
  EXPECT_EQ(chip->core.lock & 0x03, 0);
  EXPECT_EQ(session.Run(kOpErase), 0) << session.LastLog();
  EXPECT_EQ(chip->core.lock & 0x03, 0x03);

  // The first word-grid row takes the last calibration byte (8 MHz and down);
  // the ATtiny13's rows name its own two frequencies, byte 0 first.
  const int32_t n = DeviceParam("cal=");
  ASSERT_LE(size_t(n), chip->core.calibration.size());
  const bool tiny13 = std::string(c.name) == "ATtiny13";
  const uint8_t firstRow = chip->core.calibration[size_t(tiny13 ? 0 : n - 1)];
  Options[64] = 0x10;
  CodeBuffer[0x10] = uint8_t(~firstRow);
  session.ui.log.clear();
  EXPECT_EQ(session.Run(kOpReadCalibration), 0);
  EXPECT_EQ(CodeBuffer[0x10], firstRow);
  EXPECT_TRUE(Logged(session, CopyLine(tiny13 ? "9.6MГц" : "8MГц", 0x10)))
      << testing::PrintToString(session.ui.LogTexts());
  EXPECT_EQ(session.sim.errors, Texts{});
}

INSTANTIATE_TEST_SUITE_P(
    Parts, AvrRoundTrip,
    // Model 2049 clocks every bit through ports, too fast for a 1 MHz chip below step 2.
    testing::Values(Case{"ATmega8", AvrPlace::kCable, 3000, "4.00", "2048", 1, 3, 0},
                    Case{"ATmega16", AvrPlace::kSocket, 2049, "4.00", "1024", 1, 3, 2},
                    Case{"ATtiny13", AvrPlace::kSocket, 3000, "6.00", nullptr, 0, 6, 0},
                    Case{"ATmega168", AvrPlace::kSocket, 3000, "6.00", "4096", 1, 3, 0}),
    [](const testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

// The ATtiny13 and ATtiny25/45/85 have two calibration bytes, not two of the
// ATmega's 8, 4, 2, 1 MHz: each word-grid row is named after its own byte's
// frequency and copies that byte, byte 0 in the first row, as the first row
// of a line that listed one byte (a project saved before keeps that line)
// copied it.
TEST(AtmegaAllIsp, EachCalibrationRowCopiesTheByteOfItsOwnFrequency) {
  const struct {
    const char* part;
    AvrPlace place;
    const char* rows[2];
    const char* names[2];
  } cases[] = {
      {"ATtiny13", AvrPlace::kSocket, {"Копир. калибр. 9.6M в :", "Копир. калибр. 4.8M в :"}, {"9.6MГц", "4.8MГц"}},
      {"ATtiny25", AvrPlace::kSocket, {"Копир. калибр. 8M в :", "Копир. калибр. 6.4M в :"}, {"8MГц", "6.4MГц"}},
      {"ATtiny85", AvrPlace::kCable, {"Копир. калибр. 8M в :", "Копир. калибр. 6.4M в :"}, {"8MГц", "6.4MГц"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.part);
    AvrSession session(3000, "6.00");
    auto chip = session.Insert(c.part, c.place);
    const std::string tail = AvrSession::TailOf(c.part, c.place);
    ASSERT_NE(tail.find(" cal=2 "), std::string::npos);
    ASSERT_TRUE(session.Select(c.part, tail));
    ASSERT_EQ(session.described.words.size(), 2u);
    EXPECT_EQ(session.described.words[0].name, c.rows[0]);
    EXPECT_EQ(session.described.words[1].name, c.rows[1]);
    const std::vector<uint8_t> bytes = chip->core.calibration;
    ASSERT_EQ(bytes.size(), 2u);
    ASSERT_NE(bytes[0], bytes[1]);
    Options[64] = 0x10;
    Options[65] = 0x11;
    CodeBuffer[0x10] = CodeBuffer[0x11] = 0x00;
    session.ui.log.clear();
    EXPECT_EQ(session.Run(kOpReadCalibration), 0) << session.LastLog();
    EXPECT_EQ(CodeBuffer[0x10], bytes[0]);
    EXPECT_EQ(CodeBuffer[0x11], bytes[1]);
    EXPECT_TRUE(Logged(session, CopyLine(c.names[0], 0x10))) << testing::PrintToString(session.ui.LogTexts());
    EXPECT_TRUE(Logged(session, CopyLine(c.names[1], 0x11)));

    // The line as it listed one byte: its one row copies byte 0 as well.
    std::string old = tail;
    old.replace(old.find(" cal=2 "), 7, " cal=1 ");
    ASSERT_TRUE(session.Select(c.part, old));
    Options[64] = 0x10;
    CodeBuffer[0x10] = 0x00;
    EXPECT_EQ(session.Run(kOpReadCalibration), 0) << session.LastLog();
    EXPECT_EQ(CodeBuffer[0x10], bytes[0]);
  }
}

// A chip in lock mode 2 (LB1) or 3 (LB1 and LB2) takes no flash write: the
// write says it is locked, at address 0 with the lock byte read, and leaves
// the flash as it was, rather than writing and finding nothing taken.
TEST(AtmegaAllIsp, AChipInLockMode2Or3IsNotWritten) {
  for (const uint8_t lock : {uint8_t{0xFE}, uint8_t{0xFC}}) {
    SCOPED_TRACE(int(lock));
    AvrSession session(3000, "6.00");
    auto chip = session.Insert("ATmega168", AvrPlace::kSocket);
    ASSERT_TRUE(session.Select("ATmega168", TailFor({"ATmega168", AvrPlace::kSocket, 3000, "6.00", "4096", 1, 3, 0})));
    chip->core.lock = lock;
    const std::vector<uint8_t> flash = chip->core.flash;
    const std::vector<uint8_t> data = TestPattern(4096, 21);
    std::copy(data.begin(), data.end(), CodeBuffer);
    session.ui.log.clear();
    EXPECT_EQ(session.Run(kOpWrite), 1);
    EXPECT_EQ(session.LastLog(), "ИМС защищена!");  // after the calibration bytes read first
    EXPECT_EQ(ErrorAddress, 0);
    EXPECT_EQ(ErrorValue & 0x03, lock & 0x03);
    EXPECT_EQ(chip->core.flash, flash);
    EXPECT_TRUE(session.PowerIsOff());
  }
}

// An ATtiny13 clocked at 4.8 MHz / 8 (low fuse 0x69) misreads every step below
// 3: the whole operation runs at step 3, and the fuse read says so.
TEST(AtmegaAllIsp, ASlowlyClockedChipIsReadWholeAtTheStepItAnswers) {
  AvrSession session(3000, "6.00");
  auto chip = session.Insert("ATtiny13", AvrPlace::kSocket);
  chip->core.fuses[0] = 0x69;
  const std::vector<uint8_t> data = TestPattern(chip->core.flash.size(), 5);
  std::copy(data.begin(), data.end(), chip->core.flash.begin());
  ASSERT_TRUE(session.Select("ATtiny13", AvrSession::TailOf("ATtiny13", AvrPlace::kSocket)));

  EXPECT_EQ(session.Run(kOpReadConfig), 0) << session.LastLog();
  EXPECT_TRUE(Logged(session, "MPU run cycle: 3")) << testing::PrintToString(session.ui.LogTexts());
  EXPECT_EQ(Options[0], 0x69);
  EXPECT_EQ(session.Run(kOpRead), 0) << session.LastLog();
  EXPECT_TRUE(std::equal(data.begin(), data.end(), CodeBuffer));
  EXPECT_EQ(session.Run(kOpVerify), 0) << session.LastLog();
}

// A chip that never answers (SPIEN unprogrammed): after every step the hint,
// in the operator's language, ErrorFlag 1, the supply off; the signature read
// says it read nothing.
TEST(AtmegaAllIsp, AChipThatNeverAnswersGetsTheHintAndIsLeftUnpowered) {
  const struct {
    int language;
    Texts hint;
  } cases[] = {
      {0, {"Неконтакт пинов!(Нужно записывать фузе с   CKSEL=Внутренн.RC генератор, и   SPIEN=0)"}},
      {1,
       {"Ошибка! Возм. причины:",
        "1 Неконтакт пина; 2 Ошиб. настройки CKSEL; 3 ISP-режим запр.(SPIEN=0 см.справ.докум.)"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.language);
    AvrSession session(3000, "4.00");
    auto chip = session.Insert("ATmega8", AvrPlace::kCable);
    chip->core.fuses[1] |= 0x20;  // SPIEN unprogrammed
    ASSERT_TRUE(session.Select("ATmega8", AvrSession::TailOf("ATmega8", AvrPlace::kCable)));
    LanguageFlag = c.language;
    session.ui.log.clear();
    EXPECT_EQ(session.Run(kOpReadId), 1);
    Texts expected = c.hint;
    expected.push_back(c.language == 1 ? "读错误!" : "Ошибка чтения!");
    EXPECT_EQ(session.ui.LogTexts(), expected);
    EXPECT_TRUE(session.PowerIsOff());
    session.ui.log.clear();
    EXPECT_EQ(session.Run(kOpWrite), 1);  // the calibration copy does not get in either
    EXPECT_EQ(session.ui.LogTexts(), c.hint);
    LanguageFlag = 0;
  }
}

// Set 16 keeps a chip in the socket on a clock it has there: CKSEL 1 to 4.
TEST(AtmegaAllIsp, SetSixteenRefusesAClockTheSocketCannotFeedBeforeTouchingTheChip) {
  AvrSession session(3000, "6.00");
  auto chip = session.Insert("ATtiny25", AvrPlace::kSocket);
  ASSERT_TRUE(session.Select("ATtiny25", AvrSession::TailOf("ATtiny25", AvrPlace::kSocket)));
  const int32_t grid = Options[0];
  for (int32_t cksel : {0, 5, 15}) {
    SCOPED_TRACE(cksel);
    Options[0] = (grid & ~0x0F) | cksel;
    session.sim.ClearRecord();
    session.ui.log.clear();
    ErrorAddress = 7;
    EXPECT_EQ(session.Run(kOpWriteConfig), 1);
    EXPECT_EQ(session.ui.LogTexts(), Texts{"Фузе SCKSEL ошибка!"});
    EXPECT_EQ(ErrorAddress, 0);
    EXPECT_TRUE(session.sim.writes.empty());
  }
  Options[0] = (grid & ~0x0F) | 4;  // the 128 kHz oscillator
  EXPECT_EQ(session.Run(kOpWriteConfig), 0) << session.LastLog();
  EXPECT_EQ(chip->core.fuses[0] & 0x0F, 4);
}

// What the operator sees of a chip: the Go list, the clock box, the calibration
// word grid, the grid set's rows, and the image: flash, then the EEPROM.
TEST(AtmegaAllIsp, DescribesTheChipOfTheLine) {
  AvrSession session(3000, "6.00");
  ASSERT_TRUE(session.Select("ATmega8", AvrSession::TailOf("ATmega8", AvrPlace::kCable)));
  EXPECT_EQ(ChipInfo[lastCodeAddress], 8191);
  EXPECT_EQ(ChipInfo[dataStart], 8192);
  EXPECT_EQ(ChipInfo[dataSize], 512);
  EXPECT_EQ(ChipInfo[bufferKind], 8);
  EXPECT_EQ(UnpackPinMask(ChipInfo), 0u);
  const ParsedDirectives& d = session.described;
  std::vector<int32_t> go;
  for (const auto& item : d.go) go.push_back(item.op);
  EXPECT_EQ(go, (std::vector<int32_t>{21, 22, 23, 24, 32, 25, 26}));
  EXPECT_TRUE(d.hasDisTool);
  EXPECT_EQ(d.disTool, "");
  ASSERT_EQ(d.boxes.size(), 1u);
  EXPECT_EQ(d.boxes[0].caption, "Тактовый сигнал");
  EXPECT_EQ(d.boxes[0].defaultItem, 1);
  ASSERT_EQ(d.boxes[0].items.size(), 16u);
  EXPECT_EQ(d.boxes[0].items[1], "1.Внутр.RC");
  EXPECT_EQ(d.wordCaption, "Адрес калибровки, 00h или FFFFFh = не исп.");
  ASSERT_EQ(d.words.size(), 4u);
  EXPECT_EQ(d.words[0].name, "Копир. калибр. 8M в :");
  EXPECT_EQ(d.words[3].name, "Копир. калибр. 1M в :");
  EXPECT_EQ(d.words[3].value, "0FFFFF");
  ASSERT_EQ(d.rows.size(), 22u);  // set 07: fuse low, fuse high, six lock bits
  EXPECT_EQ(d.rows[0].name, "CKSEL0");
  EXPECT_EQ(d.rows[0].comboMask, 1);
  EXPECT_EQ(d.rows[13].name, "!SPIEN(ISP)");
  EXPECT_EQ(d.rows[13].label0, "En ISP");
  EXPECT_EQ(d.rows[21].name, "BLB12");
  // The grid's defaults: the data sheet's fuse bytes of a fresh ATmega8.
  EXPECT_EQ(Options[0] & 0xFF, 0xE1);
  EXPECT_EQ(Options[1] & 0xFF, 0xD9);
}

// A chip without EEPROM has no data area; its EEPROM operations, and a lock
// write without lock rows, or a calibration read without calibration bytes,
// are refused, not passed doing nothing, and left out of the Go list.
TEST(AtmegaAllIsp, WhatTheChipHasNotIsRefusedAndLeftOutOfTheGoList) {
  AvrSession session(3000, "6.00");
  session.Insert("ATmega8", AvrPlace::kCable);
  ASSERT_TRUE(session.Select("X", "ATMEGA_ALL_ISP 1 len=1024 fps=64 cfg=11"));
  EXPECT_EQ(ChipInfo[dataSize], 0);
  EXPECT_EQ(ChipInfo[dataStart], 0);
  std::vector<int32_t> go;
  for (const auto& item : session.described.go) go.push_back(item.op);
  EXPECT_EQ(go, (std::vector<int32_t>{21, 22, 23, 24, 25}));
  EXPECT_TRUE(session.described.Disables(kOpProtect));
  EXPECT_TRUE(session.described.boxes.empty());
  EXPECT_FALSE(session.described.hasWordGrid);
  for (int32_t op : {kOpReadData, kOpWriteData, kOpProtect, kOpReadCalibration}) {
    SCOPED_TRACE(op);
    session.sim.ClearRecord();
    session.ui.log.clear();
    EXPECT_EQ(session.Run(op), 1);
    EXPECT_EQ(session.ui.LogTexts(), Texts{"Эта ИМС не поддерживается!"});
    EXPECT_TRUE(session.sim.writes.empty());
  }
}

// A one-byte EEPROM: its progress scale has nothing to divide by.
TEST(AtmegaAllIsp, AOneByteEepromIsWrittenAndRead) {
  AvrSession session(3000, "6.00");
  auto chip = session.Insert("ATtiny13", AvrPlace::kSocket);
  ASSERT_TRUE(session.Select("X", "ATMEGA_ALL_ISP 2 len=1024 fps=32 ee=1 cfg=13 pkg=8"));
  CodeBuffer[1024] = 0x3C;
  EXPECT_EQ(session.Run(kOpWriteData), 0) << session.LastLog();
  EXPECT_EQ(chip->core.eeprom[0], 0x3C);
  CodeBuffer[1024] = 0;
  EXPECT_EQ(session.Run(kOpReadData), 0) << session.LastLog();
  EXPECT_EQ(CodeBuffer[1024], 0x3C);
}

// A cell that keeps a bit fails the EEPROM write's read-back at its address.
TEST(AtmegaAllIsp, TheEepromReadBackFindsACellThatKeepsABit) {
  AvrSession session(3000, "4.00");
  auto chip = session.Insert("ATmega8", AvrPlace::kCable);
  ASSERT_TRUE(session.Select("ATmega8", AvrSession::TailOf("ATmega8", AvrPlace::kCable)));
  std::memset(CodeBuffer + 8192, 0x00, 512);
  chip->core.eepromFaults.stuck.push_back({300, 0x80, 0x80});
  EXPECT_EQ(session.Run(kOpWriteData), 1);
  EXPECT_EQ(session.LastLog(), "Ошибка сверки EE!");
  EXPECT_EQ(ErrorAddress, 8192 + 300);
  EXPECT_EQ(ErrorValue, 0x80);
}

// Pages at the slowest step through the ports hold more commands than the
// queue: they leave in several writes, and the chip gets them whole.
TEST(AtmegaAllIsp, PagesAtTheSlowestStepOutgrowTheQueue) {
  AvrSession session(2049, "4.00");
  auto chip = session.Insert("ATmega128", AvrPlace::kCable);
  ASSERT_TRUE(session.Select("X", "ATMEGA_ALL_ISP 1 len=512 fps=256 s53=9 cfg=8 pkg=64"));
  const std::vector<uint8_t> data = TestPattern(512, 9);
  std::copy(data.begin(), data.end(), CodeBuffer);
  EXPECT_EQ(session.Run(kOpWrite), 0) << session.LastLog();
  EXPECT_TRUE(std::equal(data.begin(), data.end(), chip->core.flash.begin()));
  EXPECT_EQ(session.Run(kOpVerify), 0) << session.LastLog();
}

// The ATmega64/128 lines write all three fuse bytes: the grid's M103C left
// unprogrammed takes the chip out of the ATmega103 mode it is shipped in, and
// the read shows the extended byte.
TEST(AtmegaAllIsp, TheAtmega128LeavesItsAtmega103ModeByTheFuseWrite) {
  AvrSession session(3000, "6.00");
  auto chip = session.Insert("ATmega128", AvrPlace::kCable);
  ASSERT_TRUE(session.Select("ATmega128", AvrSession::TailOf("ATmega128", AvrPlace::kCable)));
  ASSERT_EQ(chip->core.fuses[2], 0xFD);
  EXPECT_EQ(session.Run(kOpWriteConfig), 0) << session.LastLog();
  EXPECT_EQ(chip->core.fuses[2], 0xFF);
  EXPECT_EQ(chip->core.fuses[1], 0xD9);
  session.ui.log.clear();
  EXPECT_EQ(session.Run(kOpReadConfig), 0);
  EXPECT_TRUE(Logged(session, "Fuse low=E1,Fuse Hi=D9,Fuse Ext=FF,Lock=FF"))
      << testing::PrintToString(session.ui.LogTexts());
  EXPECT_EQ(session.sim.errors, Texts{});
}

// A two-fuse chip is asked for its two fuses and the lock only: no third
// "byte" (the instruction's echo) lands in the extended fuse's word.
TEST(AtmegaAllIsp, ReadConfigurationTakesOnlyTheFusesTheChipHas) {
  AvrSession session(3000, "6.00");
  auto chip = session.Insert("ATmega8", AvrPlace::kSocket);
  ASSERT_TRUE(session.Select("ATmega8", AvrSession::TailOf("ATmega8", AvrPlace::kSocket)));
  Options[2] = 0x1234;
  session.ui.log.clear();
  EXPECT_EQ(session.Run(kOpReadConfig), 0) << session.LastLog();
  EXPECT_EQ(Options[0], chip->core.fuses[0]);
  EXPECT_EQ(Options[1], chip->core.fuses[1]);
  EXPECT_EQ(Options[2], 0x1234);
  EXPECT_TRUE(Logged(session, "Fuse low=E1,Fuse Hi=D9,Lock=FF")) << testing::PrintToString(session.ui.LogTexts());
  EXPECT_EQ(session.sim.errors, Texts{});
}

// The write checks each page as the data sheets say: its first programmed byte
// reads 0xFF while the chip is busy and its value once done. A page whose byte
// did not take, or a chip that stays busy, fails the write at that byte.
TEST(AtmegaAllIsp, TheWriteFailsAPageThatDidNotTakeItsBytes) {
  for (bool busy : {false, true}) {
    SCOPED_TRACE(busy);
    AvrSession session(3000, "6.00");
    auto chip = session.Insert("ATtiny13", AvrPlace::kSocket);
    ASSERT_TRUE(session.Select("ATtiny13", AvrSession::TailOf("ATtiny13", AvrPlace::kSocket)));
    std::memset(CodeBuffer, 0xFF, 1024);
    CodeBuffer[0x1A5] = 0x3C;  // the only programmed byte, in the page at 0x1A0
    std::optional<SimulatorFaultsExpected> ignored;
    if (busy) {
      chip->core.flashFaults.neverReady = true;
      ignored.emplace("reads during a write cycle that never ends are ignored");
    } else {
      chip->core.flashFaults.stuck.push_back({0x1A5, 0x01, 0x01});
    }
    EXPECT_EQ(session.Run(kOpWrite), 1);
    EXPECT_EQ(session.LastLog(), "Ошибка записи!");
    EXPECT_EQ(ErrorAddress, 0x1A5);
    if (!busy) {
      EXPECT_EQ(ErrorValue, 0x3D);  // a busy chip shifts out no data byte
    }
    EXPECT_TRUE(session.PowerIsOff());
  }
}

// Without fps= the flash is written byte by byte, which a chip with pages only
// loads into its page buffer: the write says so at the first byte, not "done".
TEST(AtmegaAllIsp, AByteWiseWriteToAPagedChipFailsAtItsFirstByte) {
  AvrSession session(3000, "6.00");
  auto chip = session.Insert("ATtiny13", AvrPlace::kSocket);
  ASSERT_TRUE(session.Select("X", "ATMEGA_ALL_ISP 2 len=1024 ee=64 eps=4 fus=2 cfg=13 pkg=8"));
  std::memset(CodeBuffer, 0xFF, 1024);
  CodeBuffer[0x41] = 0x5A;
  EXPECT_EQ(session.Run(kOpWrite), 1);
  EXPECT_EQ(session.LastLog(), "Ошибка записи!");
  EXPECT_EQ(ErrorAddress, 0x41);
  EXPECT_EQ(ErrorValue, 0xFF);
  EXPECT_EQ(chip->core.flash[0x41], 0xFF);
}

// Every configuration the module loads reaches the chip, by its stand-in file
// on firmware 4 and by its pin map on firmware 6.
TEST(AtmegaAllIsp, EveryPlacementReadsTheSignatureThroughItsFileAndItsPinMap) {
  const struct {
    const char* part;
    AvrPlace place;
    const char* signature;
  } cases[] = {
      {"ATmega8", AvrPlace::kCable, "MFA=1e,93,07,"},
      {"ATtiny85", AvrPlace::kSocket, "MFA=1e,93,0b,"},
      {"ATmega48", AvrPlace::kSocket, "MFA=1e,92,05,"},
      {"ATmega32", AvrPlace::kSocket, "MFA=1e,95,02,"},
  };
  for (const char* firmware : {"4.00", "6.00"}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(c.part) + " " + firmware);
      AvrSession session(3000, firmware);
      session.Insert(c.part, c.place);
      ASSERT_TRUE(session.Select(c.part, AvrSession::TailOf(c.part, c.place)));
      session.ui.log.clear();
      EXPECT_EQ(session.Run(kOpReadId), 0) << session.LastLog();
      EXPECT_TRUE(Logged(session, c.signature)) << testing::PrintToString(session.ui.LogTexts());
    }
  }
}

}  // namespace

namespace {

// Every grid set the key allows is there, with the Part's rows: each names one
// bit of fuse low, high, extended or lock, none twice.
TEST(AtmegaAllIsp, EveryGridSetHasItsRowsEachOnItsOwnBit) {
  const size_t rowCounts[17] = {23, 25, 25, 25, 24, 24, 24, 22, 22, 22, 21, 4, 9, 15, 16, 8, 19};
  AvrSession session(3000, "6.00");
  for (int32_t set = 0; set <= 16; ++set) {
    SCOPED_TRACE(set);
    ASSERT_TRUE(session.Select("X", "ATMEGA_ALL_ISP 1 len=1024 cfg=" + std::to_string(set)));
    const auto& rows = session.described.rows;
    EXPECT_EQ(rows.size(), rowCounts[set]);
    std::vector<int32_t> bits;
    for (const auto& row : rows) {
      EXPECT_TRUE(row.word >= 0 && row.word <= 3 && row.bit >= 0 && row.bit <= 7) << row.name;
      bits.push_back(row.word * 8 + row.bit);
      if (row.name.find("CKSEL") != std::string::npos) {
        EXPECT_EQ(row.combo, 1) << row.name;
      }
    }
    std::sort(bits.begin(), bits.end());
    EXPECT_EQ(std::adjacent_find(bits.begin(), bits.end()), bits.end());
  }
}

}  // namespace
