// The Samsung S3 line engine under each of its names, from its stand-in
// bitstream and from its firmware-5 map: bytes written and read back through
// each placement's part, the placements a part fits, and what the engine refuses.
#include "sim/config_samsung3.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "ground/shell_state.h"
#include "link/bitstream.h"
#include "link/commands.h"
#include "link/pin_map.h"
#include "link/power_pins.h"
#include "sim/chip_catalogue.h"
#include "sim/sim_configurations.h"
#include "support/sim_link.h"

namespace {

// The firmware-5 maps: the wiring the simulator decodes.
const struct {
  // Must equal the name the simulator reports once the map is loaded, since MapOf looks maps up by
  // it and the tests compare it with ConfigurationName().
  const char* name;
  const char* map;
} kMaps[] = {
    {"Samsung3isp", "f=11,y0=19,y1=23,y2=20,sck=23,sdi=19,sdo=19,gnd=22,21,"},
    {"Samsung3f8pin", "f=11,y0=22,y1=23,sck=23,sdi=22,sdo=22,gnd=20,24,17,"},
    {"Samsung3f14pin", "f=11,y0=25,y1=26,y2=20,sck=26,sdi=25,sdo=25,gnd=17,27,14,"},
    {"Samsung3f16pin", "f=11,y0=26,y1=27,y2=19,sck=27,sdi=26,sdo=26,gnd=16,28,13,"},
    {"Samsung3f18pin", "f=11,y0=27,y1=28,y2=18,sck=28,sdi=27,sdo=27,gnd=15,29,12,"},
    {"Samsung3f20pin", "f=11,y0=28,y1=29,y2=17,sck=29,sdi=28,sdo=28,gnd=14,30,11,"},
    {"Samsung3f24pin", "f=11,y0=30,y1=31,y2=15,sck=31,sdi=30,sdo=30,gnd=12,32,9,"},
    {"Samsung3f28pin", "f=11,y0=32,y1=33,y2=13,sck=33,sdi=32,sdo=32,gnd=10,34,7,"},
    {"Samsung3f30pin", "f=11,y0=33,y1=34,y2=12,sck=34,sdi=33,sdo=33,gnd=9,35,6,"},
    {"Samsung3f32pin", "f=11,y0=34,y1=35,y2=11,sck=35,sdi=34,sdo=34,gnd=8,36,5,"},
    {"Samsung3f42pin", "f=11,y0=8,y1=9,y2=17,sck=9,sdi=8,sdo=8,gnd=14,10,11,"},
    {"Samsung3f44pin", "f=11,y0=7,11,y1=8,y2=16,sck=8,sdi=7,sdo=11,gnd=13,9,10,"},
};

// Searches the table in order and hands back the string literal itself, so the result stays valid
// for the whole run. A name that is not listed gives an empty map, not a null pointer.
const char* MapOf(const std::string& name) {
  for (const auto& m : kMaps) {
    if (name == m.name) return m.map;
  }
  return "";
}

// The host side in the engine's terms: line 1 SDAT, line 2 SCLK, line 3 RESET,
// lines 4 and 5 the mode lines; set = level 0, clear = level 1.
class S3Link {
 public:
  // Keeps only a reference, so the wiring has to outlive the link.
  explicit S3Link(const Samsung3Wiring& w) : w_(w) {}

  // SDAT is set while SCLK is still low and then held through the whole clock pulse.
  void Bit(int b) {
    if (b) {
      ClearControlLine(1);
    } else {
      SetControlLine(1);
    }
    Clock();
  }
  // One pulse, up and then down. It leaves SCLK low, which the next Bit() relies on.
  void Clock() {
    ClearControlLine(2);
    SetControlLine(2);
  }
  // Most significant bit first: 0x61 goes out as 0, 1, 1, 0, 0, 0, 0, 1.
  void Byte(uint8_t v) {
    for (int k = 7; k >= 0; --k) Bit((v >> k) & 1);
  }
  // The extra clock after the eighth bit closes the byte. SDAT keeps the level of the last bit
  // during it.
  void Command(uint8_t v) {
    Byte(v);
    Clock();
    PutCmd1(0x19);
  }
  // Powers the part up and sends the entry key. The result is false if the power check fails, and
  // then no key has been sent.
  bool Enter() {
    SetGndPin(w_.gnd);
    SetVccLevel(5000);
    SetVppLevel(12000);
    LeavePinTestMode();
    // The lines get their levels before VCC is queued, so the part powers up with RESET and SCLK
    // low.
    for (int line : {2, 5, 3, 1}) SetControlLine(uint8_t(line));
    ClearControlLine(4);
    QueueVccPin(w_.vcc);
    for (int k = 0; k < 5; ++k) PutCmd1(0x1A);
    ClearControlLine(3);
    ClearControlLine(5);
    for (int k = 0; k < 6; ++k) PutCmd1(0x1A);
    SetControlLine(5);
    SetControlLine(3);
    // VPP follows only after RESET has been pulled low again, and the power check waits until both
    // supplies have been queued.
    QueueVppPin(w_.vpp);
    PutCmd1(0x1B);
    if (!CheckPower()) return false;
    // The entry key: SDAT high at the first SCLK rise, low at the second.
    SetControlLine(4);
    // The key does not go through Bit(), because SDAT moves while SCLK is high: it falls after the
    // first rise and goes high only after the second.
    ClearControlLine(1);
    ClearControlLine(2);
    SetControlLine(1);
    SetControlLine(2);
    PutCmd1(0x1D);
    ClearControlLine(2);
    ClearControlLine(1);
    SetControlLine(2);
    SetControlLine(1);
    PutCmd1(0x1A);
    FlushCommands();
    return true;
  }
  // Supplies go off in the reverse of the order in which Enter() applied them, VPP first.
  void Off() {
    SetVppPin(0);
    SetVccPin(0);
  }
  // One command byte and two zero address bytes start at address 0. The data bytes then follow
  // without further addresses, so their order alone decides where they land. The assertion leaves
  // only this function, and the caller carries on.
  void Write(const std::vector<uint8_t>& bytes) {
    ASSERT_TRUE(Enter());
    for (uint8_t b : {0x60, 0x00, 0x00}) Command(b);
    for (size_t i = 0; i < bytes.size(); ++i) {
      // Also true for the first byte, so the command header goes out before any data is queued.
      // After that, at most 16 data bytes gather between flushes.
      if (i % 16 == 0) FlushCommands();
      Byte(bytes[i]);
      Clock();
      for (int k = 0; k < 4; ++k) PutCmd1(0x19);
    }
    FlushCommands();
    Off();
  }
  // Reads from address 0 in whole replies of 64 bytes and drops the surplus: for 80 bytes it
  // clocks out 128 and keeps 16 of the second reply. If power fails the result is empty, which the
  // callers' comparisons catch.
  std::vector<uint8_t> Read(size_t count) {
    std::vector<uint8_t> bytes;
    if (!Enter()) return bytes;
    for (uint8_t b : {0x61, 0x00, 0x00}) Command(b);
    ClearControlLine(4);
    while (bytes.size() < count) {
      for (int k = 0; k < 64; ++k) {
        // Sending ones leaves SDAT high while the part answers. The capture comes after the eighth
        // clock and before the ninth, and gives the finished byte in one reply.
        Byte(0xFF);
        PutCmd1(0x01);
        Clock();
      }
      uint8_t reply[64] = {};
      ReadReply64(reply);
      for (int k = 0; k < 64 && bytes.size() < count; ++k) bytes.push_back(reply[k]);
    }
    Off();
    return bytes;
  }

 private:
  const Samsung3Wiring& w_;
};

class Samsung3ConfigurationTest : public testing::Test {
 protected:
  Samsung3ConfigurationTest() : scope(3000, "4.00") {}

  const Samsung3Wiring& Load(const std::string& name, const std::string& firmware) {
    scope.sim.SetIdentity(3000, firmware);
    scope.Assume(3000, firmware);
    if (firmware[0] >= '5') {
      LoadPinMap(MapOf(name));
    } else {
      const std::string saved = ProgramFolder;
      ProgramFolder = std::string(QUOLVENDER_DATA) + "/";
      LoadFpgaBitstream(name + ".bit");
      ProgramFolder = saved;
    }
    EXPECT_EQ(scope.sim.ConfigurationName(), name);
    return *FindSamsung3Wiring(name);
  }

  SimLinkScope scope;
};

// The step of 37 is odd, so values repeat only after 256 bytes. The run begins 5, 42, 79, and a
// skipped or doubled byte shows up as a mismatch.
std::vector<uint8_t> Pattern(size_t count) {
  std::vector<uint8_t> bytes;
  for (size_t i = 0; i < count; ++i) bytes.push_back(uint8_t(i * 37 + 5));
  return bytes;
}

TEST_F(Samsung3ConfigurationTest, RoundTripInEveryPlacement) {
  const struct {
    const char* configuration;
    S3Package package;
    // Zero for the packages that are not DIP.
    int pins;
    bool resetWired;
  } kPlacements[] = {
      {"Samsung3isp", S3Package::kDip, 20, true},      {"Samsung3isp", S3Package::kDip, 8, false},
      {"Samsung3f20pin", S3Package::kDip, 20, true},   {"Samsung3f20pin", S3Package::kDip, 16, true},
      {"Samsung3f20pin", S3Package::kDip, 8, true},    {"Samsung3f8pin", S3Package::kDip, 8, true},
      {"Samsung3f14pin", S3Package::kDip, 14, true},   {"Samsung3f16pin", S3Package::kDip, 16, true},
      {"Samsung3f18pin", S3Package::kDip, 18, true},   {"Samsung3f24pin", S3Package::kDip, 24, true},
      {"Samsung3f28pin", S3Package::kDip, 28, true},   {"Samsung3f30pin", S3Package::kDip, 30, true},
      {"Samsung3f32pin", S3Package::kDip, 32, true},   {"Samsung3f42pin", S3Package::kSdip42, 0, true},
      {"Samsung3f44pin", S3Package::kQfp44, 0, true},  {"Samsung3f44pin", S3Package::kQfp44New, 0, true},
  };
  for (const char* firmware : {"4.00", "6.00"}) {
    for (const auto& p : kPlacements) {
      SCOPED_TRACE(std::string(p.configuration) + " " + std::to_string(p.pins) + " fw " + firmware);
      const Samsung3Wiring& w = Load(p.configuration, firmware);
      auto chip = std::make_shared<SamsungS3>(SamsungS3PartIn("S3", 2048, p.package, p.pins));
      ASSERT_TRUE(PlaceSamsungS3(scope.sim, chip, p.configuration, 0, p.resetWired));
      S3Link link(w);
      // The new part must read as erased before anything is written.
      EXPECT_EQ(link.Read(3), std::vector<uint8_t>(3, 0xFF));
      // 80 bytes need a second 64-byte reply, so the readback also covers the step between
      // replies.
      link.Write(Pattern(80));
      EXPECT_EQ(std::vector<uint8_t>(chip->Flash().begin(), chip->Flash().begin() + 80), Pattern(80));
      EXPECT_EQ(link.Read(80), Pattern(80));
      EXPECT_TRUE(scope.sim.errors.empty()) << scope.sim.errors.front();
      // Shows that Off() ended the last session with no supply left on a socket pin.
      EXPECT_TRUE(scope.sim.PinsCarryingSupply().empty());
      // Keeps a failure in one placement from being reported again in the next.
      scope.sim.errors.clear();
      scope.sim.RemoveChip();
    }
  }
}

TEST_F(Samsung3ConfigurationTest, FirmwareFiveMapsNameTheirConfiguration) {
  scope.sim.SetIdentity(3000, "6.00");
  scope.Assume(3000, "6.00");
  for (const auto& m : kMaps) {
    LoadPinMap(m.map);
    EXPECT_EQ(scope.sim.ConfigurationName(), m.name);
  }
  EXPECT_TRUE(scope.sim.errors.empty()) << scope.sim.errors.front();
}

// A part lands only where its tool-program pins meet the wiring's; the
// catalogue's DIP parts lie in their standard place, which is their own
// pin count's wiring.
TEST_F(Samsung3ConfigurationTest, PartsFitOnlyTheirPlacements) {
  auto dip20 = std::make_shared<SamsungS3>(SamsungS3PartIn("S3", 4096, S3Package::kDip, 20));
  EXPECT_FALSE(PlaceSamsungS3(scope.sim, dip20, "Samsung3f8pin"));
  EXPECT_FALSE(PlaceSamsungS3(scope.sim, dip20, "Samsung3f44pin"));
  auto qfp = std::make_shared<SamsungS3>(SamsungS3PartIn("S3", 4096, S3Package::kQfp44, 0));
  EXPECT_FALSE(PlaceSamsungS3(scope.sim, qfp, "Samsung3f42pin"));
  EXPECT_FALSE(PlaceSamsungS3(scope.sim, qfp, "Samsung3f20pin"));
  // A refused placement must leave the socket empty.
  EXPECT_EQ(scope.sim.chip(), nullptr);

  for (const SamsungS3Part& part : SamsungS3Parts()) {
    SCOPED_TRACE(part.name);
    std::shared_ptr<SimChip> chip = MakeSimChipByName(part.name);
    ASSERT_TRUE(chip);
    ASSERT_TRUE(MakeSimChipByName(part.name + kOnIspCable));
    if (part.package != S3Package::kDip) continue;
    // A 20-pin part, for example, gives "Samsung3f20pin".
    const std::string own = "Samsung3f" + std::to_string(part.pinCount) + "pin";
    EXPECT_EQ(SimChipPlace(*chip, 3000).row, Samsung3DipRow(part, own));
  }
}

TEST_F(Samsung3ConfigurationTest, LinesPortsAndCommandsItDoesNotHaveAreErrors) {
  Load("Samsung3f20pin", "4.00");
  SetControlLine(6);
  WritePort(0, 0x12);
  PutCmd1(0x02);
  FlushCommands();
  // Stops here on any other count, since the checks below index the list. The errors come in the
  // order the commands were queued.
  ASSERT_EQ(scope.sim.errors.size(), 3u);
  EXPECT_NE(scope.sim.errors[0].find("control line 6"), std::string::npos);
  EXPECT_NE(scope.sim.errors[1].find("port 0"), std::string::npos);
  EXPECT_NE(scope.sim.errors[2].find("unknown command 0x02"), std::string::npos);
  scope.sim.errors.clear();
}

}  // namespace
