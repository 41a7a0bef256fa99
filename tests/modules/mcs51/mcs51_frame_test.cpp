// The parallel 8051 frame on its own: the address setter of each (bit, pin)
// table, the block loops with a gap and a bank, the 64-byte strobe reads, the
// write loop stepping over erased bytes, the identification check, the lock
// dispatcher and the contact values of the describe. The loops run against the
// AT89 model with the AT89S8252's line selected (its package and levels).
#include "modules/mcs51/mcs51_frame.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "catalogue/device_list.h"
#include "ground/shell_state.h"
#include "link/commands.h"
#include "link/link_state.h"
#include "link/power_pins.h"
#include "modules/mcs51/mcs51_session.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Copies out what is queued at this moment, so a test has to empty the queue first or it compares
// leftovers too.
Bytes Queued() { return Bytes(CommandBuffer, CommandBuffer + CommandLength); }

TEST(Mcs51Frame, TheAddressSetterDrivesTheLinesOfItsTable) {
  constexpr AddressLine kBit14On14[] = {{8, 21}, {9, 22}, {10, 23}, {11, 24}, {12, 25}, {13, 26}, {14, 14}, {15, 15}};
  constexpr AddressLine kBit14On10[] = {{8, 21}, {9, 22}, {10, 23}, {11, 24}, {12, 25}, {13, 26}, {14, 10}};
  constexpr AddressLine kSixteenBits[] = {{8, 21},  {9, 22},  {10, 23}, {11, 24}, {12, 25},
                                          {13, 26}, {14, 27}, {15, 28}, {16, 17}};
  // Bits 12 to 15 have no line here, so address 0xFFFF must queue four pin commands and drop the
  // rest.
  constexpr AddressLine kTwelveBits[] = {{8, 21}, {9, 22}, {10, 23}, {11, 24}};
  // In the expected bytes 8 raises the pin that follows it and 9 lowers it. For 0x2A5C, port 0
  // gets 0x5C and the high part 0x2A is 101010 in binary: bit 8 is 0 and gives 9, 21, bit 9 is 1
  // and gives 8, 22, and so on up to bit 13 with 8, 26.
  const struct {
    const char* what;
    std::span<const AddressLine> lines;
    uint32_t address;
    Bytes queued;  // port 0, then the pins in table order
  } cases[] = {
      {"bits 8-13", kMcs51Bits8To13, 0x2A5C, {0x10, 0x5C, 9, 21, 8, 22, 9, 23, 8, 24, 9, 25, 8, 26}},
      {"bit 14 on 14, 15 on 15", kBit14On14, 0xC0FF, {0x10, 0xFF, 9, 21, 9, 22, 9, 23, 9, 24, 9, 25, 9, 26, 8, 14, 8, 15}},
      {"bit 14 on 10", kBit14On10, 0x4123, {0x10, 0x23, 8, 21, 9, 22, 9, 23, 9, 24, 9, 25, 9, 26, 8, 10}},
      {"bits 8-15 and 16 on 17", kSixteenBits, 0x18001,
       {0x10, 0x01, 9, 21, 9, 22, 9, 23, 9, 24, 9, 25, 9, 26, 9, 27, 8, 28, 8, 17}},
      {"bits 8-11", kTwelveBits, 0xFFFF, {0x10, 0xFF, 8, 21, 8, 22, 8, 23, 8, 24}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const Mcs51Bus bus{c.lines, kAtmelModePins};
    Mcs51State s(bus);
    ResetCommandQueue();
    Mcs51SetAddress(s, c.address);
    EXPECT_EQ(Queued(), c.queued);
    // The step moves port 0 only, and wraps within it.
    ResetCommandQueue();
    // After 0xC0FF the step queues 0x00 with no carry into bit 8, so code that crosses a 256-byte
    // boundary has to set the full address again.
    Mcs51NextAddress(s);
    EXPECT_EQ(Queued(), (Bytes{0x10, uint8_t(c.address + 1)}));
  }
  ResetCommandQueue();
}

// The AT89S8252 selected and in the socket; a frame state of the same bus for
// the loops under test, in the chip's read mode.
class Mcs51LoopTest : public testing::Test {
 protected:
  // The loops take their buffer, options and range from s, which is filled by hand here. The chip
  // gets a copy of image, so image stays the reference whatever happens to the chip. A last
  // address of 0x3FF gives four blocks of 256 bytes.
  void SetUp() override {
    chip = session.Insert("AT89S8252");
    ASSERT_TRUE(session.SelectListed("AT89S8252"));
    s.buffer = CodeBuffer;
    s.arg = Options;
    s.lastAddress = 0x3FF;
    image = TestPattern(chip->code.size(), 21);
    chip->code = image;
  }
  // An error the simulator recorded fails the test even when every check in its body passed.
  void TearDown() override { EXPECT_EQ(session.sim.errors, std::vector<std::string>{}); }
  // A finished pass leaves the supply off, so each pass needs its own call.
  bool EnterRead() {
    if (!Mcs51EnterProgramMode(5000, 12000)) return false;
    SetMcs51Mode(s, {kPortModeRead51, "LL-HH", {}});
    return Mcs51ApplyVpp();
  }

  Mcs51Session session;
  std::shared_ptr<At89Flash> chip;
  Mcs51Bus bus{kMcs51Bits8To13, kAtmelModePins};
  // Must stay declared after bus: members are built in declaration order, and this one is built
  // from bus.
  Mcs51State s{bus};
  Bytes image;
};

// Block 0x100 is a gap; buffer 0x300 up holds a bank the chip answers at 0.
void GapAndBank(Mcs51State&, Mcs51Block& b) {
  // One jump clears the whole gap for both block sizes; with 64-byte blocks the loop goes from
  // 0x100 straight to 0x200 and does not stop at 0x140. In the bank, buffer 0x340 reads chip
  // address 0x40.
  if (b.buffer == 0x100) b.buffer = 0x200;
  if (b.buffer >= 0x300) b.chip = b.buffer - 0x300;
}

void LatchData(Mcs51State&) { PutCmd1(kCmd51LatchData); }

TEST_F(Mcs51LoopTest, BlockLoopsSkipGapsAndReadBanks) {
  for (uint32_t blockSize : {256u, 64u}) {
    SCOPED_TRACE(blockSize);
    const Mcs51Reads how{.blockSize = blockSize, .strobe = LatchData, .atBlock = GapAndBank};
    // The filler makes an untouched gap visible: a read that strayed into it would replace the
    // 0x11 bytes.
    std::memset(CodeBuffer, 0x11, 0x400);
    session.sim.ClearRecord();
    ASSERT_TRUE(EnterRead());
    EXPECT_TRUE(Mcs51ReadBlocks(s, Mcs51Pass::kRead, how));
    // Blocks 0x000, 0x200 and 0x300 cost one command each and the gap none. With 64-byte blocks
    // this command is not used at all.
    EXPECT_EQ(session.sim.TraceWith("block read 256").size(), blockSize == 256 ? 3u : 0u);
    EXPECT_TRUE(std::equal(image.begin(), image.begin() + 0x100, CodeBuffer));
    EXPECT_EQ(Bytes(CodeBuffer + 0x100, CodeBuffer + 0x200), Bytes(0x100, 0x11)) << "the gap";
    EXPECT_TRUE(std::equal(image.begin() + 0x200, image.begin() + 0x300, CodeBuffer + 0x200));
    EXPECT_TRUE(std::equal(image.begin(), image.begin() + 0x100, CodeBuffer + 0x300)) << "the bank";
    EXPECT_TRUE(session.PowerIsOff());

    ASSERT_TRUE(EnterRead());
    EXPECT_TRUE(Mcs51ReadBlocks(s, Mcs51Pass::kVerify, how));
    CodeBuffer[0x3A7] ^= 0x40;  // the bank's byte 0xA7
    ASSERT_TRUE(EnterRead());
    EXPECT_FALSE(Mcs51ReadBlocks(s, Mcs51Pass::kVerify, how));
    EXPECT_EQ(ErrorFlag, 1);
    // The error address counts in the buffer, 0x3A7, not in the chip, 0xA7, while the error value
    // is the byte the chip gave.
    EXPECT_EQ(ErrorAddress, 0x3A7);
    EXPECT_EQ(ErrorValue, image[0xA7]);
    EXPECT_TRUE(session.PowerIsOff());
    ErrorFlag = 0;
  }
}

// Blank check of a chip whose last address ends inside a block: only its bytes count.
TEST_F(Mcs51LoopTest, APartBlockComparesOnlyTheChipsBytes) {
  std::fill(chip->code.begin(), chip->code.end(), 0xFF);
  chip->code[0x180] = 0x00;
  // The only programmed byte, 0x180, lies one past the end here and is ignored. With the last
  // address at 0x180 it is the final byte and must be found, so the bound is inclusive.
  s.lastAddress = 0x17F;
  ASSERT_TRUE(EnterRead());
  EXPECT_TRUE(Mcs51ReadBlocks(s, Mcs51Pass::kBlankCheck));
  s.lastAddress = 0x180;
  ASSERT_TRUE(EnterRead());
  EXPECT_FALSE(Mcs51ReadBlocks(s, Mcs51Pass::kBlankCheck));
  EXPECT_EQ(ErrorAddress, 0x180);
  ErrorFlag = 0;
}

void ProgramAt89(Mcs51State&, uint8_t b) {
  PutCmd2(kCmd51DataPort, b);
  SetPinHigh(Pin51::P2(7));
  SetPinLow(Pin51::kProg);
  PutCmd1(kCmd51Wait19);
  SetPinHigh(Pin51::kProg);
  PutCmd1(kCmd51ShortWait);
  PutCmd1(kCmd51ShortWait);
  SetPinLow(Pin51::P2(7));
}

void SkipBlock1(Mcs51State&, Mcs51Block& b) {
  if (b.buffer == 0x100) b.buffer = 0x200;
}

TEST_F(Mcs51LoopTest, TheWriteLoopStepsOverGapsAndErasedBytes) {
  // SetUp filled the first chip with a pattern; this one starts erased, which the 0xFF expected in
  // the gap relies on.
  chip = session.Insert("AT89S8252");
  Bytes data = TestPattern(0x400, 8);
  std::fill(data.begin() + 0x40, data.begin() + 0x80, 0xFF);
  std::copy(data.begin(), data.end(), CodeBuffer);
  ASSERT_TRUE(Mcs51EnterProgramMode(5000, 12000));
  SetMcs51Mode(s, {kPortModeDrive51, "LH-HH", {}});
  Mcs51SetAddress(s, 0);
  ASSERT_TRUE(Mcs51ApplyVpp());
  session.sim.ClearRecord();
  Mcs51WriteBytes(s, {.flushEvery = 32, .program = ProgramAt89, .skipErased = true, .atBlock = SkipBlock1});
  EXPECT_EQ(ErrorFlag, 0);
  EXPECT_TRUE(session.PowerIsOff());
  // Counts 0xFF bytes outside the skipped block only. Each other byte there costs one data port
  // command, and this count is what proves the skipping, since a programmed 0xFF would leave the
  // chip looking the same.
  const size_t erased = size_t(std::count(data.begin(), data.begin() + 0x100, 0xFF)) +
                        size_t(std::count(data.begin() + 0x200, data.end(), 0xFF));
  EXPECT_EQ(session.sim.TraceWith("data port").size(), 0x300 - erased);
  for (uint32_t a = 0; a < 0x400; ++a) {
    const uint8_t expected = a >= 0x100 && a < 0x200 ? 0xFF : data[a];
    ASSERT_EQ(chip->code[a], expected) << a;
  }
}

bool ReadsOk(Mcs51State&) { return true; }
bool ReadFails(Mcs51State&) {
  ErrorFlag = 1;
  return false;
}

TEST(Mcs51Frame, TheIdentificationCheck) {
  Mcs51Session session;
  Mcs51Bus bus{kMcs51Bits8To13, kAtmelModePins};
  Mcs51State s(bus);
  // The default check compares two bytes, so 1E 72 01 passes against 1E 72 02 until bytes is 3.
  // When the operator goes on, the mismatch is still logged but the refusal text is not.
  const struct {
    const char* what;
    Bytes read, expected;
    Mcs51IdCheck check;
    bool (*readId)(Mcs51State&);
    bool passes;
    std::vector<std::string> log;
    bool goOn = false;  // the operator's answer to the wrong-chip question
  } cases[] = {
      {"no bytes expected", {0x1E, 0x51, 0xFF}, {0, 0, 0}, {}, ReadsOk, true, {"R=(1e,51)  S=(00,00)"}},
      {"two bytes", {0x1E, 0x72, 0x01}, {0x1E, 0x72, 0x02}, {}, ReadsOk, true, {"R=(1e,72)  S=(1e,72)"}},
      {"the third byte counts", {0x1E, 0x72, 0x01}, {0x1E, 0x72, 0x02}, {.bytes = 3, .logPairs = false}, ReadsOk,
       false, {"Не та микросхема: ожидается ID 1E 72 02, прочитано 1E 72 01"}},
      {"another chip, with a text", {0x1E, 0x52}, {0x1E, 0x51}, {.logPairs = false, .refusal = "Ошибка модели!"},
       ReadsOk, false, {"Не та микросхема: ожидается ID 1E 51, прочитано 1E 52", "Ошибка модели!"}},
      {"another chip the operator goes on with", {0x1E, 0x52}, {0x1E, 0x51},
       {.logPairs = false, .refusal = "Ошибка модели!"}, ReadsOk, true,
       {"Не та микросхема: ожидается ID 1E 51, прочитано 1E 52"}, true},
      {"no signature read: a stale one does not pass", {0x1E, 0x72}, {0x1E, 0x72}, {}, ReadFails, false, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Some cases give two bytes only; without the clearing, the third would be left from the case
    // before.
    std::fill(std::begin(LastReadId), std::end(LastReadId), 0);
    std::fill(std::begin(ExpectedId), std::end(ExpectedId), 0);
    std::copy(c.read.begin(), c.read.end(), LastReadId);
    std::copy(c.expected.begin(), c.expected.end(), ExpectedId);
    session.ui.log.clear();
    session.ui.answers = {c.goOn};
    // Set beforehand so that a pass has to clear the flag itself.
    ErrorFlag = 1;
    EXPECT_EQ(CheckMcs51Id(s, c.readId, c.check), c.passes);
    EXPECT_EQ(ErrorFlag, c.passes ? 0 : 1);
    EXPECT_EQ(session.ui.LogTexts(), c.log);
  }
  ErrorFlag = 0;
}

// The lock stops at the first cycle that stops (its supply was weak) and
// reports it; the cycles after it do not run.
std::vector<uint8_t> Cycles;
// Switches the supply on, so the later check that it is off says something about the lock.
bool Enter(Mcs51State&) {
  SetVccPin(40);
  return true;
}
// Records the pattern before deciding, so the cycle that stops is in the list too. It decides by
// the length of the list, which therefore has to be cleared before each run.
bool SecondCycleStops(Mcs51State&, uint8_t pattern) {
  Cycles.push_back(pattern);
  if (Cycles.size() < 2) return true;
  PowerDown();
  ErrorFlag = 1;  // as CheckPower leaves it
  return false;
}

TEST(Mcs51Frame, TheLockStopsAtTheFirstCycleThatStops) {
  Mcs51Session session;
  Mcs51Bus bus{kMcs51Bits8To13, kAtmelModePins};
  Mcs51State s(bus);
  s.arg = Options;
  constexpr Mcs51LockChoice kChoices[] = {{1, {0x7F}}, {3, {0x7F, 0xBF, 0xDF}}};
  // Picks the second entry, counted from 0: 0x7F runs, 0xBF stops, 0xDF must not run.
  Options[128] = 1;
  Cycles.clear();
  EXPECT_FALSE(RunMcs51Lock(s, {.choices = kChoices, .enter = Enter, .cycle = SecondCycleStops}));
  EXPECT_EQ(Cycles, (std::vector<uint8_t>{0x7F, 0xBF}));
  EXPECT_EQ(ErrorFlag, 1);
  EXPECT_TRUE(session.PowerIsOff());

  ErrorFlag = 0;
  // The first entry has a single pattern, so the stopping second cycle is never reached and the
  // lock succeeds.
  Options[128] = 0;
  Cycles.clear();
  EXPECT_TRUE(RunMcs51Lock(s, {.choices = kChoices, .enter = Enter, .cycle = SecondCycleStops}));
  EXPECT_EQ(ErrorFlag, 0);
  EXPECT_TRUE(session.PowerIsOff());
}

TEST(Mcs51Frame, TheDescribeReportsTheContactOfItsKind) {
  Mcs51Bus bus{kMcs51Bits8To13, kAtmelModePins};
  Mcs51State s(bus);
  s.lastAddress = 0x0FFF;
  // Set for all three cases, so the contact values must follow the kind asked for and not the mere
  // presence of a placement. The placement's mask is 40 bits with bits 9, 20 and 31 clear.
  s.placement = kMcs51Adapter44;
  const struct {
    Mcs51Contact kind;
    int32_t gnd;
    uint64_t mask;
  } cases[] = {{Mcs51Contact::kSocket40, 20, SocketPins(1, 40)},
               {Mcs51Contact::kPlacement, 20, 0xFF'7FEF'FDFFull},
               {Mcs51Contact::kNone, 0, 0}};
  for (const auto& c : cases) {
    const ChipDescription chip = Mcs51Chip(s, c.kind);
    EXPECT_EQ(chip.lastCodeAddress, 0x0FFF);
    EXPECT_EQ(chip.gndPin, c.gnd);
    EXPECT_EQ(chip.contactMask, c.mask);
  }
}

}  // namespace
