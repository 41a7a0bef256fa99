// The SN8P1 port engine in every wiring, from its stand-in bitstream and from
// its firmware-5 map: words of both kinds written and read back through each
// part's placement, the placements themselves, the data direction, and what
// the engine refuses.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "sim/sim_configurations.h"
#include "sonix_wire.h"

namespace {

// Both firmware versions, both kinds of interface and the whole part list are crossed, with a new
// scope and a newly seated chip per combination, so no words or errors carry over from one to the
// next.
TEST(Sn8p1Engine, RoundTripsInEveryPlacement) {
  for (const char* firmware : {"4.00", "6.00"}) {
    for (const Sn8p1Part& part : Sn8p1Parts()) {
      for (Sn8p1Interface kind : {Sn8p1Interface::kByteSteps, Sn8p1Interface::kHalfSelect}) {
        const bool hls = kind == Sn8p1Interface::kHalfSelect;
        SCOPED_TRACE(part.name + " " + firmware + (hls ? " half select" : " byte steps"));
        SimLinkScope scope(3000, firmware);
        scope.Assume(3000, firmware);
        std::shared_ptr<Sn8p1Otp> chip = SeatSn8p1(scope, part, kind);
        // A wrong configuration would make the checks below meaningless, so this ASSERT leaves the
        // whole test, and the remaining combinations do not run either.
        ASSERT_EQ(scope.sim.ConfigurationName(), part.configuration);
        Sn8p1Wire wire(Sn8p1Supplies(part), hls);
        wire.Select();
        const std::vector<uint16_t> words = {0x0123, 0xA5C3, 0x8001, 0x7FFE};
        wire.Write(words);
        // Four words are written and five read: the fifth still holds the blank value 0xFFFF,
        // which shows that the write stopped in time. Swapped halves would show too, as 0x0123
        // would come back as 0x2301.
        EXPECT_EQ(wire.Read(5), (std::vector<uint16_t>{0x0123, 0xA5C3, 0x8001, 0x7FFE, 0xFFFF}));
        // Looking into the chip itself catches a fault that write and read share, since such a
        // fault would cancel out in the round trip.
        EXPECT_EQ(chip->words[1], 0xA5C3);
        EXPECT_TRUE(scope.sim.errors.empty()) << scope.sim.errors.front();
        EXPECT_TRUE(scope.sim.PinsCarryingSupply().empty());
      }
    }
  }
}

TEST(Sn8p1Engine, EveryPartSitsUnderItsWiring) {
  for (const Sn8p1Part& part : Sn8p1Parts()) {
    SCOPED_TRACE(part.name);
    const Sn8p1Wiring* w = FindSn8p1Wiring(part.configuration);
    ASSERT_TRUE(w);
    const std::vector<int> socket = Sn8p1SocketPins(part);
    // Chip pins count from 1 and the vector from 0, so pin 1 is socket[0].
    auto at = [&](int pin) { return socket[size_t(pin - 1)]; };
    const Sn8p1Pins& p = part.pins;
    for (size_t bit = 0; bit < 8; ++bit) EXPECT_EQ(at(p.data[bit]), w->data[bit]) << bit;
    EXPECT_EQ(at(p.rw), w->lines[1]);
    EXPECT_EQ(at(p.half), w->lines[3]);
    EXPECT_EQ(at(p.en), w->lines[5]);
    EXPECT_EQ(at(p.step), w->lines[7]);
    EXPECT_EQ(at(p.oe), w->lines[8]);
    EXPECT_EQ(at(p.pgm), w->lines[9]);
    EXPECT_EQ(at(p.vpp), w->vpp);
    EXPECT_EQ(at(p.vdd), w->vcc);
    EXPECT_EQ(at(p.vss), w->gnd);
    // The bare name must give the byte-step chip and the name with "-hls" the half-select one,
    // both in the same place.
    for (const std::string& name : {part.name, part.name + "-hls"}) {
      auto named = std::dynamic_pointer_cast<Sn8p1Otp>(MakeSimChipByName(name));
      ASSERT_TRUE(named) << name;
      EXPECT_EQ(named->interface(), name == part.name ? Sn8p1Interface::kByteSteps : Sn8p1Interface::kHalfSelect);
      const SimSocketPlace place = SimChipPlace(*named, 3000);
      // This covers the whole package, so a chip turned round or shifted by a row fails even at
      // pins that the programming lines do not use.
      for (int pin = 1; pin <= p.count; ++pin) {
        EXPECT_EQ(DipSocketPin(pin, p.count, place.row, 40, place.turned), at(pin)) << pin;
      }
    }
  }
}

TEST(Sn8p1Engine, FirmwareFiveMapsNameTheirConfiguration) {
  // One simulator takes the maps in turn, so each load has to replace the configuration that the
  // one before it left.
  SimLinkScope scope(3000, "6.00");
  scope.Assume(3000, "6.00");
  for (const Sn8p1Wiring& w : Sn8p1Wirings()) {
    LoadPinMap(Sn8p1MapText(w));
    EXPECT_EQ(scope.sim.ConfigurationName(), w.name);
  }
  EXPECT_TRUE(scope.sim.errors.empty()) << scope.sim.errors.front();
}

// Port 0 reaches the data pins while line 1 is low; line 1 high hands them
// to the chip, and 0x01 reads them.
TEST(Sn8p1Engine, LineOneTurnsTheDataPins) {
  SimLinkScope scope(3000, "4.00");
  scope.Assume(3000, "4.00");
  const Sn8p1Wiring& w = *FindSn8p1Wiring("sn8p1604");
  LoadSonix(scope, w.name, Sn8p1MapText(w));
  // 0xA6 is 1010 0110, so data[0] must be driven low, data[1] and data[2] high, and data[7] high.
  WritePort(0, 0xA6);
  Sn8p1Wire::High(9);
  FlushCommands();
  for (size_t bit = 0; bit < 8; ++bit) EXPECT_EQ(scope.sim.pins[w.data[bit]].driven, (0xA6 >> bit) & 1) << bit;
  EXPECT_EQ(scope.sim.pins[w.lines[9]].driven, 1);
  EXPECT_EQ(scope.sim.pins[w.lines[8]].driven, 0);
  PutCmd1(0x01);
  ReadReply64(ReplyBuffer);
  EXPECT_EQ(ReplyBuffer[0], 0xA6);
  Sn8p1Wire::High(1);
  FlushCommands();
  // -1 means that the programmer no longer drives the pin, which is different from driving it to
  // 0.
  for (int pin : w.data) EXPECT_EQ(scope.sim.pins[pin].driven, -1) << pin;
  EXPECT_TRUE(scope.sim.errors.empty()) << scope.sim.errors.front();
}

TEST(Sn8p1Engine, WhatItDoesNotHaveIsAnError) {
  SimLinkScope scope(3000, "4.00");
  scope.Assume(3000, "4.00");
  SeatSn8p1(scope, *FindSn8p1Part("SN8P1602"), Sn8p1Interface::kByteSteps);
  // Four requests that the engine refuses, one error apiece; the checks below rely on the errors
  // keeping this order.
  WritePort(1, 0x12);
  Sn8p1Wire::High(2);
  SetControlLine(1);
  PutCmd1(0x02);
  FlushCommands();
  // ASSERT rather than EXPECT, because the lines below index errors[0] to errors[3].
  ASSERT_EQ(scope.sim.errors.size(), 4u);
  EXPECT_NE(scope.sim.errors[0].find("port 1"), std::string::npos);
  EXPECT_NE(scope.sim.errors[1].find("line 2 not wired"), std::string::npos);
  EXPECT_NE(scope.sim.errors[2].find("register 0x12"), std::string::npos);
  EXPECT_NE(scope.sim.errors[3].find("unknown command 0x02"), std::string::npos);
}

}  // namespace
