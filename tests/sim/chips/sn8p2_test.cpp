// The SN8P2 flash part at the wire: cells that only take bits, the answer's
// byte order, identification, protection, the entry and the frame rules, and
// planted faults.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "../sonix_wire.h"

namespace {

// Seats an Sn8p2Flash model in a simulated link and drives it through Sn8p2Wire, checking words,
// identification bytes, mode and recorded errors. Unlike the SN8P1 streams, reads and writes name
// a start address. Complete operations go through Write(), Read() and Id(); the broken ones are
// put together from Enter(), Word(), Byte() and direct line changes. The simulator's error list
// lasts for the whole test, so counts add up until it is cleared.
struct Sn8p2Bench {
  // The first character of the firmware version alone sets the wire's second argument: "4.00"
  // gives false and a version starting with 5 gives true.
  explicit Sn8p2Bench(const char* name = "SN8P2602", const char* firmware = "4.00")
      : scope(3000, firmware), part(*FindSn8p2Part(name)), wire(Sn8p2Supplies(part), firmware[0] >= '5') {
    scope.Assume(3000, firmware);
    chip = SeatSn8p2(scope, part);
    wire.Select();
  }
  SimLinkScope scope;
  // Declared before the wire, which is built from this part's supplies.
  Sn8p2Part part;
  Sn8p2Wire wire;
  std::shared_ptr<Sn8p2Flash> chip;
};

TEST(Sn8p2Flash, WordsOnlyTakeBitsAndAnswerHighByteFirst) {
  Sn8p2Bench b;
  b.wire.Write(4, {0xF0F0, 0xA5C3});
  // Word 4 becomes 0xF0F0 & 0xFF0F = 0xF000, while 0xFFFF leaves word 5 at 0xA5C3.
  b.wire.Write(4, {0xFF0F, 0xFFFF});
  EXPECT_EQ(b.chip->words[4], 0xF000);
  // The read starts one word early and ends one late to show the neighbours untouched. Word 5 is
  // the third word of the answer, so its bytes are at 2 x 2 = 4 and 5 in ReplyBuffer.
  EXPECT_EQ(b.wire.Read(3, 4), (std::vector<uint16_t>{0xFFFF, 0xF000, 0xA5C3, 0xFFFF}));
  // The answer's first captured byte is the word's high byte.
  EXPECT_EQ(ReplyBuffer[4], 0xA5);
  EXPECT_EQ(ReplyBuffer[5], 0xC3);
  EXPECT_EQ(b.chip->mode(), Sn8p2Flash::Mode::kOff);
  EXPECT_TRUE(b.scope.sim.errors.empty()) << b.scope.sim.errors.front();
}

TEST(Sn8p2Flash, ProtectionHidesTheWordsButNotTheIdentification) {
  Sn8p2Bench b;
  const uint32_t last = b.part.words - 1;
  b.wire.Write(0, {0x1234});
  EXPECT_FALSE(b.chip->Protected());
  // 0xFFFD clears bit 1 of the last word, and that turns protection on.
  b.wire.Write(last, {0xFFFD});
  EXPECT_TRUE(b.chip->Protected());
  EXPECT_EQ(b.chip->words[last], 0xFFFD);
  EXPECT_EQ(b.wire.Read(0, 1), std::vector<uint16_t>{0});
  // The last word is hidden too: its cell holds 0xFFFD but it reads 0, so the protection cannot be
  // seen by reading that word's value.
  EXPECT_EQ(b.wire.Read(last, 1), std::vector<uint16_t>{0});
  EXPECT_EQ(b.wire.Id(), (std::vector<uint8_t>{0x26, 0x02}));
  // Programming cannot set the bit again.
  b.wire.Write(last, {0xFFFF});
  EXPECT_TRUE(b.chip->Protected());
  EXPECT_TRUE(b.scope.sim.errors.empty()) << b.scope.sim.errors.front();
}

// Streams that break the part's rules: each is reported, and word 0 keeps
// what it had.
TEST(Sn8p2Flash, BrokenRulesAreReportedAndStoreNothing) {
  // The third pair mixes the halves of the two regular ones, and the error counts pairs from 1.
  // Being static, the table can be used by a lambda without a capture.
  static const uint8_t kWrongPairs[7][2] = {{0x69, 0x6A}, {0x96, 0x95}, {0x69, 0x95}, {0x69, 0x6A},
                                            {0x96, 0x95}, {0x69, 0x6A}, {0x69, 0x6A}};
  const struct {
    const char* what;
    std::function<void(Sn8p2Wire&, const SonixSupplies&)> stream;
    const char* error;
  } cases[] = {
      {"a wrong unlock pair", [](Sn8p2Wire& w, const SonixSupplies&) {
         w.Enter(kSn8p2ProgramMode, kWrongPairs);
         w.Off();
       }, "unlock pair 3"},
      {"a mode byte of no mode", [](Sn8p2Wire& w, const SonixSupplies&) {
         w.Enter(0x95);
         w.Off();
       }, "names no mode"},
      {"a word whose doubled bits differ", [](Sn8p2Wire& w, const SonixSupplies&) {
         w.Enter(kSn8p2ProgramMode);
         SetControlLine(5);
         SetControlLine(4);
         w.Word(0);
         // 0x02 has a lone 1 among zeros, which cannot be a bit sent twice. The frame is otherwise
         // of full length, so the clock count is not what fails.
         for (uint8_t byte : {0x02, 0x00, 0x00, 0x00}) w.Byte(byte);
         ClearControlLine(5);
         PutCmd1(0x1A);
         SetControlLine(5);
         w.Off();
       }, "differing doubled bits"},
      {"a pulse before the frame is complete", [](Sn8p2Wire& w, const SonixSupplies&) {
         w.Enter(kSn8p2ProgramMode);
         SetControlLine(5);
         SetControlLine(4);
         w.Word(0);
         w.Word(0);
         w.Byte(0);
         ClearControlLine(5);
         PutCmd1(0x1A);
         SetControlLine(5);
         w.Off();
       }, "clocks of a frame, not 64"},
      {"a short pulse", [](Sn8p2Wire& w, const SonixSupplies&) { w.Write(0, {0}, 1); }, "shorter than"},
      {"12 V before VDD", [](Sn8p2Wire&, const SonixSupplies& s) {
         SetVppPin(s.vpp);
         SetVccPin(s.vcc);
         SetVppPin(0);
         SetVccPin(0);
       }, "before VDD"},
      {"12 V before VDD settled", [](Sn8p2Wire&, const SonixSupplies& s) {
         // Both supplies are queued back to back, which gives VDD the right order but no time to
         // settle.
         QueueVccPin(s.vcc);
         QueueVppPin(s.vpp);
         SetVppPin(0);
         SetVccPin(0);
       }, "before it settled"},
      {"VDD off under 12 V", [](Sn8p2Wire& w, const SonixSupplies&) {
         w.Enter(kSn8p2ReadMode);
         SetVccPin(0);
         SetVppPin(0);
       }, "VDD removed while 12 V"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Sn8p2Bench b;
    // A pattern with ones in it is planted straight into the cell, because a stream that wrongly
    // programmed 0 would turn it into 0x0000.
    b.chip->words[0] = 0x5AA5;
    c.stream(b.wire, Sn8p2Supplies(b.part));
    FlushCommands();
    EXPECT_EQ(SonixErrors(b.scope.sim, c.error), 1) << (b.scope.sim.errors.empty() ? "" : b.scope.sim.errors[0]);
    EXPECT_EQ(b.chip->words[0], 0x5AA5);
    b.scope.sim.errors.clear();
  }
}

TEST(Sn8p2Flash, WordsPastTheArrayAreRefused) {
  Sn8p2Bench b("SN8P2711");
  // The word count is the first address outside the array, here 0x0400 after the last word 0x03FF.
  b.wire.Write(b.part.words, {0x0000});
  EXPECT_EQ(SonixErrors(b.scope.sim, "past the last word 0x03FF"), 1);
  b.wire.Read(b.part.words, 1);
  // The shorter text matches the error of the write as well, so the total is 2.
  EXPECT_EQ(SonixErrors(b.scope.sim, "past the last word"), 2);
  b.scope.sim.errors.clear();
}

TEST(Sn8p2Flash, PlantedFaults) {
  Sn8p2Bench b;
  // Bit 4 of word 5 is held at 1 and survives programming with 0x0000.
  b.chip->faults.stuck.push_back({5, 0x0010, 0x0010});
  b.wire.Write(5, {0x0000});
  EXPECT_EQ(b.wire.Read(5, 1), std::vector<uint16_t>{0x0010});
  b.chip->faults.silent = true;
  EXPECT_EQ(b.wire.Id(), (std::vector<uint8_t>{0xFF, 0xFF}));
  // An empty socket gives the same 0xFF bytes as a silent chip, so the identification cannot tell
  // them apart.
  b.scope.sim.RemoveChip();
  EXPECT_EQ(b.wire.Id(), (std::vector<uint8_t>{0xFF, 0xFF}));
  EXPECT_TRUE(b.scope.sim.errors.empty()) << b.scope.sim.errors.front();
}

}  // namespace
