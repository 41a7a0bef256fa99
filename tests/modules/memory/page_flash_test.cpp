// The page-write flash modules (AT29CX, AT29C256, SST29EE) against the 29C/29EE
// flash model in the simulated socket: erase, blank check, write, verify and
// read back; faults found at their chip addresses; the software data
// protection; identification; a chip never ready and a weak supply.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "ground/contract.h"
#include "ground/shell_state.h"
#include "link/link_state.h"
#include "modules/memory/memory_session.h"
#include "modules/memory/wrong_chip.h"
#include "sim/chip_catalogue.h"
#include "sim/chips/flash_29c.h"

namespace {

struct Part {
  const char* name;
  const char* tail;
  const char* model;
  const char* firmware;
};

const Part k29C010A{"AT29C010A", "AT29CX 4 #1F D5 00 00", "29C010A", "6.00"};
const Part k29C040{"29C040", "AT29CX 6", "29C040", "6.00"};
const Part k29C040A{"AT29C040A", "AT29CX 7 #1F A4 00 00", "29C040A", "6.00"};
const Part k29C256{"29C256", "AT29CX 1", "29C256", "6.00"};
const Part kAT29C256{"AT29C256", "AT29C256 1 #1F DC 00 00", "29C256", "6.00"};
const Part k29EE010Fw2{"SST29EE010", "SST29EE 4 #BF 07 00 00", "29EE010", "2.10"};
const Part k29EE010Fw3{"SST29EE010", "SST29EE 4 #BF 07 00 00", "29EE010", "3.00"};
const Part k29EE010{"SST29EE010", "SST29EE 4 #BF 07 00 00", "29EE010", "6.00"};
const Part k29EE512Fw4{"SST29EE512", "SST29EE 3 #BF 5D 00 00", "29EE512", "4.00"};
// The maker's lines carry the chip's identification, as the device list gives it.

bool AllFF(const std::vector<uint8_t>& bytes) {
  return std::all_of(bytes.begin(), bytes.end(), [](uint8_t b) { return b == 0xFF; });
}

class PageFlashTest : public testing::Test {
 protected:
  // The part in the socket and selected, its whole chip in the word grid.
  std::shared_ptr<Flash29C> Start(const Part& part) {
    session.scope.Assume(2009, part.firmware);
    session.sim.SetIdentity(2009, part.firmware);
    auto chip = std::make_shared<Flash29C>(*FindFlash29CPart(part.model));
    chip->worstCase = true;  // every internal write as long as the data sheet allows
    chip->SetDataProtected(false);  // the 29EE parts ship protected; the cases that need it say so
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

// A chip that holds old data and its software data protection on is erased,
// blank-checked, written, verified and read back into a cleared buffer.
TEST_F(PageFlashTest, RoundTripsThroughEveryModule) {
  for (const Part* part : {&k29C010A, &k29C040A, &k29C256, &kAT29C256, &k29EE010Fw2, &k29EE010Fw3, &k29EE512Fw4}) {
    SCOPED_TRACE(std::string(part->tail) + " on firmware " + part->firmware);
    auto chip = Start(*part);
    const uint32_t size = uint32_t(chip->memory.size());
    ASSERT_EQ(uint32_t(Options[65]), size - 1);
    chip->memory = TestPattern(size, 77);
    chip->SetDataProtected(true);
    const std::vector<uint8_t> data = TestPattern(size, size);
    Load(data);

    ErrorFlag = 1;  // a failure of before is no failure of this operation
    EXPECT_EQ(session.Run(kOpErase), 0);
    EXPECT_TRUE(AllFF(chip->memory));
    EXPECT_EQ(session.Run(kOpBlankCheck), 0);
    EXPECT_EQ(session.Run(kOpWrite), 0);
    EXPECT_TRUE(chip->memory == data);
    EXPECT_EQ(session.Run(kOpVerify), 0);
    std::memset(CodeBuffer, 0, size);
    Options[65] = 0;
    EXPECT_EQ(session.Run(kOpRead), 0);
    EXPECT_TRUE(std::equal(data.begin(), data.end(), CodeBuffer));
    EXPECT_TRUE(session.PowerIsOff());
    session.sim.RemoveChip();
  }
}

// A bit that will not program is found at its chip address with the chip's
// byte, by the write and by verify: where the write reads a page back at once
// (every 4 KiB on AT29CX, every kilobyte on SST29EE), and between those pages
// by the read-back of the whole range that ends the write.
TEST_F(PageFlashTest, AStuckBitIsFoundAtItsChipAddress) {
  const struct {
    const Part& part;
    uint32_t address;
  } cases[] = {{k29C040A, 0x1010}, {k29C040A, 0x1410}, {k29EE010, 0x1410}, {k29EE010Fw2, 0x1490}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.part.tail) + " at " + std::to_string(c.address));
    auto chip = Start(c.part);
    std::vector<uint8_t> data = TestPattern(chip->memory.size(), 11);
    data[c.address] = 0x58;
    Load(data);
    chip->faults.StickBits(c.address, 0x02);  // stays 1: the chip holds 0x5A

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

// A range inside one page writes that page whole from the buffer start, and no
// other; a start off the page is refused before anything is sent.
TEST_F(PageFlashTest, AWriteTakesWholePagesFromTheRangesStart) {
  auto chip = Start(k29C040);
  const std::vector<uint8_t> data = TestPattern(0x100, 3);
  Load(data, 0x5000);
  session.Range(0x100, 0x17F, 0x5000);
  EXPECT_EQ(session.Run(kOpWrite), 0);
  for (uint32_t a = 0; a < chip->memory.size(); ++a) {
    const uint8_t expected = a >= 0x100 && a <= 0x1FF ? data[a - 0x100] : 0xFF;
    ASSERT_EQ(chip->memory[a], expected) << "chip address " << a;
  }
  session.sim.RemoveChip();

  chip = Start(k29C010A);
  session.Range(0x40, 0x1FFFF, 0);
  session.sim.recording = true;
  session.sim.ClearRecord();
  session.ui.log.clear();
  EXPECT_EQ(session.Run(kOpWrite), 1);
  EXPECT_EQ(session.ui.LogTexts(), std::vector<std::string>{"Старт. адрес должен быть кратен сектору  (0x80)!"});
  EXPECT_TRUE(session.sim.writes.empty());
  EXPECT_TRUE(AllFF(chip->memory));
}

// Protect keeps the data and turns the protection on; a plain write then
// changes nothing and fails its read-back. SST29EE's operation 20 turns it off
// and leaves the data as it was; AT29CX's erase does so as its first step.
TEST_F(PageFlashTest, ProtectionKeepsPlainWritesOut) {
  for (const Part* part : {&k29C010A, &k29EE010Fw2, &k29EE010}) {
    SCOPED_TRACE(std::string(part->tail) + " on firmware " + part->firmware);
    auto chip = Start(*part);
    const std::vector<uint8_t> first = TestPattern(chip->memory.size(), 1);
    const std::vector<uint8_t> second = TestPattern(chip->memory.size(), 2);
    Load(first);
    ASSERT_EQ(session.Run(kOpWrite), 0);

    EXPECT_EQ(session.Run(kOpProtect), 0);
    EXPECT_TRUE(chip->DataProtected());
    EXPECT_TRUE(chip->memory == first);
    Load(second);
    EXPECT_EQ(session.Run(kOpWrite), 1) << "a protected chip takes no plain write";
    EXPECT_TRUE(chip->memory == first);
    EXPECT_TRUE(session.PowerIsOff());

    if (std::string(part->tail).starts_with("SST29EE")) {
      EXPECT_EQ(session.Run(kOpUnprotect), 0);
      EXPECT_FALSE(chip->DataProtected());
      EXPECT_TRUE(chip->memory == first);
    } else {
      EXPECT_EQ(session.Run(kOpErase), 0);
      EXPECT_FALSE(chip->DataProtected());
    }
    EXPECT_EQ(session.Run(kOpWrite), 0);
    EXPECT_TRUE(chip->memory == second);
    session.sim.RemoveChip();
  }
}

// Another maker's part in the socket is neither erased nor written: erase and
// write read the identification first and name both.
TEST_F(PageFlashTest, EraseAndWriteRefuseAnotherChip) {
  for (const Part* part : {&k29C010A, &kAT29C256, &k29EE010}) {
    SCOPED_TRACE(part->tail);
    session.scope.Assume(2009, part->firmware);
    session.sim.SetIdentity(2009, part->firmware);
    Flash29CDescription other = *FindFlash29CPart(part->model);
    other.manufacturerId = 0x37;
    auto chip = std::make_shared<Flash29C>(other);
    chip->SetDataProtected(false);
    chip->memory.assign(chip->memory.size(), 0x5A);
    session.sim.InsertChip(chip, StandardSocketRow(chip->PinCount()));
    ASSERT_TRUE(session.Select(part->name, part->tail));
    session.sim.recording = false;
    Load(TestPattern(chip->memory.size(), 8));
    char ids[32];
    std::snprintf(ids, sizeof ids, "%02X %02X, прочитано 37 %02X", ExpectedId[0], ExpectedId[1], other.deviceId);
    const std::string said = std::string("Не та микросхема: ожидается ID ") + ids;
    ExpectAnotherChipRefused(session, said, [&] {
      return std::all_of(chip->memory.begin(), chip->memory.end(), [](uint8_t b) { return b == 0x5A; });
    });
    session.sim.RemoveChip();
  }
}

// Another maker's page-write flash that answers, on the SST29EE010's line:
// protection off and protection on read the identification first and name
// both chips; answered no, the chip's protection and data stay as they were;
// answered yes, its protection changes as the operator chose.
TEST_F(PageFlashTest, ProtectionOffAndOnAskBeforeAnotherChip) {
  session.scope.Assume(2009, k29EE010.firmware);
  session.sim.SetIdentity(2009, k29EE010.firmware);
  auto chip = std::make_shared<Flash29C>(*FindFlash29CPart("29C010A"));
  chip->memory = TestPattern(chip->memory.size(), 4);
  chip->SetDataProtected(true);
  session.sim.InsertChip(chip, StandardSocketRow(chip->PinCount()));
  ASSERT_TRUE(session.Select(k29EE010.name, k29EE010.tail));
  session.sim.recording = false;
  const std::vector<uint8_t> data = chip->memory;
  const std::string said = "Не та микросхема: ожидается ID BF 07, прочитано 1F D5";
  ExpectAnotherChipRefused(session, said, [&] { return chip->DataProtected(); }, {kOpUnprotect});
  ExpectAnotherChipRefused(session, said, [&] { return !chip->DataProtected(); }, {kOpProtect});
  EXPECT_TRUE(chip->memory == data);
}

// Identification reads the chip's own bytes by 12 V on A9, 28- and 32-pin.
TEST_F(PageFlashTest, IdentificationReadsTheChipsBytes) {
  for (const Part* part : {&k29C010A, &kAT29C256, &k29EE010}) {
    SCOPED_TRACE(part->tail);
    auto chip = Start(*part);
    char expected[8];
    std::snprintf(expected, sizeof expected, "%02x,%02x", chip->description().manufacturerId,
                  chip->description().deviceId);
    session.ui.log.clear();
    EXPECT_EQ(session.Run(kOpReadId), 0);
    EXPECT_EQ(session.ui.LogTexts(), std::vector<std::string>{expected});
    EXPECT_TRUE(session.PowerIsOff());
    session.sim.RemoveChip();
  }
}

// A chip that never ends its internal write fails the write and the erase; a
// weak supply ends every operation before anything reaches the chip. Neither
// leaves a pin powered.
TEST_F(PageFlashTest, ANeverReadyChipAndAWeakSupplyFail) {
  {
    SimulatorFaultsExpected busy("the chip still writing when its supply goes off");
    for (const Part* part : {&k29C010A, &k29EE010}) {
      SCOPED_TRACE(part->tail);
      auto chip = Start(*part);
      Load(TestPattern(chip->memory.size(), 5));
      chip->neverReady = true;
      EXPECT_EQ(session.Run(kOpWrite), 1);
      EXPECT_TRUE(session.PowerIsOff());
      EXPECT_EQ(session.Run(kOpErase), 1);
      EXPECT_TRUE(session.PowerIsOff());
      session.sim.RemoveChip();
    }
  }
  const struct {
    const Part& part;
    std::vector<int32_t> ops;
  } cases[] = {
      {k29C010A, {kOpErase, kOpBlankCheck, kOpWrite, kOpVerify, kOpProtect, kOpRead, kOpReadId}},
      {kAT29C256, {kOpErase, kOpWrite}},
      {k29EE010, {kOpUnprotect, kOpErase, kOpWrite, kOpProtect}},
  };
  for (const auto& c : cases) {
    auto chip = Start(c.part);
    Load(TestPattern(chip->memory.size(), 3));
    session.sim.weakSupply = true;
    for (int32_t op : c.ops) {
      SCOPED_TRACE(std::string(c.part.tail) + " op " + std::to_string(op));
      session.ui.log.clear();
      EXPECT_EQ(session.Run(op), 1);
      EXPECT_EQ(session.ui.LogTexts(), std::vector<std::string>{"Питание слабое!"});
      EXPECT_TRUE(session.PowerIsOff());
      EXPECT_TRUE(AllFF(chip->memory));
    }
    session.sim.weakSupply = false;
    session.sim.RemoveChip();
  }
}

}  // namespace
