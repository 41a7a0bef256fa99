// The Holtek nibble engine in both wirings, from its stand-in bitstream and
// from its firmware-5 map: words written and read back through each part's
// placement, identification, and what the engine refuses.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "holtek_wire.h"
#include "sim/config_holtek.h"
#include "sim/sim_configurations.h"

namespace {

// Each word is the one before plus 0x1357, kept to 14 bits. From seed 0x0123 the first four are
// 0x0123, 0x147A, 0x27D1 and 0x3B28; the fifth, 0x4E7F, loses its top bit and becomes 0x0E7F.
std::vector<uint16_t> Pattern(int count, uint16_t seed) {
  std::vector<uint16_t> words;
  for (int k = 0; k < count; ++k) words.push_back(uint16_t((seed + k * 0x1357) & 0x3FFF));
  return words;
}

const struct {
  const char* chip;
  HoltekSeat seat;
} kPlacements[] = {
    {"HT48R05A-1", kHoltekStd},
    {"HT48R10A-1", kHoltekStd},
    {"HT48R30A-1", kHoltekStd},
    {"HT48RA0A", kHoltek2},
};

TEST(HoltekEngine, RoundTripsInEveryPlacement) {
  for (const char* firmware : {"4.00", "6.00"}) {
    for (const auto& p : kPlacements) {
      SCOPED_TRACE(std::string(p.chip) + " " + firmware);
      // A new scope for each pair of part and firmware, so the errors checked at the end of a pass
      // belong to that pair alone.
      SimLinkScope scope(3000, firmware);
      scope.Assume(3000, firmware);
      const HoltekOtpPart* part = FindHoltekOtpPart(p.chip);
      ASSERT_TRUE(part);
      std::shared_ptr<HoltekOtp> chip = SeatHoltek(scope, p.seat, *part);
      ASSERT_EQ(scope.sim.ConfigurationName(), p.seat.bitstream);
      HoltekWire wire(p.seat);
      // The block under test ends on the highest program word, so it needs the full address range
      // of each part.
      const uint32_t last = part->programWords - 16;

      // An unwritten part reads as zeros, which is also what the neighbours of the single word in
      // area 2 must still hold later.
      EXPECT_EQ(wire.ReadArea(0, last, 16), std::vector<uint16_t>(16, 0));
      wire.WriteArea(0, last, Pattern(16, 0x0123));
      // 0x5A5A has bit 14 set, which Pattern never produces, so area 2 must carry more than 14
      // bits.
      wire.WriteArea(2, 1, {0x5A5A});
      EXPECT_EQ(wire.ReadArea(0, last, 16), Pattern(16, 0x0123));
      // Looks straight into the chip model, so a mistake made alike in writing and reading back
      // over the wire would still show.
      EXPECT_EQ(chip->Program()[last + 15], Pattern(16, 0x0123)[15]);
      EXPECT_EQ(wire.ReadArea(2, 0, 3), (std::vector<uint16_t>{0, 0x5A5A, 0}));
      EXPECT_EQ(wire.Identify(), 0xAD);
      EXPECT_TRUE(scope.sim.errors.empty()) << scope.sim.errors.front();
      EXPECT_TRUE(scope.sim.PinsCarryingSupply().empty());
    }
  }
}

// Every catalogued part, where the program places it, has the writer's pins
// on the socket pins its configuration drives.
TEST(HoltekEngine, EveryPartSitsUnderItsWiring) {
  for (const HoltekOtpPart& part : HoltekOtpParts()) {
    SCOPED_TRACE(part.name);
    auto chip = std::dynamic_pointer_cast<HoltekOtp>(MakeSimChipByName(part.name));
    ASSERT_TRUE(chip);
    const SimSocketPlace place = SimChipPlace(*chip, 3000);
    // Turns a pin number of the part into a pin number of the 40-pin socket, using the row and
    // orientation the program chose for it.
    auto socket = [&](int pin) { return DipSocketPin(pin, part.pinCount, place.row, 40, place.turned); };
    // The order of HoltekWirings() matters here: entry 1 serves the HT48RA0A, entry 0 the other
    // parts.
    const HoltekWiring& w = HoltekWirings()[std::string(part.name) == "HT48RA0A" ? 1 : 0];
    EXPECT_EQ(socket(part.vdd), w.vdd);
    EXPECT_EQ(socket(part.vss), w.vss);
    EXPECT_EQ(socket(part.res), w.vpp);
    EXPECT_EQ(socket(part.clock), w.lines[1]);
    EXPECT_EQ(socket(part.mode), w.lines[2]);
    EXPECT_EQ(socket(part.direction), w.lines[3]);
    for (size_t bit = 0; bit < 4; ++bit) EXPECT_EQ(socket(part.data[bit]), w.data[bit]) << bit;
  }
}

// With firmware 6.00 no bitstream names the configuration, so the name has to come from the map
// text. The second map must replace the first within the same scope.
TEST(HoltekEngine, FirmwareFiveMapsNameTheirConfiguration) {
  SimLinkScope scope(3000, "6.00");
  scope.Assume(3000, "6.00");
  LoadPinMap(kHoltekStdMap);
  EXPECT_EQ(scope.sim.ConfigurationName(), "HoltekStd");
  LoadPinMap(kHoltek2Map);
  EXPECT_EQ(scope.sim.ConfigurationName(), "Holtek2");
  EXPECT_TRUE(scope.sim.errors.empty());
}

// The data pins follow the direction line: the programmer drives them only
// while line 3 is high, and 0x01 reads the four of them.
TEST(HoltekEngine, DirectionLineReleasesTheDataPins) {
  SimLinkScope scope(3000, "4.00");
  scope.Assume(3000, "4.00");
  SeatHoltek(scope, kHoltekStd, *FindHoltekOtpPart("HT48R05A-1"));
  SetControlLine(3);
  // Only the low nibble reaches the pins: 0x5 puts 1 on pins 6 and 4 and 0 on pins 5 and 3, bit 0
  // being pin 6. The read below returns 0x05, without the upper F.
  WritePort(0, 0xF5);
  FlushCommands();
  const int data[4] = {6, 5, 4, 3};
  for (int bit = 0; bit < 4; ++bit) EXPECT_EQ(scope.sim.pins[data[bit]].driven, (0x5 >> bit) & 1) << bit;
  PutCmd1(0x01);
  ReadReply64(ReplyBuffer);
  EXPECT_EQ(ReplyBuffer[0], 0x05);
  ClearControlLine(3);
  FlushCommands();
  for (int pin : data) EXPECT_EQ(scope.sim.pins[pin].driven, -1) << pin;
  EXPECT_EQ(scope.sim.pins[37].driven, 0);
}

TEST(HoltekEngine, LinesAndPortsItDoesNotHaveAreErrors) {
  SimLinkScope scope(3000, "4.00");
  scope.Assume(3000, "4.00");
  SeatHoltek(scope, kHoltek2, *FindHoltekOtpPart("HT48RA0A"));
  SetControlLine(4);
  WritePort(1, 0x12);
  PutCmd1(0x02);
  FlushCommands();
  // The errors stand in the order the commands were queued. The count is asserted first because
  // the lines below index the list.
  ASSERT_EQ(scope.sim.errors.size(), 3u);
  EXPECT_NE(scope.sim.errors[0].find("control line 4"), std::string::npos);
  EXPECT_NE(scope.sim.errors[1].find("port 1"), std::string::npos);
  EXPECT_NE(scope.sim.errors[2].find("unknown command 0x02"), std::string::npos);
}

}  // namespace
