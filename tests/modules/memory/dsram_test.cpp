// The NVRAM and static-RAM module (DSRAM, and TESTRAM for the static-RAM test)
// against the static RAM and NVRAM models in the simulated socket.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "catalogue/registry.h"
#include "ground/contract.h"
#include "ground/shell_state.h"
#include "link/commands.h"
#include "link/link_state.h"
#include "link/power_pins.h"
#include "modules/memory/memory_session.h"
#include "sim/chip_catalogue.h"
#include "sim/chips/static_ram.h"

namespace {

struct Part {
  const char* name;
  const char* tail;
  const char* model;
};

const Part kRows[] = {
    {"DS1220AB", "DSRAM 1", "DS1220AB"}, {"DS1225AB", "DSRAM 2", "DS1225AB"}, {"W24129", "TESTRAM 3", "W24129"},
    {"DS1230Y", "DSRAM 4", "DS1230Y"},   {"62512", "TESTRAM 5", "62512"},     {"DS1245Y", "DSRAM 6", "DS1245Y"},
    {"DS1249Y", "DSRAM 7", "DS1249Y"},   {"DS1250Y", "DSRAM 8", "DS1250Y"},
};
const Part& kDS1220 = kRows[0];
const Part& kDS1230 = kRows[3];
const Part& k62512 = kRows[4];
const Part& kDS1250 = kRows[7];

constexpr const char* kKeptOn = "the RAM test leaves the chip at 2.5 V so that a static RAM keeps its data";

class DsramTest : public testing::Test {
 protected:
  std::shared_ptr<StaticRam> Start(const Part& part, const std::string& firmware = "6.00") {
    session.scope.Assume(2009, firmware);
    session.sim.SetIdentity(2009, firmware);
    const StaticRamDescription* d = FindStaticRamPart(part.model);
    EXPECT_NE(d, nullptr) << part.model;
    auto chip = std::make_shared<StaticRam>(*d);
    session.sim.InsertChip(chip, StandardSocketRow(chip->PinCount()));
    EXPECT_TRUE(session.Select(part.name, part.tail));
    session.sim.recording = false;
    return chip;
  }
  void Load(const std::vector<uint8_t>& bytes) { std::copy(bytes.begin(), bytes.end(), CodeBuffer); }
  // The directive texts of the selection, up to "$end".
  static std::vector<std::string> DirectiveTexts() {
    std::vector<std::string> texts;
    for (size_t i = 0; i < kDirectiveCount && Directives[i] != nullptr; ++i) {
      texts.push_back(Directives[i]);
      if (texts.back() == "$end") break;
    }
    return texts;
  }
  int VccPin() const {
    for (int pin = 1; pin <= kSocketPins; ++pin)
      if (session.sim.pins[pin].vcc) return pin;
    return 0;
  }

  MemorySession session;
};

// Every row: write, verify, read back into a cleared buffer, on firmware 6 (pin
// map) and firmware 4 (configuration file); the chip is left at 2.5 V after each
// operation, and reading it changes none of its bytes.
TEST_F(DsramTest, RoundTripsThroughEveryRow) {
  SupplyLeftOnByDesign kept(kKeptOn);
  for (const char* firmware : {"6.00", "4.00"}) {
    for (const Part& part : kRows) {
      SCOPED_TRACE(std::string(part.name) + " on firmware " + firmware);
      auto chip = Start(part, firmware);
      const uint32_t size = uint32_t(chip->memory.size());
      ASSERT_EQ(uint32_t(ChipInfo[lastCodeAddress]), size - 1);
      const std::vector<uint8_t> data = TestPattern(size, size + firmware[0]);
      Load(data);

      ErrorFlag = 1;
      EXPECT_EQ(session.Run(kOpWrite), 0);
      const int losses = chip->DataLosses();
      EXPECT_TRUE(chip->memory == data);
      EXPECT_EQ(session.sim.vccMv, 2500);
      EXPECT_EQ(VccPin(), session.sim.SocketPinOf(chip->PinCount()));
      EXPECT_EQ(session.Run(kOpVerify), 0);
      std::memset(CodeBuffer, 0, size);
      Options[65] = 0;
      EXPECT_EQ(session.Run(kOpRead), 0);
      EXPECT_TRUE(std::equal(data.begin(), data.end(), CodeBuffer));
      EXPECT_TRUE(chip->memory == data) << "a read wrote to the chip";
      EXPECT_EQ(std::vector<int32_t>(Options + 64, Options + 67), (std::vector<int32_t>{0, int32_t(size - 1), 0}));
      EXPECT_EQ(session.sim.vccMv, 2500);
      EXPECT_EQ(chip->DataLosses(), losses);
      session.sim.RemoveChip();
      if (firmware[0] == '4') break;  // the DS1220, strobed by pin 29, is enough there
    }
  }
}

// An NVRAM left at 2.5 V answers and takes writes only a while after VCC is
// back: every operation that follows another still finds it working.
TEST_F(DsramTest, AnNvramServesEveryOperationThatFollowsAnother) {
  SupplyLeftOnByDesign kept(kKeptOn);
  for (const Part* part : {&kDS1220, &kDS1230}) {
    SCOPED_TRACE(part->name);
    auto chip = Start(*part);
    const std::vector<uint8_t> first = TestPattern(chip->memory.size(), 21);
    const std::vector<uint8_t> second = TestPattern(chip->memory.size(), 22);
    Load(first);
    ASSERT_EQ(session.Run(kOpWrite), 0);
    EXPECT_EQ(session.Run(kOpVerify), 0);
    Load(second);
    EXPECT_EQ(session.Run(kOpWrite), 0);
    EXPECT_TRUE(chip->memory == second);
    EXPECT_EQ(session.Run(kOpVerify), 0);
    EXPECT_EQ(session.Run(kOpVerify), 0);
    session.sim.RemoveChip();
  }
}

// The static-RAM test: between write and verify the chip stays at 2.5 V and a
// static RAM keeps its data; with VCC switched off in between, a static RAM has
// lost it and an NVRAM has not.
TEST_F(DsramTest, TheRamTestNeedsTheSupplyKeptBetweenWriteAndVerify) {
  SupplyLeftOnByDesign kept(kKeptOn);
  const struct {
    const Part& part;
    bool switchOff;
    int32_t verifyFails;
  } cases[] = {{k62512, false, 0}, {k62512, true, 1}, {kDS1230, true, 0}, {kDS1250, true, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.part.name) + (c.switchOff ? " switched off" : ""));
    auto chip = Start(c.part);
    Load(TestPattern(chip->memory.size(), 77));
    ASSERT_EQ(session.Run(kOpWrite), 0);
    const int losses = chip->DataLosses();
    if (c.switchOff) {
      SetVccPin(0);
      PutCmd1(0x1C);
      FlushCommands();
    }
    EXPECT_EQ(chip->DataLosses() > losses, c.verifyFails == 1);
    EXPECT_EQ(session.Run(kOpVerify), c.verifyFails);
    session.sim.RemoveChip();
  }
}

// TESTRAM is DSRAM's module under a second key: the same rows and directives.
TEST_F(DsramTest, TestRamIsTheSameModuleAsDsram) {
  ASSERT_TRUE(session.Select("62512", "TESTRAM 5"));
  const FamilyEntry testRam = CurrentEntry;
  const std::vector<std::string> testRamDirectives = DirectiveTexts();
  const std::vector<int32_t> testRamInfo(ChipInfo, ChipInfo + 8);
  ASSERT_TRUE(session.Select("62512", "DSRAM 5"));
  EXPECT_EQ(CurrentEntry, testRam);
  EXPECT_EQ(DirectiveTexts(), testRamDirectives);
  EXPECT_EQ(std::vector<int32_t>(ChipInfo, ChipInfo + 8), testRamInfo);
  EXPECT_EQ(UnpackPinMask(ChipInfo), 0u) << "no contact check";
}

// A cell that reads wrong is found at its address, with the chip's byte, by the
// write (which reads back every block it wrote) and by verify. A failure
// switches the supply off, which a static RAM does not survive: verify reads
// the cells as the write left them.
TEST_F(DsramTest, WriteAndVerifyFindABadCellAtItsAddress) {
  SupplyLeftOnByDesign kept(kKeptOn);
  for (const Part* part : {&kDS1220, &k62512}) {
    SCOPED_TRACE(part->name);
    auto chip = Start(*part);
    std::vector<uint8_t> data = TestPattern(chip->memory.size(), 5);
    const uint32_t bad = uint32_t(chip->memory.size()) - 0x123;
    data[bad] = 0x81;
    Load(data);
    chip->faults.misread.push_back({bad, 0x40});
    EXPECT_EQ(session.Run(kOpWrite), 1);
    EXPECT_EQ(ErrorAddress, int32_t(bad));
    EXPECT_EQ(ErrorValue, 0xC1);
    EXPECT_TRUE(session.PowerIsOff());
    chip->memory = data;
    EXPECT_EQ(session.Run(kOpVerify), 1);
    EXPECT_EQ(ErrorAddress, int32_t(bad));
    EXPECT_EQ(ErrorValue, 0xC1);
    EXPECT_TRUE(session.PowerIsOff());
    session.sim.RemoveChip();
  }
}

// The write takes whole blocks from address 0 up to the range's end, and not a
// byte past them.
TEST_F(DsramTest, AWriteStopsAtTheBlockOfTheRangesEnd) {
  SupplyLeftOnByDesign kept(kKeptOn);
  for (uint32_t end : {0x3FFFu, 0x7FFu, 0x4000u}) {
    SCOPED_TRACE(end);
    auto chip = Start(kDS1230);
    const std::vector<uint8_t> data = TestPattern(chip->memory.size(), end);
    Load(data);
    session.Range(0x400, end, 0x1234);  // start and buffer start do not apply
    EXPECT_EQ(session.Run(kOpWrite), 0);
    const uint32_t last = end | 0x3FF;
    for (uint32_t a = 0; a < chip->memory.size(); ++a)
      ASSERT_EQ(chip->memory[a], a <= last ? data[a] : 0x00) << "chip address " << a;
    session.sim.RemoveChip();
  }
}

// A weak supply ends every operation with only the supply's line and nothing
// switched on.
TEST_F(DsramTest, AWeakSupplyEndsEveryOperation) {
  for (const Part* part : {&kDS1220, &k62512}) {
    auto chip = Start(*part);
    Load(TestPattern(chip->memory.size(), 3));
    session.sim.weakSupply = true;
    for (int32_t op : {kOpWrite, kOpVerify, kOpRead}) {
      SCOPED_TRACE(std::string(part->name) + " op " + std::to_string(op));
      session.ui.log.clear();
      EXPECT_EQ(session.Run(op), 1);
      EXPECT_EQ(session.ui.LogTexts(), std::vector<std::string>{"Питание слабое!"});
      EXPECT_TRUE(session.PowerIsOff());
      // A static RAM forgets without power; an NVRAM shows that nothing was written.
      if (chip->description().batteryBacked) {
        EXPECT_TRUE(std::all_of(chip->memory.begin(), chip->memory.end(), [](uint8_t b) { return b == 0x00; }));
      }
    }
    session.sim.weakSupply = false;
    session.sim.RemoveChip();
  }
}

}  // namespace
