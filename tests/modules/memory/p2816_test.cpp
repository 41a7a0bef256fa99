// The byte-write EEPROM module P2816 against the 28C EEPROM model: round trips,
// a stuck bit found at its chip address, the waits of the delay box, the chip
// clear offered by era=, and a weak supply on every operation.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "ground/contract.h"
#include "ground/shell_state.h"
#include "link/link_state.h"
#include "modules/memory/memory_session.h"
#include "sim/chip_catalogue.h"
#include "sim/chips/eeprom_28c.h"

namespace {

struct Part {
  const char* name;
  const char* tail;
  const char* model;
  bool clears;  // era=: the chip clear is offered
};

const Part k2816A{"2816A", "P2816 2 era=1", "2816A", true};
const Part k2817A{"2817A", "P2816 4", "2817A", false};
const Part k28C64{"28C64", "P2816 7 era=1", "28C64", true};
const Part k28C256{"28C256_BYTE", "P2816 8 era=1", "28C256", true};

const Part* const kRoundTrips[] = {&k2816A, &k2817A, &k28C64, &k28C256};

// The runs of long waits that end a group: after its last byte's wait or the
// address steps over bytes outside the range.
std::vector<size_t> GroupWaits(const std::vector<std::string>& trace) {
  const std::string wait = "wait long";
  std::vector<size_t> runs;
  for (size_t i = 1; i < trace.size(); ++i) {
    if (trace[i] != wait || (trace[i - 1] != "wait short" && trace[i - 1] != "next address")) continue;
    size_t n = 0;
    while (i + n < trace.size() && trace[i + n] == wait) ++n;
    runs.push_back(n);
  }
  return runs;
}

bool AllErased(const std::vector<uint8_t>& bytes) {
  return std::all_of(bytes.begin(), bytes.end(), [](uint8_t b) { return b == 0xFF; });
}

class P2816Test : public testing::Test {
 protected:
  std::shared_ptr<Eeprom28C> Start(const Part& part) {
    auto chip = std::make_shared<Eeprom28C>(*FindEeprom28Part(part.model));
    chip->worstCase = true;
    session.sim.InsertChip(chip, StandardSocketRow(chip->PinCount()));
    EXPECT_TRUE(session.Select(part.name, part.tail));
    session.sim.recording = false;
    return chip;
  }
  void Load(const std::vector<uint8_t>& bytes, uint32_t at = 0) {
    std::copy(bytes.begin(), bytes.end(), CodeBuffer + at);
  }

  MemorySession session;
};

// Erase where offered, blank check, write, verify and read back into a cleared
// buffer.
TEST_F(P2816Test, RoundTripsThroughEveryRow) {
  ProgramFolder = QUOLVENDER_PROGRAM_FOLDER;  // the configuration file of firmware 4
  for (const char* firmware : {"6.00", "4.00"}) {
    for (const Part* part : kRoundTrips) {
      SCOPED_TRACE(std::string(part->name) + " on firmware " + firmware);
      session.scope.Assume(2009, firmware);
      auto chip = Start(*part);
      const uint32_t size = uint32_t(chip->memory.size());
      ASSERT_EQ(uint32_t(Options[65]), size - 1);
      const std::vector<uint8_t> data = TestPattern(size, size);
      if (part->clears) {
        std::fill(chip->memory.begin(), chip->memory.end(), 0x00);
        EXPECT_EQ(session.Run(kOpErase), 0);
        EXPECT_TRUE(AllErased(chip->memory));
        EXPECT_EQ(session.Run(kOpBlankCheck), 0);
      }
      Load(data);
      ErrorFlag = 1;  // a failure of before is no failure of this operation
      EXPECT_EQ(session.Run(kOpWrite), 0);
      EXPECT_TRUE(chip->memory == data);
      EXPECT_EQ(session.Run(kOpVerify), 0);
      std::memset(CodeBuffer, 0, size);
      Options[65] = 0;
      EXPECT_EQ(session.Run(kOpRead), 0);
      EXPECT_TRUE(std::equal(data.begin(), data.end(), CodeBuffer));
      EXPECT_EQ(std::vector<int32_t>(Options + 64, Options + 67), (std::vector<int32_t>{0, int32_t(size - 1), 0}));
      EXPECT_TRUE(session.PowerIsOff());
      session.sim.RemoveChip();
      if (firmware[0] == '4') break;  // one row is enough for the configuration file
    }
  }
}

// A bit that will not program is found at its chip address with the chip's
// byte: by the write, where its group is read back (at each kilobyte and the
// last group) or in the read-back of the whole range that ends it (0x1250),
// and by verify; a chip clear that leaves it fails the erase.
TEST_F(P2816Test, AStuckBitIsFoundAtItsChipAddress) {
  const struct {
    uint32_t address;
  } cases[] = {{0x1250}, {0x0C3F}, {0x7FF0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.address);
    auto chip = Start(k28C256);
    std::vector<uint8_t> data = TestPattern(chip->memory.size(), 11);
    data[c.address] = 0x58;
    Load(data);
    chip->faults.stuck.push_back({c.address, 0x02, 0x02});  // stays 1: the chip holds 0x5A

    EXPECT_EQ(session.Run(kOpWrite), 1);
    EXPECT_EQ(ErrorAddress, int32_t(c.address));
    EXPECT_EQ(ErrorValue, 0x5A);
    EXPECT_EQ(session.Run(kOpVerify), 1);
    EXPECT_EQ(ErrorAddress, int32_t(c.address));
    EXPECT_EQ(ErrorValue, 0x5A);
    EXPECT_TRUE(session.PowerIsOff());
    session.sim.RemoveChip();
  }
  auto chip = Start(k28C256);
  chip->faults.stuck.push_back({0x345, 0x10, 0x00});
  session.ui.log.clear();
  EXPECT_EQ(session.Run(kOpErase), 1);
  EXPECT_EQ(session.ui.LogTexts(), std::vector<std::string>{"Ошибка очистки!"});
  EXPECT_EQ(ErrorAddress, 0x345);
  EXPECT_TRUE(session.PowerIsOff());
}

// The default item waits 10 short waits after every byte and 5 long waits
// after every group of 64, the slowest 20 and 6; bytes outside the range are
// not written; the first group of each kilobyte and the last one are read back
// as they are written, then the whole range.
TEST_F(P2816Test, TheDelayBoxSetsTheWaitsOfEveryByteAndGroup) {
  const int shortWaits[] = {1, 2, 5, 10, 20};
  for (int32_t item : {3, 4}) {
    SCOPED_TRACE(item);
    auto chip = Start(k28C256);
    EXPECT_EQ(Options[128], 3) << "the default item";
    Options[128] = item;
    const std::vector<uint8_t> data = TestPattern(0x500, 3);
    Load(data);
    session.Range(0x3C0, 0x7F0, 0);  // 17 groups, their last one cut short
    session.sim.recording = true;
    session.sim.ClearRecord();
    EXPECT_EQ(session.Run(kOpWrite), 0);
    EXPECT_EQ(session.sim.TraceWith("wait short").size(), size_t(0x431 * shortWaits[item]));
    EXPECT_EQ(GroupWaits(session.sim.trace), std::vector<size_t>(17, size_t(item + 2)));
    // At 0x400 and the last group, then the range's two blocks.
    EXPECT_EQ(session.sim.TraceWith("block read").size(), 4u);
    for (uint32_t a = 0; a < chip->memory.size(); ++a) {
      const uint8_t expected = a >= 0x3C0 && a <= 0x7F0 ? data[a - 0x3C0] : 0xFF;
      ASSERT_EQ(chip->memory[a], expected) << a;
    }
    session.sim.RemoveChip();
  }
}

// Without era= the erase and blank-check tools are disabled and the erase is
// refused without a word to the programmer; the 21 V 2816 and a write start off
// a group of 64 are refused before anything is sent.
TEST_F(P2816Test, WhatCannotBeDoneIsRefusedBeforeAnythingIsSent) {
  auto chip = Start(k2817A);
  EXPECT_EQ(session.described.disTool, "21,22,25,26,28,29,30,31,");
  session.sim.recording = true;
  session.sim.ClearRecord();
  EXPECT_EQ(session.Run(kOpErase), 1);
  EXPECT_TRUE(session.sim.writes.empty());
  session.Range(0x41, 0x7FF, 0);
  session.ui.log.clear();
  EXPECT_EQ(session.Run(kOpWrite), 1);
  EXPECT_EQ(session.ui.LogTexts(), std::vector<std::string>{"Старт. адрес должен быть кратен сектору  (0x40)!"});
  EXPECT_TRUE(session.sim.writes.empty());
  EXPECT_TRUE(AllErased(chip->memory));
  session.sim.RemoveChip();

  chip = Start(k28C256);
  EXPECT_EQ(session.described.disTool, "25,26,28,29,30,31,");
  session.sim.ClearRecord();
  // Rows no device line names: the 21 V 2816, and PTC28C's 298040, whose A18
  // line would carry the programming voltage.
  for (const char* tail : {"P2816 1", "PTC28C 3"}) {
    SCOPED_TRACE(tail);
    session.ui.messages.clear();
    session.Select("X", tail);
    EXPECT_EQ(session.ui.messages, std::vector<std::string>{"Эта ИМС не поддерживается!"});
    EXPECT_TRUE(session.sim.writes.empty());
  }
}

// A weak supply ends every operation with only the supply's line, no 12 V on
// OE and nothing left switched on.
TEST_F(P2816Test, AWeakSupplyEndsEveryOperation) {
  auto chip = Start(k28C256);
  Load(TestPattern(chip->memory.size(), 3));
  session.sim.weakSupply = true;
  session.sim.recording = true;
  for (int32_t op : {kOpErase, kOpBlankCheck, kOpWrite, kOpVerify, kOpRead}) {
    SCOPED_TRACE(op);
    session.ui.log.clear();
    session.sim.ClearRecord();
    EXPECT_EQ(session.Run(op), 1);
    EXPECT_EQ(session.ui.LogTexts(), std::vector<std::string>{"Питание слабое!"});
    EXPECT_TRUE(session.sim.TraceWith("param 0x14 = 0x1C").empty()) << "no 12 V on OE";
    EXPECT_TRUE(session.PowerIsOff());
    EXPECT_TRUE(AllErased(chip->memory));
  }

  // 12 V on OE, then the supply fails: no clear pulse, VPP then VCC off.
  session.sim.weakSupply = false;
  session.sim.weakSupplyUnderVpp = true;
  session.ui.log.clear();
  session.sim.ClearRecord();
  EXPECT_EQ(session.Run(kOpErase), 1);
  EXPECT_EQ(session.ui.LogTexts(), std::vector<std::string>{"Питание слабое!"});
  EXPECT_EQ(session.sim.TraceWith("param 0x14 = 0x1C").size(), 1u);
  EXPECT_TRUE(session.sim.TraceWith("wait 0x1C").empty());
  EXPECT_TRUE(session.PowerIsOff());
  session.sim.weakSupplyUnderVpp = false;
}

}  // namespace
