// The page-write EEPROM modules (AT28CX, AT28C256, HN58C256A) against the 28C
// EEPROM model in the simulated socket: round trips, faults found at their chip
// addresses, the software data protection, the chip erase and a weak supply.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "ground/contract.h"
#include "ground/shell_state.h"
#include "ground/ui_services.h"
#include "link/link_state.h"
#include "modules/memory/memory_session.h"
#include "shell/operations.h"
#include "sim/chip_catalogue.h"
#include "sim/chips/eeprom_28c.h"

namespace {

struct Part {
  const char* name;
  const char* tail;
  const char* model;
};

const Part kAT28C64B{"AT28C64B", "AT28C256 1", "28C64B"};
const Part kAT28C256{"AT28C256", "AT28C256 2", "28C256"};
const Part k28C256{"28C256", "AT28CX 1", "28C256"};
const Part k28C010{"28C010", "AT28CX 4", "28C010"};
const Part k28C040{"28C040", "AT28CX 6", "28C040"};
const Part k28C64B{"28C64B", "AT28CX 8", "28C64B"};
const Part kHN58C65{"HN58C65", "AT28CX 9", "HN58C65"};
const Part kHN58C256A{"HN58C256A", "HN58C256A 2 len=32768 sec=64", "HN58C256"};

const Part* const kRoundTrips[] = {&k28C64B, &k28C256, &k28C010, &k28C040, &kHN58C65, &kAT28C64B, &kAT28C256,
                                   &kHN58C256A};

class PageEepromTest : public testing::Test {
 protected:
  std::shared_ptr<Eeprom28C> Insert(const Part& part) {
    auto chip = std::make_shared<Eeprom28C>(*FindEeprom28Part(part.model));
    chip->worstCase = true;  // every internal write as long as the data sheet allows
    session.sim.InsertChip(chip, StandardSocketRow(chip->PinCount()));
    return chip;
  }
  // The part in the socket and selected, its whole chip in the word grid.
  std::shared_ptr<Eeprom28C> Start(const Part& part, const std::string& firmware = "6.00") {
    session.scope.Assume(2009, firmware);
    session.sim.SetIdentity(2009, firmware);
    auto chip = Insert(part);
    EXPECT_TRUE(session.Select(part.name, part.tail));
    session.sim.recording = false;
    return chip;
  }
  void Load(const std::vector<uint8_t>& bytes, uint32_t at = 0) {
    std::copy(bytes.begin(), bytes.end(), CodeBuffer + at);
  }
  // The result line the shell logs for the operation just run.
  std::string ResultLine() {
    session.ui.log.clear();
    ReportResult(ErrorFlag);
    return session.ui.log.empty() ? "" : session.ui.log.back().text;
  }

  MemorySession session;
};

// Write, verify and read back into a cleared buffer, on firmware 6 (pin map) and
// firmware 4 (configuration file).
TEST_F(PageEepromTest, RoundTripsThroughEveryRow) {
  for (const char* firmware : {"6.00", "4.00"}) {
    for (const Part* part : kRoundTrips) {
      SCOPED_TRACE(std::string(part->name) + " on firmware " + firmware);
      auto chip = Start(*part, firmware);
      const uint32_t size = uint32_t(chip->memory.size());
      ASSERT_EQ(uint32_t(Options[65]), size - 1);
      const std::vector<uint8_t> data = TestPattern(size, size + firmware[0]);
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
// byte: by the write, in a page it reads back at once (every 256 bytes) or in
// the read-back of its whole range at its end (0x1250 lies in a page between
// two checked ones), and by verify.
TEST_F(PageEepromTest, AStuckBitIsFoundAtItsChipAddress) {
  const struct {
    const Part& part;
    uint32_t address;
  } cases[] = {{k28C256, 0x1250}, {k28C256, 0x1210}, {kHN58C256A, 0x7FF0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.part.name) + " at " + std::to_string(c.address));
    auto chip = Start(c.part);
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
}

// The range's bytes land at their chip addresses from the buffer start on; the
// page that holds the range's end is written whole.
TEST_F(PageEepromTest, AWriteLandsAtTheRangesChipAddressesInWholePages) {
  const struct {
    const Part& part;
    uint32_t start, end, bufferStart;
    uint32_t lastWritten;
  } cases[] = {
      {k28C256, 0x1040, 0x10A3, 0x20000, 0x10BF},
      {k28C040, 0x40100, 0x40100, 0x333, 0x401FF},
      {kAT28C256, 0x7FE0, 0x7FFF, 0x1FFF, 0x7FFF},  // AT28C256 writes 32-byte pages
      {kHN58C256A, 0x40, 0x41, 0x100000, 0x7F},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.part.name) + " from " + std::to_string(c.start));
    auto chip = Start(c.part);
    const std::vector<uint8_t> data = TestPattern(0x1000, c.start);
    Load(data, c.bufferStart);
    session.Range(c.start, c.end, c.bufferStart);

    EXPECT_EQ(session.Run(kOpWrite), 0);
    for (uint32_t a = 0; a < chip->memory.size(); ++a) {
      const uint8_t expected = a >= c.start && a <= c.lastWritten ? data[a - c.start] : 0xFF;
      ASSERT_EQ(chip->memory[a], expected) << "chip address " << a;
    }
    EXPECT_EQ(session.Run(kOpVerify), 0);
    session.sim.RemoveChip();
  }
}

// Nothing reaches the programmer when the write cannot start: a start off the
// page, or a last page whose buffer bytes would run past the code buffer.
TEST_F(PageEepromTest, AWriteThatCannotStartSendsNothing) {
  const struct {
    const Part& part;
    uint32_t start, end, bufferStart;
    const char* text;
  } cases[] = {
      {k28C256, 0x1041, 0x2000, 0, "Старт. адрес должен быть кратен сектору  (0x40)!"},
      {k28C040, 0x180, 0x7FFFF, 0, "Старт. адрес должен быть кратен сектору  (0x100)!"},
      {kAT28C256, 0x30, 0x7FFF, 0, "Старт. адрес должен быть кратен сектору  (0x20)!"},
      {kHN58C256A, 0x20, 0x100, 0, "Старт. адрес должен быть кратен сектору  (0x40)!"},
      // the range itself fits, its last page does not
      {k28C040, 0x0, 0x10, uint32_t(kCodeBufferSize - 0x20), "Превышен диапазон!"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.part.name + std::string(" ") + c.text);
    auto chip = Start(c.part);
    session.Range(c.start, c.end, c.bufferStart);
    session.sim.recording = true;
    session.sim.ClearRecord();
    session.ui.log.clear();

    EXPECT_EQ(session.Run(kOpWrite), 1);
    EXPECT_EQ(session.ui.LogTexts(), std::vector<std::string>{c.text});
    EXPECT_TRUE(session.sim.writes.empty());
    EXPECT_TRUE(std::all_of(chip->memory.begin(), chip->memory.end(), [](uint8_t b) { return b == 0xFF; }));
    session.sim.RemoveChip();
  }
}

// A chip that never finishes its internal write fails the write, also where the
// last page is not at a 256-byte boundary.
TEST_F(PageEepromTest, AChipThatStaysBusyFailsTheWrite) {
  SimulatorFaultsExpected busy("the chip still writing when its supply goes off");
  for (uint32_t end : {0xFFu, 0x13Fu}) {
    SCOPED_TRACE(end);
    auto chip = Start(k28C256);
    Load(TestPattern(0x200, 5));
    session.Range(end - 0x3F, end, 0);
    chip->faults.neverReady = true;
    EXPECT_EQ(session.Run(kOpWrite), 1);
    EXPECT_TRUE(session.PowerIsOff());
    session.sim.RemoveChip();
  }
}

// Protect, then a plain write changes nothing; unprotect, then it takes.
// Neither of the two changes the chip's data.
TEST_F(PageEepromTest, ProtectionKeepsPlainWritesOutAndUnprotectLetsThemIn) {
  for (const Part* part : {&k28C256, &k28C040, &kAT28C256, &kHN58C256A}) {
    SCOPED_TRACE(part->name);
    auto chip = Start(*part);
    const std::vector<uint8_t> first = TestPattern(chip->memory.size(), 1);
    const std::vector<uint8_t> second = TestPattern(chip->memory.size(), 2);
    Load(first);
    ASSERT_EQ(session.Run(kOpWrite), 0);

    EXPECT_EQ(session.Run(kOpProtect), 0);
    EXPECT_EQ(ResultLine(), "Сделано. Защита не проверена: прочитать её нельзя") << "no read shows the protection";
    EXPECT_TRUE(chip->DataProtected());
    EXPECT_TRUE(chip->memory == first);
    Load(second);
    EXPECT_EQ(session.Run(kOpWrite), 1) << "a protected chip takes no plain write";
    EXPECT_TRUE(chip->memory == first);

    EXPECT_EQ(session.Run(kOpUnprotect), 0);
    EXPECT_FALSE(chip->DataProtected());
    EXPECT_TRUE(chip->memory == first);
    EXPECT_EQ(session.Run(kOpWrite), 0);
    EXPECT_TRUE(chip->memory == second);
    EXPECT_TRUE(session.PowerIsOff());
    session.sim.RemoveChip();
  }
}

// The HN58C65 has no software data protection: to it the protection commands
// would be data writes at 0x1555 and 0x0AAA. Both are refused with nothing
// sent, and neither is offered nor in its Go list.
TEST_F(PageEepromTest, TheHN58C65RefusesProtectionItHasNot) {
  auto chip = Start(kHN58C65);
  std::vector<int32_t> go;
  for (const GoItem& item : session.described.go) go.push_back(item.op);
  EXPECT_EQ(go, (std::vector<int32_t>{kOpWrite, kOpVerify}));
  for (int32_t op : {kOpUnprotect, kOpProtect}) {
    SCOPED_TRACE(op);
    EXPECT_NE(session.described.disTool.find(std::to_string(op) + ","), std::string::npos) << "not offered";
    session.sim.ClearRecord();
    session.sim.recording = true;
    session.ui.log.clear();
    EXPECT_EQ(session.Run(op), 1);
    EXPECT_EQ(session.ui.LogTexts(), std::vector<std::string>{"Операция не поддерживается!"});
    EXPECT_TRUE(session.sim.writes.empty());
  }
  EXPECT_TRUE(std::all_of(chip->memory.begin(), chip->memory.end(), [](uint8_t b) { return b == 0xFF; }));
  EXPECT_TRUE(session.sim.errors.empty());
}

// AT28C256's erase (12 V on OE for the 28C256, the software erase for the
// AT28C64B) leaves the chip blank, protected or not, and blank check passes; a
// written chip fails blank check at its first written byte.
TEST_F(PageEepromTest, EraseLeavesTheChipBlank) {
  for (const Part* part : {&kAT28C256, &kAT28C64B}) {
    for (bool protect : {false, true}) {
      SCOPED_TRACE(std::string(part->name) + (protect ? " protected" : ""));
      auto chip = Start(*part);
      std::vector<uint8_t> data = TestPattern(chip->memory.size(), 9);
      data[0] = 0xFF;
      data[1] = 0x3C;
      Load(data);
      ASSERT_EQ(session.Run(kOpWrite), 0);
      if (protect) {
        ASSERT_EQ(session.Run(kOpProtect), 0);
      }

      EXPECT_EQ(session.Run(kOpBlankCheck), 1);
      EXPECT_EQ(ErrorAddress, 1);
      EXPECT_EQ(ErrorValue, 0x3C);
      EXPECT_EQ(session.Run(kOpErase), 0);
      EXPECT_TRUE(std::all_of(chip->memory.begin(), chip->memory.end(), [](uint8_t b) { return b == 0xFF; }));
      EXPECT_EQ(session.Run(kOpBlankCheck), 0);
      EXPECT_TRUE(session.PowerIsOff());
      session.sim.RemoveChip();
    }
  }
}

// An erase that leaves a bit programmed fails with its own message; one that
// never ends fails too.
TEST_F(PageEepromTest, AnEraseThatDoesNotClearFails) {
  for (const Part* part : {&kAT28C256, &kAT28C64B}) {
    SCOPED_TRACE(part->name);
    auto chip = Start(*part);
    Load(TestPattern(chip->memory.size(), 4));
    ASSERT_EQ(session.Run(kOpWrite), 0);
    chip->faults.stuck.push_back({5, 0x01, 0x00});
    session.ui.log.clear();
    EXPECT_EQ(session.Run(kOpErase), 1);
    EXPECT_EQ(session.ui.LogTexts(), std::vector<std::string>{"Ошибка очистки!"});
    EXPECT_TRUE(session.PowerIsOff());

    SimulatorFaultsExpected busy("the chip still writing when its supply goes off");
    chip->faults.neverReady = true;
    EXPECT_EQ(session.Run(kOpErase), 1);
    EXPECT_TRUE(session.PowerIsOff());
    session.sim.RemoveChip();
  }
}

// A weak supply ends every operation before anything reaches the chip, with
// only the supply's line and nothing left switched on.
TEST_F(PageEepromTest, AWeakSupplyEndsEveryOperation) {
  const struct {
    const Part& part;
    std::vector<int32_t> ops;
  } cases[] = {
      {k28C040, {kOpUnprotect, kOpWrite, kOpVerify, kOpProtect, kOpRead}},
      {kAT28C256, {kOpUnprotect, kOpErase, kOpBlankCheck, kOpWrite, kOpVerify, kOpProtect, kOpRead}},
      {kAT28C64B, {kOpErase}},
      {kHN58C256A, {kOpUnprotect, kOpBlankCheck, kOpWrite, kOpVerify, kOpProtect, kOpRead}},
  };
  for (const auto& c : cases) {
    auto chip = Start(c.part);
    Load(TestPattern(chip->memory.size(), 3));
    session.sim.weakSupply = true;
    for (int32_t op : c.ops) {
      SCOPED_TRACE(std::string(c.part.name) + " op " + std::to_string(op));
      session.ui.log.clear();
      EXPECT_EQ(session.Run(op), 1);
      EXPECT_EQ(session.ui.LogTexts(), std::vector<std::string>{"Питание слабое!"});
      EXPECT_TRUE(session.PowerIsOff());
      EXPECT_TRUE(std::all_of(chip->memory.begin(), chip->memory.end(), [](uint8_t b) { return b == 0xFF; }));
    }
    session.sim.weakSupply = false;
    session.sim.RemoveChip();
  }
}

}  // namespace
