// The Holtek one-time part at the wire: cells that only take bits, the word
// width, the lock, pulse time and planted faults, the supply order and the
// rules of the nibble protocol.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "../holtek_wire.h"

namespace {

// Seats a simulated Holtek part behind the programmer link and counts the errors the simulator
// records. HoltekWire is given no bench, so each test builds the bench first and then drives the
// pins through the wire or the raw port calls. Results are judged twice: by what the wire reads
// back and by the chip's own cells. The part is held by value, so a test can seat an altered
// description.
struct HoltekBench {
  explicit HoltekBench(const char* name = "HT48R05A-1") : part(*FindHoltekOtpPart(name)) { Seat(); }
  explicit HoltekBench(const HoltekOtpPart& p) : part(p) { Seat(); }
  void Seat() {
    scope.Assume(3000, "4.00");
    chip = SeatHoltek(scope, kHoltekStd, part);
  }
  // The simulator's errors that contain `text`.
  int Errors(const std::string& text) const {
    // Each matching message counts once, however often the text occurs in it.
    int n = 0;
    for (const std::string& e : scope.sim.errors) n += e.find(text) != std::string::npos;
    return n;
  }
  SimLinkScope scope{3000, "4.00"};
  HoltekOtpPart part;
  std::shared_ptr<HoltekOtp> chip;
};

TEST(HoltekOtp, CellsOnlyTakeBitsWithinTheWord) {
  for (const auto& [name, mask] : {std::pair{"HT48R05A-1", 0x3FFF}, std::pair{"HT48R50A-1", 0x7FFF}}) {
    SCOPED_TRACE(name);
    HoltekBench b(name);
    HoltekWire wire(kHoltekStd);
    // Two passes over the same words show that bits accumulate: 0x00F0 then 0x0F00 leaves 0x0FF0,
    // and writing 0x0000 over 0xFFFF clears nothing. The second word keeps only the part's 14 or
    // 15 bits, and the third, never written, reads 0.
    wire.WriteArea(0, 0, {0x00F0, 0xFFFF});
    wire.WriteArea(0, 0, {0x0F00, 0x0000});
    EXPECT_EQ(wire.ReadArea(0, 0, 3), (std::vector<uint16_t>{0x0FF0, uint16_t(mask), 0}));
    // Word 31 is the last option word. Option words keep all 16 bits, unlike the program words.
    wire.WriteArea(2, 31, {0xFFFF});
    EXPECT_EQ(wire.ReadArea(2, 30, 2), (std::vector<uint16_t>{0, 0xFFFF}));
    EXPECT_TRUE(b.scope.sim.errors.empty()) << b.scope.sim.errors.front();
  }
}

TEST(HoltekOtp, LockHidesAndFreezesTheProgramMemory) {
  HoltekBench b;
  HoltekWire wire(kHoltekStd);
  wire.WriteArea(0, 4, {0x1234});
  // Bit 0 of option word 0 is the lock. From here program reads give 0 and program writes are
  // dropped without an error, while the cells keep their data and the options stay readable.
  wire.WriteArea(2, 0, {0x0001});
  EXPECT_TRUE(b.chip->Locked());
  EXPECT_EQ(wire.ReadArea(0, 4, 1), std::vector<uint16_t>{0});
  wire.WriteArea(0, 5, {0x0FFF});
  EXPECT_EQ(b.chip->Program()[5], 0);
  EXPECT_EQ(b.chip->Program()[4], 0x1234);
  EXPECT_EQ(wire.ReadArea(2, 0, 1), std::vector<uint16_t>{1});
  EXPECT_TRUE(b.scope.sim.errors.empty()) << b.scope.sim.errors.front();
}

TEST(HoltekOtp, PlantedFaultsShowWhereTheyAre) {
  HoltekBench b;
  // A stuck entry gives area, word, bit mask and the value those bits keep: here bit 0 stays 0,
  // while word 9 below shows 0x0100 without ever being written.
  b.chip->faults.stuck.push_back({HoltekArea::kOption, 0, 0x0001, 0});  // a lock that will not program
  b.chip->faults.stuck.push_back({HoltekArea::kProgram, 9, 0x0100, 0x0100});
  // Word 3 needs a longer pulse than WriteArea gives by default, so it stays 0 while its
  // neighbours 2 and 4 program.
  b.chip->faults.slow.push_back({HoltekArea::kProgram, 3, 2'000'000});
  b.chip->id = 0x5A;
  HoltekWire wire(kHoltekStd);
  wire.WriteArea(0, 2, {0x0011, 0x0022, 0x0033});
  wire.WriteArea(2, 0, {0x0001});
  EXPECT_EQ(wire.ReadArea(0, 2, 3), (std::vector<uint16_t>{0x0011, 0, 0x0033}));
  EXPECT_EQ(wire.ReadArea(0, 9, 1), std::vector<uint16_t>{0x0100});
  EXPECT_FALSE(b.chip->Locked());
  EXPECT_EQ(wire.ReadArea(2, 0, 1), std::vector<uint16_t>{0});
  EXPECT_EQ(wire.Identify(), 0x5A);
  EXPECT_TRUE(b.scope.sim.errors.empty()) << b.scope.sim.errors.front();
}

TEST(HoltekOtp, ShortOrCutPulsesProgramNothing) {
  HoltekBench b;
  HoltekWire wire(kHoltekStd);
  wire.WriteArea(0, 0, {0x0155}, 4);
  EXPECT_EQ(b.chip->Program()[0], 0);
  EXPECT_EQ(b.Errors("programming pulse of"), 1);
  // The mode pin falls with the clock still high after the fourth nibble.
  wire.Enter();
  wire.Address(0, 1);
  // Three nibbles go in normally; the fourth is clocked by hand so that Leave comes while its
  // clock is still high. The word must stay 0 although all four nibbles were presented.
  for (int k = 0; k < 3; ++k) wire.Nibble(0x7);
  WritePort(0, 0x7);
  SetControlLine(1);
  PutCmd1(0x19);
  wire.Leave();
  ClearControlLine(1);
  FlushCommands();
  EXPECT_EQ(b.chip->Program()[1], 0);
  EXPECT_EQ(b.Errors("cut off"), 1);
}

TEST(HoltekOtp, SuppliesInTheirOrderAndRange) {
  {
    // Each block seats a fresh chip, so its error count starts from zero.
    HoltekBench b;
    SetVppLevel(12500);
    SetVppPin(31);
    SetVppPin(0);
    FlushCommands();
    EXPECT_EQ(b.Errors("VPP on RES before VDD"), 1);
  }
  {
    HoltekBench b;
    HoltekWire wire(kHoltekStd);
    wire.Enter();
    SetVccPin(0);
    SetVppPin(0);
    FlushCommands();
    EXPECT_EQ(b.Errors("VDD went off while VPP was on RES"), 1);
  }
  {
    HoltekBench b;
    HoltekWire wire(kHoltekStd);
    // 14000 mV is 1000 mV over the upper limit: the breach is reported once and the word stays
    // unprogrammed.
    wire.Enter(true, 14000);
    wire.Address(0, 0);
    wire.Write(0x0001);
    wire.Leave();
    EXPECT_EQ(b.Errors("outside its 11500 to 13000 mV"), 1);
    EXPECT_EQ(b.chip->Program()[0], 0);
  }
}

TEST(HoltekOtp, ProtocolRulesAreReported) {
  const struct {
    const char* what;
    void (*run)(HoltekWire&);
  } cases[] = {
      {"nibble read before an address", [](HoltekWire& w) { w.Read(1); }},
      {"past the last word of the program memory", [](HoltekWire& w) { w.Address(0, 1024); }},
      {"past the last word of the option words", [](HoltekWire& w) { w.Address(2, 32); }},
      {"area 1, which the chip does not have", [](HoltekWire& w) { w.Address(1, 0); }},
      {"direction changed after 2 of 4 address nibbles",
       [](HoltekWire& w) {
         w.Nibble(0);
         w.Nibble(0);
         w.Read(1);
       }},
      {"direction changed after 2 nibbles of a word",
       [](HoltekWire& w) {
         w.Address(0, 0);
         w.Nibble(1);
         w.Nibble(1);
         w.Read(1);
       }},
  };
  // The text in `what` is both the trace label and the substring looked for. At least one match is
  // asked for, since one breach may be reported more than once.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    HoltekBench b;
    HoltekWire wire(kHoltekStd);
    wire.Enter();
    c.run(wire);
    wire.Leave();
    EXPECT_GE(b.Errors(c.what), 1) << (b.scope.sim.errors.empty() ? "" : b.scope.sim.errors.front());
  }
}

// More than 16K words: five address nibbles, the area at bit 18.
TEST(HoltekOtp, LargePartsTakeFiveAddressNibbles) {
  HoltekOtpPart big = *FindHoltekOtpPart("HT48R50A-1");
  // 0x8000 words put 0x5001 beyond the 14 bits that address 16K words. With the area at bit 18,
  // option word 2 goes out as 0x80002, which just fits five nibbles.
  big.programWords = 0x8000;
  HoltekBench b(big);
  HoltekWire wire(kHoltekStd, true);
  wire.WriteArea(0, 0x5001, {0x1111, 0x2222});
  wire.WriteArea(2, 2, {0x0303});
  EXPECT_EQ(b.chip->Program()[0x5001], 0x1111);
  EXPECT_EQ(b.chip->Program()[0x5002], 0x2222);
  EXPECT_EQ(b.chip->Options()[2], 0x0303);
  // Reading starts one word early, so an address off by one would show in the leading 0.
  EXPECT_EQ(wire.ReadArea(0, 0x5000, 3), (std::vector<uint16_t>{0, 0x1111, 0x2222}));
  EXPECT_TRUE(b.scope.sim.errors.empty()) << b.scope.sim.errors.front();
}

}  // namespace
