// The PIC16C5x (P16C54, P16C57) and PIC17C4x (P17C4X) EPROM modules in
// parallel mode against the simulated programmer and chips: the bytes of one
// programmed word and of the chip clock; blank check, write, verify and read
// back end to end; a slow cell found by verify at its address; IDs and
// configuration; a weak supply and a refused line.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "ground/contract.h"
#include "ground/shell_state.h"
#include "modules/pic/pic_session.h"
#include "sim/chip_catalogue.h"
#include "sim/chips/pic16c5x.h"
#include "sim/chips/pic17c4x.h"
#include "sim/config_pic_eprom.h"

namespace {

using Bytes = std::vector<uint8_t>;

Bytes SetLine(uint8_t line) { return {0x0A, 0x12, line}; }
Bytes ClearLine(uint8_t line) { return {0x0A, 0x12, uint8_t(line | 0x80)}; }

Bytes Join(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// Every bulk write of the record, one after the other.
Bytes Stream(const SimProgrammer& sim) {
  Bytes all;
  for (const Bytes& w : sim.writes) all.insert(all.end(), w.begin(), w.end());
  return all;
}

bool Holds(const Bytes& hay, const Bytes& needle) {
  return std::search(hay.begin(), hay.end(), needle.begin(), needle.end()) != hay.end();
}

// The first bulk write that starts with `head`; empty when none.
Bytes WriteStartingWith(const SimProgrammer& sim, const Bytes& head) {
  for (const Bytes& w : sim.writes)
    if (w.size() >= head.size() && std::equal(head.begin(), head.end(), w.begin())) return w;
  return {};
}

// 12-bit and 16-bit program images with every bit pattern and some blank words.
std::vector<uint16_t> Image(size_t words, uint16_t mask, uint32_t seed) {
  std::vector<uint16_t> image = WordPattern(words, seed);
  const std::vector<uint8_t> bytes = TestPattern(2 * words, seed + 7);
  for (size_t w = 0; w < words; ++w) image[w] = uint16_t((bytes[2 * w] | bytes[2 * w + 1] << 8) & mask);
  return image;
}

// --- Seating the simulated chips ---------------------------------------------------

std::shared_ptr<Pic16c5x> Seat16c5x(PicSession& session, const std::string& part) {
  auto chip = std::make_shared<Pic16c5x>(*FindPic16c5xPart(part));
  session.sim.InsertChip(chip, StandardSocketRow(chip->PinCount()));
  return chip;
}

enum class Seat17 { kDip40, kTqfp44, kPlcc44 };

// The 40-pin part lies turned end for end below model 3100.
std::shared_ptr<Pic17c4x> Seat17c4x(PicSession& session, const std::string& part, Seat17 seat) {
  auto chip = std::make_shared<Pic17c4x>(*FindPic17c4xPart(part));
  const char* configuration = seat == Seat17::kTqfp44   ? "pic17TQFP44"
                              : seat == Seat17::kPlcc44 ? "pic17PLCC44"
                              : session.sim.model < 3100 ? "pic17dip40"
                                                         : "pic17dip40std";
  session.sim.InsertChipAt(chip, Pic17SocketPins(configuration));
  return chip;
}

// --- Bytes on the wire ---------------------------------------------------------------

// One program word: the data registers, line 2 framing the pulse waits, the
// strobe with the bus turned round, the counter on; the speed box gives
// P16C57 one to three waits, P16C54 always two.
TEST(PicParallelModules, OneProgramWordOnTheLines) {
  const struct {
    const char* part;
    const char* tail;
    int speed;  // Options [129]; -1: no box
    int pulses;
  } cases[] = {
      {"PIC16C54", "P16C54 1 cfg=0 cfa=4095", -1, 2},
      {"PIC16C57", "P16C57 2 cfg=0 cfa=4095", 0, 1},
      {"PIC16C57", "P16C57 2 cfg=0 cfa=4095", 1, 2},
      {"PIC16C57", "P16C57 2 cfg=0 cfa=4095", 2, 3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.tail) + " speed " + std::to_string(c.speed));
    PicSession session;
    Seat16c5x(session, c.part);
    ASSERT_TRUE(session.Select(c.part, c.tail));
    if (c.speed >= 0) Options[129] = c.speed;
    std::fill(CodeBuffer, CodeBuffer + 0x1000, 0xFF);
    CodeBuffer[0] = 0xA3;
    CodeBuffer[1] = 0x05;
    session.sim.ClearRecord();
    EXPECT_EQ(session.Run(kOpWrite), 0);
    const Bytes word = Join({{0x0A, 0x10, 0x03, 0x0A, 0x11, 0x5A}, SetLine(2), Bytes(size_t(c.pulses), 0x19),
                             ClearLine(2), ClearLine(1), SetLine(2), ClearLine(2), SetLine(1), ClearLine(3), SetLine(3)});
    const Bytes first = WriteStartingWith(session.sim, Bytes(word.begin(), word.begin() + 6));
    ASSERT_GE(first.size(), word.size());
    EXPECT_TRUE(std::equal(word.begin(), word.end(), first.begin()));
    // Before it the configuration word got all ones with one long wait.
    const Bytes allOnes = Join({{0x0A, 0x10, 0x0F, 0x0A, 0x11, 0xFF}, SetLine(2), {0x1B}, ClearLine(2)});
    EXPECT_TRUE(Holds(Stream(session.sim), allOnes));
    EXPECT_TRUE(session.PowerIsOff());
  }
}

// P17C4X: ports 0 and 1 take the high and low byte, line 2 low for one short
// wait is the pulse, then the bus is released and line 3 runs the word cycle.
TEST(PicParallelModules, P17c4xProgramWordOnTheLines) {
  PicSession session;
  Seat17c4x(session, "PIC17C42", Seat17::kDip40);
  ASSERT_TRUE(session.Select("PIC17C42", "P17C4X 0 fla=2048 pm=2 pkg=40 cfg=0"));
  std::fill(CodeBuffer, CodeBuffer + 0x1000, 0xFF);
  CodeBuffer[2] = 0x34;
  CodeBuffer[3] = 0x12;
  session.sim.ClearRecord();
  EXPECT_EQ(session.Run(kOpWrite), 0);
  const Bytes cycle = Join({ClearLine(3), {0x00}, SetLine(3), {0x00}});
  const Bytes word = Join({SetLine(4), {0x10, 0x12, 0x11, 0x34}, ClearLine(2), {0x1A}, SetLine(2), ClearLine(4), cycle,
                           cycle, cycle});
  const Bytes second = WriteStartingWith(session.sim, Bytes(word.begin(), word.begin() + 7));
  ASSERT_GE(second.size(), word.size());
  EXPECT_TRUE(std::equal(word.begin(), word.end(), second.begin()));
  EXPECT_TRUE(session.PowerIsOff());
}

// The chip clock: line 5 cleared to start and set to stop below firmware 5;
// from firmware 5 the clock pin is OSC1's socket pin (39 turned, 19 in the
// straight position of models 3100 and up, 39 on the adapters) and 0 to stop.
TEST(PicParallelModules, P17c4xClockByFirmwareAndModel) {
  const struct {
    int32_t model;
    const char* firmware;
    const char* tail;
    Seat17 seat;
    int clockPin;  // 0: line 5
  } cases[] = {
      {3000, "4.00", "P17C4X 0 fla=2048 pm=2 pkg=40 cfg=0", Seat17::kDip40, 0},
      {3100, "4.00", "P17C4X 0 fla=2048 pm=2 pkg=40 cfg=0", Seat17::kDip40, 0},
      {3000, "6.00", "P17C4X 0 fla=2048 pm=2 pkg=40 cfg=0", Seat17::kDip40, 39},
      {3100, "6.00", "P17C4X 0 fla=2048 pm=2 pkg=40 cfg=0", Seat17::kDip40, 19},
      {3200, "6.00", "P17C4X 0 fla=2048 pm=2 pkg=40 cfg=0", Seat17::kDip40, 19},
      {3100, "6.00", "P17C4X 0 fla=2048 pm=0 pkg=45 cfg=0", Seat17::kTqfp44, 39},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.model) + " " + c.firmware + " " + c.tail);
    PicSession session(c.model, c.firmware);
    Seat17c4x(session, "PIC17C42", c.seat);
    ASSERT_TRUE(session.Select("PIC17C42", c.tail));
    session.sim.ClearRecord();
    EXPECT_EQ(session.Run(kOpReadConfig), 0);
    const Bytes all = Stream(session.sim);
    if (c.clockPin == 0) {
      EXPECT_TRUE(Holds(all, ClearLine(5)));
      const Bytes on = ClearLine(5), off = SetLine(5);
      const auto lastOff = std::find_end(all.begin(), all.end(), off.begin(), off.end());
      const auto lastOn = std::find_end(all.begin(), all.end(), on.begin(), on.end());
      EXPECT_GT(lastOff, lastOn) << "the clock stops last";
      EXPECT_FALSE(Holds(all, {0x0E, 0x17}));
    } else {
      EXPECT_TRUE(Holds(all, {0x0E, 0x17, uint8_t(c.clockPin), 0x00}));
      EXPECT_EQ(session.sim.clockPin, 0);
      EXPECT_FALSE(Holds(all, ClearLine(5)));
    }
    EXPECT_TRUE(session.PowerIsOff());
    EXPECT_TRUE(session.sim.errors.empty()) << session.sim.errors.front();
  }
}

// --- Round trips -----------------------------------------------------------------------

struct Trip {
  const char* part;  // the simulator's chip
  const char* name;  // the device line
  int32_t model;
  const char* firmware;
  Seat17 seat = Seat17::kDip40;
};

class Pic16c5xRoundTrip : public testing::TestWithParam<Trip> {};

TEST_P(Pic16c5xRoundTrip, BlankWriteVerifyReadAndConfigure) {
  const Trip& c = GetParam();
  PicSession session(c.model, c.firmware);
  std::shared_ptr<Pic16c5x> chip = Seat16c5x(session, c.part);
  ASSERT_TRUE(session.SelectListed(c.name));
  EXPECT_TRUE(session.ui.messages.empty()) << session.ui.messages.front();
  session.sim.recording = false;
  const uint32_t words = uint32_t(chip->program.size());
  ASSERT_EQ(ChipInfo[lastCodeAddress], int32_t(2 * words - 1));
  const bool speedBox = std::string(ListedTail(c.name)).rfind("P16C57 ", 0) == 0;
  if (speedBox) Options[129] = 1;  // two pulses, as P16C54 gives

  // Blank; a programmed configuration word stops the check before any program
  // word, one with CP programmed as protected; a programmed last word is found
  // at its address.
  EXPECT_EQ(session.Run(kOpBlankCheck), 0);
  chip->config = 0xFFB;
  EXPECT_EQ(session.Run(kOpBlankCheck), 1);
  EXPECT_EQ(session.ui.LastLog(), "Конф. не очищена!");
  chip->config = 0xFF7;
  EXPECT_EQ(session.Run(kOpBlankCheck), 1);
  EXPECT_EQ(session.ui.LastLog(), "ИМС защищена!");
  chip->config = 0xFFF;
  chip->program[words - 1] = 0x7A5;
  EXPECT_EQ(session.Run(kOpBlankCheck), 1);
  EXPECT_EQ(ErrorAddress, int32_t(2 * (words - 1)));
  EXPECT_EQ(ErrorValue, 0xA5);
  chip->program[words - 1] = 0xFFF;

  // The image from word 0, the configuration word left blank; the buffer's bits
  // above bit 11 (a loaded file's fill) are no difference to verify.
  const std::vector<uint16_t> image = Image(words, 0xFFF, words);
  const std::vector<uint8_t> bytes = ImageOf(image);
  std::copy(bytes.begin(), bytes.end(), CodeBuffer);
  EXPECT_EQ(session.Run(kOpWrite), 0);
  EXPECT_EQ(chip->program, image);
  EXPECT_EQ(chip->config, 0xFFF);
  for (uint32_t w = 0; w < words; ++w) CodeBuffer[2 * w + 1] |= 0xF0;
  EXPECT_EQ(session.Run(kOpVerify), 0);
  std::fill(CodeBuffer, CodeBuffer + bytes.size(), 0xEE);
  EXPECT_EQ(session.Run(kOpRead), 0);
  EXPECT_TRUE(std::equal(bytes.begin(), bytes.end(), CodeBuffer));

  // A cell that needs 300 µs stays blank under two pulses and the write's own
  // read-back and verify find it; P16C57's three pulses program it.
  chip->EraseByLight();
  const uint32_t slow = words / 2 + 3;
  chip->faults.slow.push_back({slow, 300'000});
  std::vector<uint16_t> slowImage = image;
  slowImage[slow] = 0x5A5;
  const std::vector<uint8_t> slowBytes = ImageOf(slowImage);
  std::copy(slowBytes.begin(), slowBytes.end(), CodeBuffer);
  for (int32_t op : {kOpWrite, kOpVerify}) {
    EXPECT_EQ(session.Run(op), 1) << op;
    EXPECT_EQ(ErrorAddress, int32_t(2 * slow)) << op;
    EXPECT_EQ(ErrorValue, 0xFF) << op;
  }
  EXPECT_EQ(chip->program[slow], 0xFFF);
  if (speedBox) {
    chip->EraseByLight();
    Options[129] = 2;
    EXPECT_EQ(session.Run(kOpWrite), 0);
    EXPECT_EQ(session.Run(kOpVerify), 0);
  }

  // ID 0x1234 as the nibbles 1, 2, 3, 4 after the last program word; the
  // oscillator box (XT) in bits 1..0; WDT off; read back into the boxes.
  Options[64] = 0x1234;
  Options[0] = 0xFFB;
  Options[128] = 1;
  EXPECT_EQ(session.Run(kOpWriteConfig), 0);
  EXPECT_EQ(std::vector<uint16_t>(chip->ids.begin(), chip->ids.end()), (std::vector<uint16_t>{1, 2, 3, 4}));
  EXPECT_EQ(chip->config & 0x00F, 0x009);
  Options[64] = 0;
  Options[0] = 0;
  Options[128] = 3;
  EXPECT_EQ(session.Run(kOpReadConfig), 0);
  EXPECT_EQ(Options[64], 0x1234);
  EXPECT_EQ(Options[0] & 0x00F, 0x009);
  EXPECT_EQ(Options[128], 1);
  // A second configuration write cannot set a programmed bit back: said, not passed.
  Options[0] = 0xFFF;
  Options[128] = 3;
  EXPECT_EQ(session.Run(kOpWriteConfig), 1);
  EXPECT_EQ(session.ui.LastLog(), "Ошибка записи конфигурации!");
  EXPECT_TRUE(session.PowerIsOff());
  EXPECT_TRUE(session.sim.errors.empty()) << session.sim.errors.front();
}

INSTANTIATE_TEST_SUITE_P(Parts, Pic16c5xRoundTrip,
                         testing::Values(Trip{"PIC16C54", "PIC16C54", 3000, "4.00"},
                                         Trip{"PIC16C58", "PIC16C58", 3000, "6.00"},
                                         Trip{"PIC16C55", "PIC16C55", 3100, "4.00"},
                                         Trip{"PIC16C57", "PIC16C57", 3100, "6.00"}));

class Pic17c4xRoundTrip : public testing::TestWithParam<Trip> {};

TEST_P(Pic17c4xRoundTrip, BlankWriteVerifyReadAndConfigure) {
  const Trip& c = GetParam();
  PicSession session(c.model, c.firmware);
  std::shared_ptr<Pic17c4x> chip = Seat17c4x(session, c.part, c.seat);
  ASSERT_TRUE(session.SelectListed(c.name));
  EXPECT_TRUE(session.ui.messages.empty()) << session.ui.messages.front();
  session.sim.recording = false;
  const uint32_t words = uint32_t(chip->program.size());
  ASSERT_EQ(ChipInfo[lastCodeAddress], int32_t(2 * words - 1));

  // Blank; every byte compared: 0xFFFE fails at its low byte, 0xFEFF at its high one.
  EXPECT_EQ(session.Run(kOpBlankCheck), 0);
  chip->program[words - 1] = 0xFFFE;
  EXPECT_EQ(session.Run(kOpBlankCheck), 1);
  EXPECT_EQ(ErrorAddress, int32_t(2 * (words - 1)));
  EXPECT_EQ(ErrorValue, 0xFE);
  chip->program[words - 1] = 0xFEFF;
  EXPECT_EQ(session.Run(kOpBlankCheck), 1);
  EXPECT_EQ(ErrorAddress, int32_t(2 * (words - 1) + 1));
  EXPECT_EQ(ErrorValue, 0xFE);
  chip->program[words - 1] = 0xFFFF;

  const std::vector<uint16_t> image = Image(words, 0xFFFF, words);
  const std::vector<uint8_t> bytes = ImageOf(image);
  std::copy(bytes.begin(), bytes.end(), CodeBuffer);
  EXPECT_EQ(session.Run(kOpWrite), 0);
  EXPECT_EQ(chip->program, image);
  EXPECT_EQ(session.Run(kOpVerify), 0);
  std::fill(CodeBuffer, CodeBuffer + bytes.size(), 0xEE);
  EXPECT_EQ(session.Run(kOpRead), 0);
  EXPECT_TRUE(std::equal(bytes.begin(), bytes.end(), CodeBuffer));

  // A cell that needs more than the pulse stays blank; the write's own
  // read-back and verify find it.
  chip->EraseByLight();
  const uint32_t slow = words / 2 + 5;
  chip->faults.slow.push_back({slow, 5'000'000});
  std::vector<uint16_t> slowImage = image;
  slowImage[slow] = 0x1234;
  const std::vector<uint8_t> slowBytes = ImageOf(slowImage);
  std::copy(slowBytes.begin(), slowBytes.end(), CodeBuffer);
  for (int32_t op : {kOpWrite, kOpVerify}) {
    EXPECT_EQ(session.Run(op), 1) << op;
    EXPECT_EQ(ErrorAddress, int32_t(2 * slow)) << op;
    EXPECT_EQ(ErrorValue, 0xFF) << op;
  }
  EXPECT_EQ(chip->program[slow], 0xFFFF);

  // Every grid row on word 0, the word the write takes its bits from.
  std::vector<int32_t> bits;
  for (const ConfigRow& row : session.described.rows) {
    EXPECT_EQ(row.word, 0) << row.name;
    bits.push_back(row.bit);
  }
  EXPECT_EQ(bits, (std::vector<int32_t>{0, 1, 2, 3, 4, 5, 6, 15}));

  // Options [0] = 0xFFFF pulses only the locations always programmed (PM0,
  // bits 7..14: the bits the chip has read PM0 = 0); then the oscillator and
  // watchdog choices land and read back, and a read, a write and a read
  // change nothing.
  EXPECT_EQ(chip->config, 0xFFFF);
  Options[0] = 0xFFFF;
  EXPECT_EQ(session.Run(kOpWriteConfig), 0);
  EXPECT_EQ(chip->config & Pic17c4x::kConfigBits, 0x804F);
  Options[0] = 0x8066;  // FOSC 10, WDTPS 01
  EXPECT_EQ(session.Run(kOpWriteConfig), 0);
  EXPECT_EQ(chip->config & Pic17c4x::kConfigBits, 0x8046);
  Options[0] = 0;
  EXPECT_EQ(session.Run(kOpReadConfig), 0);
  EXPECT_EQ(Options[0] & Pic17c4x::kConfigBits, 0x8046);
  const int32_t read = Options[0];
  const uint16_t stored = chip->config;
  EXPECT_EQ(session.Run(kOpWriteConfig), 0);
  EXPECT_EQ(chip->config, stored);
  Options[0] = 0;
  EXPECT_EQ(session.Run(kOpReadConfig), 0);
  EXPECT_EQ(Options[0], read);
  // A bit already programmed cannot be set back: said, not passed.
  Options[0] = 0xFFFF;
  EXPECT_EQ(session.Run(kOpWriteConfig), 1);
  EXPECT_EQ(session.ui.LastLog(), "Ошибка записи конфигурации!");
  EXPECT_TRUE(session.PowerIsOff());
  EXPECT_EQ(session.sim.clockPin, 0);
  EXPECT_TRUE(session.sim.errors.empty()) << session.sim.errors.front();
}

INSTANTIATE_TEST_SUITE_P(Parts, Pic17c4xRoundTrip,
                         testing::Values(Trip{"PIC17C42", "PIC17C42", 3000, "4.00"},
                                         Trip{"PIC17C44", "PIC17C44", 3100, "6.00"},
                                         Trip{"PIC17C43", "PIC17C43", 3000, "6.00"},
                                         Trip{"PIC17C44", "PIC17C44*Q44", 3000, "6.00", Seat17::kTqfp44},
                                         Trip{"PIC17C42A", "PIC17C42A*P44", 3000, "4.00", Seat17::kPlcc44}));

// --- Configuration from the buffer, weak supply, refusals ------------------------------

// A 12-bit HEX file puts the configuration word at word 0xFFF; on a 16C56
// word 1023 is the reset vector's GOTO, which operation 4 must not take.
TEST(PicParallelModules, OperationFourTakesTheConfigurationFromWordFFF) {
  PicSession session;
  ASSERT_TRUE(session.SelectListed("PIC16C56"));
  std::fill(CodeBuffer, CodeBuffer + 0x2000, 0xFF);
  CodeBuffer[2 * 1023] = 0x00;  // GOTO 0x000
  CodeBuffer[2 * 1023 + 1] = 0x0A;
  CodeBuffer[2 * 0xFFF] = 0xF9;  // XT, WDT off, not protected
  CodeBuffer[2 * 0xFFF + 1] = 0x0F;
  EXPECT_EQ(session.Run(kOpConfigFromBuffer), 0);
  EXPECT_EQ(Options[0], 0xFF9);
}

// A weak supply ends every operation before MCLR rises and before the clock:
// ErrorFlag, the clock stopped, VPP and VCC off.
TEST(PicParallelModules, AWeakSupplyEndsEveryOperationWithClockAndSuppliesOff) {
  for (const char* firmware : {"4.00", "6.00"}) {
    for (const auto& [name, tail] : {std::pair{"PIC16C54", "P16C54 1 cfg=0 cfa=4095"},
                                     std::pair{"PIC16C57", "P16C57 2 cfg=0 cfa=4095"},
                                     std::pair{"PIC17C42", "P17C4X 0 fla=2048 pm=2 pkg=40 cfg=0"}}) {
      PicSession session(3000, firmware);
      ASSERT_TRUE(session.Select(name, tail));
      session.sim.weakSupply = true;
      for (int32_t op : {kOpBlankCheck, kOpWrite, kOpVerify, kOpWriteConfig, kOpRead, kOpReadConfig}) {
        SCOPED_TRACE(std::string(firmware) + " " + tail + " " + std::to_string(op));
        session.ui.log.clear();
        session.sim.ClearRecord();
        EXPECT_EQ(session.Run(op), 1);
        EXPECT_EQ(session.ui.LastLog(), "Питание слабое!");
        EXPECT_TRUE(session.PowerIsOff());
        const Bytes all = Stream(session.sim);
        for (uint8_t pin : {15, 34, 12}) EXPECT_FALSE(Holds(all, {0x0E, 0x14, pin, 0x00})) << "no VPP";
        EXPECT_FALSE(Holds(all, ClearLine(5))) << "no clock";
        EXPECT_FALSE(Holds(all, {0x0E, 0x17, 39, 0x00})) << "no clock";
        EXPECT_EQ(session.sim.clockPin, 0);
      }
    }
  }
}

// A line the module cannot serve is refused at selection with nothing sent, and
// every later operation fails without a byte on the wire.
TEST(PicParallelModules, ARefusedLineSendsNothing) {
  for (const char* tail : {"P17C4X 0 fla=2048 pm=2 pkg=41 cfg=0", "P17C4X 0 fla=2048 pm=9 pkg=40 cfg=0",
                           "P17C4X 0 pm=2 pkg=40 cfg=0", "P16C54 1 vpp=12500 cfg=0"}) {
    SCOPED_TRACE(tail);
    PicSession session;
    session.sim.ClearRecord();
    session.Select("PIC", tail);
    EXPECT_TRUE(session.sim.writes.empty());
    EXPECT_FALSE(session.ui.messages.empty());
    for (int32_t op : {kOpBlankCheck, kOpWrite, kOpVerify, kOpRead, kOpWriteConfig, kOpReadConfig})
      EXPECT_EQ(session.Run(op), 1) << op;
    EXPECT_TRUE(session.sim.writes.empty());
  }
}

}  // namespace
