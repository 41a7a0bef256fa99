// The classic AT90S by high-voltage parallel programming on named socket pins
// (AT90S through the generic configuration's data port, AT90S8515S through
// that configuration's port 0), chosen by their lines in the built device lists.
#include <gtest/gtest.h>

#include <algorithm>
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
#include "sim/chips/avr_core.h"
#include "sim/chips/avr_parallel.h"
#include "support/supply_invariant.h"

namespace {

using Texts = std::vector<std::string>;

// The log's Russian halves.
const std::string kWriteFailed = "Ошибка записи!";
const std::string kNotErased = "Ошибка очистки!";
const std::string kLockNotWritten = "Ошибка защиты!";

// The operation failed at `address` with the chip's byte `value`, said `text`
// and left nothing on.
void ExpectFailedAt(AvrSession& session, int32_t op, const std::string& text, int32_t address, uint8_t value) {
  SCOPED_TRACE(op);
  EXPECT_EQ(session.Run(op), 1);
  EXPECT_EQ(session.LastLog(), text);
  EXPECT_EQ(ErrorAddress, address);
  EXPECT_EQ(ErrorValue, value);
  EXPECT_TRUE(session.PowerIsOff());
}

std::vector<int32_t> GoOps(const ParsedDirectives& d) {
  std::vector<int32_t> go;
  for (const auto& item : d.go) go.push_back(item.op);
  return go;
}

// What the operator sees: sizes, the data area after the flash, the protection
// box, the grid; AT90S checks the contacts of socket pins 11 to 30 for every
// chip, AT90S8515S none.
TEST(At90sPins, DescribesTheChipOfTheLine) {
  const struct {
    const char* name;
    uint32_t flash;
    uint32_t eeprom;
    int32_t gnd;
    uint64_t contacts;
    const char* disTool;
    const char* firstItem;
    size_t gridRows;
  } cases[] = {
      {"AT90S1200-HVN", 1024, 64, 20, 0x3FFFFC00ull, "28,30,", "От чтения", 2},
      {"AT90S8515-HVN", 8192, 512, 20, 0x3FFFFC00ull, "28,30,", "От чтения", 2},
      {"AT90S4414-HVP", 4096, 256, 0, 0, "30,", "Чтен.+запись", 0},
      {"AT90S8535-HVP", 8192, 512, 0, 0, "30,", "Чтен.+запись", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    AvrSession session(3000, "4.00");
    ASSERT_TRUE(session.SelectListed(c.name));
    EXPECT_EQ(session.ui.messages, Texts{});
    EXPECT_EQ(uint32_t(ChipInfo[lastCodeAddress]) + 1, c.flash);
    EXPECT_EQ(uint32_t(ChipInfo[dataStart]), c.flash);
    EXPECT_EQ(uint32_t(ChipInfo[dataSize]), c.eeprom);
    EXPECT_EQ(ChipInfo[gndPin], c.gnd);
    EXPECT_EQ(UnpackPinMask(ChipInfo), c.contacts);
    const ParsedDirectives& d = session.described;
    EXPECT_EQ(GoOps(d), (std::vector<int32_t>{21, 22, 23, 24, 32, 25, 26}));
    EXPECT_EQ(d.disTool, c.disTool);
    ASSERT_EQ(d.boxes.size(), 1u);
    EXPECT_EQ(d.boxes[0].caption, "Защита");
    ASSERT_EQ(d.boxes[0].items.size(), 4u);
    EXPECT_EQ(d.boxes[0].items[0], c.firstItem);
    EXPECT_EQ(d.rows.size(), c.gridRows);
  }
}

// A weak supply in every operation: found right after entry, VPP and VCC off,
// ErrorFlag 1.
TEST(At90sPins, AWeakSupplyEndsEveryOperationUnpowered) {
  for (const char* name : {"AT90S2313-HVN", "AT90S8515-HVN", "AT90S8515-HVP", "AT90S4434-HVP"}) {
    SCOPED_TRACE(name);
    AvrSession session(3000, "4.00");
    ASSERT_TRUE(session.SelectListed(name));
    session.sim.weakSupply = true;
    for (int32_t op : {kOpErase, kOpBlankCheck, kOpWrite, kOpVerify, kOpWriteConfig, kOpProtect, kOpRead, kOpReadId,
                       kOpReadConfig, kOpReadData, kOpWriteData}) {
      if (op == kOpReadId && std::string(name).ends_with("-HVN")) continue;  // AT90S has no signature read
      SCOPED_TRACE(op);
      ErrorFlag = 0;
      EXPECT_EQ(session.Run(op), 1);
      EXPECT_TRUE(session.PowerIsOff());
    }
  }
}

// A protection item outside the box locks nothing: refused before the chip is
// powered.
TEST(At90sPins, AProtectionItemOutsideTheBoxIsRefused) {
  for (const char* name : {"AT90S8515-HVN", "AT90S8515-HVP"}) {
    SCOPED_TRACE(name);
    AvrSession session(3000, "4.00");
    ASSERT_TRUE(session.SelectListed(name));
    session.sim.ClearRecord();
    Options[128] = 4;
    EXPECT_EQ(session.Run(kOpProtect), 1);
    EXPECT_TRUE(session.sim.writes.empty());
  }
}

struct Case {
  const char* name;  // shown name in the list
  const char* part;  // the model's part
  int32_t model;
  const char* firmware;
  uint32_t flash;
  uint32_t eeprom;
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name << " on " << c.model << " " << c.firmware; }

// The chip at its own pins: the DIP20 parts with pin 1 in socket pin 11, the
// DIP40 parts filling the socket.
std::shared_ptr<AvrParallel> Insert(AvrSession& session, const char* part) {
  auto chip = std::make_shared<AvrParallel>(*FindAvrClassicPart(part));
  session.sim.InsertChip(chip, StandardSocketRow(chip->PinCount()));
  return chip;
}

// A byte of `data` whose bit 2 the data wants at 0, from `from` down.
uint32_t StuckCandidate(const std::vector<uint8_t>& data, uint32_t from) {
  uint32_t a = from;
  while ((data[a] & 0x04) != 0) --a;
  return a;
}

class At90sRoundTrip : public testing::TestWithParam<Case> {};

// Erase, blank check, write, verify, read back into a cleared buffer; the
// EEPROM written and read back; blank check of the written chip fails at its
// first written address. Stuck bits are found where each write reads back:
// in the flash by the write (and by verify), in the EEPROM by its write, in
// the first flash block by the erase, each at its address with the chip's
// byte.
TEST_P(At90sRoundTrip, ProgramsFlashAndEeprom) {
  const Case& c = GetParam();
  AvrSession session(c.model, c.firmware);
  auto chip = Insert(session, c.part);
  ASSERT_TRUE(session.SelectListed(c.name));
  ASSERT_EQ(session.ui.messages, Texts{});
  ASSERT_EQ(uint32_t(ChipInfo[lastCodeAddress]) + 1, c.flash);
  ASSERT_EQ(uint32_t(ChipInfo[dataSize]), c.eeprom);
  std::fill(chip->core.flash.begin(), chip->core.flash.end(), 0x00);
  std::vector<uint8_t> data = TestPattern(c.flash, 3);
  constexpr uint32_t kFirstWritten = 0x43;  // past the first reply block
  std::fill(data.begin(), data.begin() + kFirstWritten, 0xFF);
  if (data[kFirstWritten] == 0xFF) data[kFirstWritten] = 0x5A;
  const std::vector<uint8_t> bytes = TestPattern(c.eeprom, 9);
  std::copy(data.begin(), data.end(), CodeBuffer);
  std::copy(bytes.begin(), bytes.end(), CodeBuffer + c.flash);

  ErrorFlag = 1;  // a failure of before is no failure of this operation
  EXPECT_EQ(session.Run(kOpErase), 0) << session.LastLog();
  EXPECT_EQ(session.Run(kOpBlankCheck), 0) << session.LastLog();
  EXPECT_EQ(session.Run(kOpWrite), 0) << session.LastLog();
  EXPECT_TRUE(std::equal(data.begin(), data.end(), chip->core.flash.begin()));
  EXPECT_EQ(session.Run(kOpVerify), 0) << session.LastLog();
  EXPECT_EQ(session.Run(kOpBlankCheck), 1);
  EXPECT_EQ(ErrorAddress, int32_t(kFirstWritten));
  EXPECT_EQ(ErrorValue, data[kFirstWritten]);
  EXPECT_EQ(session.Run(kOpWriteData), 0) << session.LastLog();
  EXPECT_TRUE(std::equal(bytes.begin(), bytes.end(), chip->core.eeprom.begin()));
  std::memset(CodeBuffer, 0, c.flash + c.eeprom);
  EXPECT_EQ(session.Run(kOpRead), 0) << session.LastLog();
  EXPECT_TRUE(std::equal(data.begin(), data.end(), CodeBuffer));
  EXPECT_EQ(session.Run(kOpReadData), 0) << session.LastLog();
  EXPECT_TRUE(std::equal(bytes.begin(), bytes.end(), CodeBuffer + c.flash));

  const uint32_t bad = StuckCandidate(data, c.flash - 37);
  chip->core.flashFaults.stuck.push_back({bad, 0x04, 0x04});
  EXPECT_EQ(session.Run(kOpErase), 0);
  ExpectFailedAt(session, kOpWrite, kWriteFailed, int32_t(bad), data[bad] | 0x04);
  EXPECT_EQ(session.Run(kOpVerify), 1);
  EXPECT_EQ(ErrorAddress, int32_t(bad));
  EXPECT_EQ(ErrorValue, data[bad] | 0x04);
  EXPECT_TRUE(session.PowerIsOff());

  const uint32_t badEeprom = c.eeprom - 3;
  chip->core.eepromFaults.stuck.push_back({badEeprom, 0x80, uint8_t(~bytes[badEeprom] & 0x80)});
  ExpectFailedAt(session, kOpWriteData, kWriteFailed, int32_t(c.flash + badEeprom), bytes[badEeprom] ^ 0x80);

  chip->core.flashFaults.stuck.push_back({5, 0x10, 0x00});
  ExpectFailedAt(session, kOpErase, kNotErased, 5, 0xEF);
}

// Protection items 0 to 3 reach the chip's lock bits (LB1 bit 0, LB2 bit 1, 0
// programmed) and reading the configuration puts the same item back. Lock bits
// only program: asking a locked chip for less protection fails the lock.
TEST_P(At90sRoundTrip, LocksByTheProtectionItemAndReadsItBack) {
  const Case& c = GetParam();
  AvrSession session(c.model, c.firmware);
  auto chip = Insert(session, c.part);
  ASSERT_TRUE(session.SelectListed(c.name));
  const uint8_t kLockBits[] = {0b00, 0b10, 0b01, 0b11};
  for (int32_t item = 0; item < 4; ++item) {
    SCOPED_TRACE(item);
    EXPECT_EQ(session.Run(kOpErase), 0) << session.LastLog();
    Options[128] = item;
    EXPECT_EQ(session.Run(kOpProtect), 0) << session.LastLog();
    EXPECT_EQ(chip->core.lock & 0x03, kLockBits[item]);
    Options[128] = 9;
    EXPECT_EQ(session.Run(kOpReadConfig), 0) << session.LastLog();
    EXPECT_EQ(Options[128], item);
    EXPECT_EQ(session.LastLog().substr(0, 7), "Config=");
  }
  EXPECT_EQ(session.Run(kOpErase), 0) << session.LastLog();
  Options[128] = 0;
  EXPECT_EQ(session.Run(kOpProtect), 0) << session.LastLog();
  Options[128] = 3;
  EXPECT_EQ(session.Run(kOpProtect), 1);
  EXPECT_EQ(session.LastLog(), kLockNotWritten);
  EXPECT_EQ(ErrorValue & 0xC0, 0);
  EXPECT_TRUE(session.PowerIsOff());
}

// The fuse write reads SPIEN (bit 5, 0 programmed) back: it takes on an
// erased chip, and where the lock bits keep the fuses as they are, the write
// fails with the byte the chip shows. AT90S writes the Options word,
// AT90S8515S always 0x00.
TEST_P(At90sRoundTrip, WritesTheFuseAndFailsOneThatDoesNotTake) {
  const Case& c = GetParam();
  AvrSession session(c.model, c.firmware);
  auto chip = Insert(session, c.part);
  ASSERT_TRUE(session.SelectListed(c.name));
  EXPECT_EQ(session.Run(kOpErase), 0) << session.LastLog();
  chip->core.fuses[0] = 0xFF;
  Options[0] = 0x00;
  EXPECT_EQ(session.Run(kOpWriteConfig), 0) << session.LastLog();
  EXPECT_EQ(chip->core.fuses[0] & 0x20, 0);
  EXPECT_TRUE(session.PowerIsOff());

  chip->core.fuses[0] = 0xFF;
  Options[128] = 0;
  EXPECT_EQ(session.Run(kOpProtect), 0) << session.LastLog();
  Options[0] = 0x00;
  EXPECT_EQ(session.Run(kOpWriteConfig), 1);
  EXPECT_EQ(session.LastLog(), kWriteFailed);
  EXPECT_EQ(ErrorValue & 0xE0, 0x20);  // locked, SPIEN as it was
  EXPECT_TRUE(session.PowerIsOff());
}

// A chip that stays busy past the ready wait ignores the next /WR: the word is
// lost, and the write's own read-back fails, as verify does later, at its
// address with the chip's byte.
TEST(At90sPins, AWordLostToABusyChipFailsTheWrite) {
  for (const char* name : {"AT90S2313-HVN", "AT90S8535-HVP"}) {
    SCOPED_TRACE(name);
    AvrSession session(3000, "4.00");
    auto chip = Insert(session, std::string(name).ends_with("-HVN") ? "AT90S2313" : "AT90S8535");
    ASSERT_TRUE(session.SelectListed(name));
    const uint32_t flash = uint32_t(ChipInfo[lastCodeAddress]) + 1;
    std::memset(CodeBuffer, 0xFF, flash);
    CodeBuffer[0x100] = 0x12;
    CodeBuffer[0x101] = 0x34;
    EXPECT_EQ(session.Run(kOpErase), 0) << session.LastLog();
    chip->core.flashFaults.neverReady = true;
    {
      SimulatorFaultsExpected faults("a /WR while the chip is still busy");
      EXPECT_EQ(session.Run(kOpWrite), 1);
    }
    EXPECT_EQ(session.LastLog(), kWriteFailed);
    EXPECT_TRUE(ErrorAddress == 0x100 || ErrorAddress == 0x101) << ErrorAddress;
    EXPECT_TRUE(session.PowerIsOff());
    chip->core.flashFaults.neverReady = false;
    EXPECT_EQ(session.Run(kOpVerify), 1);
    EXPECT_TRUE(ErrorAddress == 0x100 || ErrorAddress == 0x101) << ErrorAddress;
    EXPECT_EQ(ErrorValue, chip->core.flash[uint32_t(ErrorAddress)]);
    EXPECT_NE(ErrorValue, CodeBuffer[ErrorAddress]);
  }
}

// Both on the generic configuration: its file on firmware 4, its pin map on 6.
const Case kCases[] = {
    {"AT90S1200-HVN", "AT90S1200", 3000, "4.00", 1024, 64},
    {"AT90S2313-HVN", "AT90S2313", 2009, "6.00", 2048, 128},
    {"AT90S4414-HVN", "AT90S4414", 3000, "6.00", 4096, 256},
    {"AT90S8515-HVN", "AT90S8515", 3000, "4.00", 8192, 512},
    {"AT90S4414-HVP", "AT90S4414", 3000, "4.00", 4096, 256},
    {"AT90S8515-HVP", "AT90S8515", 2009, "6.00", 8192, 512},
    {"AT90S4434-HVP", "AT90S4434", 3000, "4.00", 4096, 256},
    {"AT90S8535-HVP", "AT90S8535", 3000, "4.00", 8192, 512},
};
INSTANTIATE_TEST_SUITE_P(Chips, At90sRoundTrip, testing::ValuesIn(kCases));

}  // namespace
