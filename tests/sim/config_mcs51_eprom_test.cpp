// The 87C5x EPROM parts and the DS89C4x0 over the wire through the 40-pin 8051
// configurations: trains of PROG pulses held by 0x19, block reads (0x20) and
// strobed reads (0x22 into a 64-byte reply), in the socket and on the adapter,
// and a reply that gathers strobes across power cycles.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "link/commands.h"
#include "link/link_state.h"
#include "link/power_pins.h"
#include "sim/adapter_mcs51.h"
#include "sim/chip_catalogue.h"
#include "sim/chips/ds89c4x0.h"
#include "sim/chips/eprom_87c5x.h"
#include "sim/sim_configurations.h"
#include "support/sim_link.h"

namespace {

// Programs and reads simulated EPROM-type 8051 parts through the wire commands, and compares two
// ways of reading with the same expected image. EpromProgrammer opens and closes the supplies
// around each operation; only Write connects VPP, while the reads differ in who gates the output.
// The free functions for address and mode pins are shared with the DS89C450 test, which runs its
// own power sequence because its reply must build up over several power cycles. The fixture places
// the chip and checks at the end that no error was recorded and no supply is left on.
constexpr uint8_t kDataPort = 0x21, kStrobe = 0x22, kWait = 0x19, kLongWait = 0x1B;
constexpr int kRst = 9, kPsen = 29, kAle = 30, kEa = 31, kP27 = 28;
// P2.6, P2.7, P3.6, P3.7.
constexpr int kModePins[4] = {27, 28, 16, 17};

void Address(uint32_t a) {
  WritePort(0, uint8_t(a));
  for (int bit = 8; bit < 14; ++bit) SetPin((a >> bit) & 1, 13 + bit);
  // P2.6 and P2.7 are mode pins, so the two top address bits go to P3.4 and P3.5 instead.
  SetPin((a >> 14) & 1, 14);
  SetPin((a >> 15) & 1, 15);
}

void Mode(const char* levels) {
  for (int i = 0; i < 4; ++i) SetPin(levels[i] == 'H', kModePins[i]);
}

// The EPROM method as programmer commands.
class EpromProgrammer {
 public:
  EpromProgrammer(int vccPin, int vppPin, int rstLevel) : vcc_(vccPin), vpp_(vppPin), rst_(rstLevel) {}

  void Write(const std::vector<uint8_t>& image, int pulses) {
    Enter(15, "LHHH");
    SetVppPin(vpp_);
    FlushCommands();
    for (uint32_t a = 0; a < image.size(); a += 256) {
      Address(a);
      // The second condition lets an image end inside a block: the 0x10-byte image used below is
      // programmed as sixteen bytes and nothing after them.
      for (uint32_t i = 0; i < 256 && a + i < image.size(); ++i) {
        PutCmd2(kDataPort, image[a + i]);
        // All pulses for a byte are given at one address with the data unchanged; the address
        // moves on only after the last of them.
        for (int n = 0; n < pulses; ++n) {
          SetPinLow(kAle);
          PutCmd1(kWait);
          SetPinHigh(kAle);
        }
        WritePort(0, uint8_t(a + i + 1));
      }
      FlushCommands();
    }
    Leave();
  }
  // 256-byte block reads with P2.7 low throughout.
  std::vector<uint8_t> Read(uint32_t first, uint32_t size, const char* mode = "LLHH") {
    Enter(7, mode);
    std::vector<uint8_t> bytes(size);
    // `size` has to be a multiple of 256, as every reply fills a whole block.
    for (uint32_t a = 0; a < size; a += 256) {
      Address(first + a);
      ReadReply256(bytes.data() + a);
    }
    Leave();
    return bytes;
  }
  // One P2.7 strobe per byte, 64 bytes to a reply.
  std::vector<uint8_t> ReadStrobed(uint32_t size) {
    // This mode has P2.7 high, so the output is off until each strobe lowers it. The capture must
    // fall inside that low time.
    Enter(7, "LHHH");
    std::vector<uint8_t> bytes(size);
    for (uint32_t a = 0; a < size; a += 64) {
      Address(a);
      for (uint32_t i = 0; i < 64; ++i) {
        SetPinLow(kP27);
        PutCmd1(kStrobe);
        SetPinHigh(kP27);
        WritePort(0, uint8_t(a + i + 1));
      }
      ReadReply64(bytes.data() + a);
    }
    Leave();
    return bytes;
  }

 private:
  // Sets the VPP level but does not connect it, so the reads run without the programming voltage.
  // RST follows the part, as its active level is not the same for all of them.
  void Enter(uint8_t portMode, const char* mode) {
    SetGndPin(20);
    SetVccLevel(5000);
    SetVppLevel(12500);
    SetPortMode(portMode);
    SetVccPin(vcc_);
    SetPinHigh(kAle);
    SetPinHigh(kEa);
    SetPinLow(kPsen);
    SetPin(rst_, kRst);
    Mode(mode);
    FlushCommands();
  }
  void Leave() {
    FlushCommands();
    SetVppPin(0);
    SetVccPin(0);
    FlushCommands();
  }
  int vcc_, vpp_, rst_;
};

std::vector<uint8_t> Pattern(size_t size) {
  std::vector<uint8_t> bytes(size);
  uint32_t x = 11;
  for (auto& b : bytes) {
    x = x * 1664525u + 1013904223u;
    b = uint8_t(x >> 16);
  }
  return bytes;
}

class Mcs51EpromTest : public testing::Test {
 protected:
  Mcs51EpromTest() : scope(3000, "4.00"), sim(scope.sim) { scope.Assume(3000, "4.00"); }

  template <class Chip, class Part>
  std::shared_ptr<Chip> Insert(const Part& part, const char* configuration, bool adapter) {
    sim.recording = false;
    sim.SetConfiguration(MakeSimConfiguration(configuration));
    auto chip = std::make_shared<Chip>(part, adapter ? Mcs51Plcc44() : Mcs51Dip40());
    if (adapter) {
      InsertOnMcs51Adapter(sim, chip);
    } else {
      sim.InsertChip(chip, 1);
    }
    return chip;
  }
  void ExpectCleanAndOff() {
    EXPECT_TRUE(sim.errors.empty()) << sim.errors.front();
    for (int pin = 1; pin <= kSocketPins; ++pin) EXPECT_FALSE(sim.pins[pin].vcc || sim.pins[pin].vpp) << pin;
  }

  // Has to precede `sim`, a reference into this object.
  SimLinkScope scope;
  SimProgrammer& sim;
};

TEST_F(Mcs51EpromTest, EachMemberRoundTripsWithItsPulseCountAndAPlantedCellShows) {
  struct Row {
    const char* name;
    const char* configuration;
    bool adapter;
  };
  // The adapter goes first: the socket rows leave P0 driven, and socket pin 33
  // (P0.6 in the socket) is EA/VPP on the adapter.
  for (const Row& row : {Row{"87C58", "vtm2003at51plcc44", true}, Row{"87C54", "vtm2003", false},
                         Row{"97C54", "vtm2003", false}, Row{"87C591", "vtm2003", false},
                         Row{"DS87C520", "p51dip40", false}}) {
    SCOPED_TRACE(row.name);
    const Eprom87c5xPart& part = *FindEprom87c5xPart(row.name);
    auto chip = Insert<Eprom87c5x>(part, row.configuration, row.adapter);
    // Mask 0x0F with value 0x05 fixes the low nibble only. A byte 0xA3 written here would read
    // back as 0xA5.
    chip->faults.stuck.push_back({0x123, 0x0F, 0x05});
    EpromProgrammer programmer(row.adapter ? 42 : 40, row.adapter ? 33 : 31, part.resetLevel);

    const std::vector<uint8_t> image = Pattern(0x400);
    programmer.Write(image, part.codePulses);
    std::vector<uint8_t> expected = image;
    expected[0x123] = uint8_t((image[0x123] & 0xF0) | 0x05);
    // Guards the test itself: if the pattern already had 5 in the low nibble, the planted fault
    // would go unnoticed.
    ASSERT_NE(expected[0x123], image[0x123]);
    // The reads go 0x100 bytes past the image, where the cells must still be blank.
    expected.resize(0x500, 0xFF);
    EXPECT_EQ(programmer.Read(0, 0x500), expected);
    EXPECT_EQ(programmer.ReadStrobed(0x500), expected);

    const std::vector<uint8_t> id = programmer.Read(0, 256, "LLLL");
    EXPECT_EQ((std::vector<uint8_t>{id[0x30], id[0x31], id[0x60]}),
              (std::vector<uint8_t>(part.signature.begin(), part.signature.end())));

    // Other data over it: only the bits still set are cleared.
    programmer.Write(std::vector<uint8_t>(0x10, 0x00), part.codePulses);
    // Programming to 0x00 needs no erase, as it only clears bits; 0x0F is the last byte of the
    // short image.
    EXPECT_EQ(chip->code[0x0F], 0x00);
    ExpectCleanAndOff();
    sim.RemoveChip();
  }
}

TEST_F(Mcs51EpromTest, TooFewPulsesLeaveAByteBlank) {
  auto chip = Insert<Eprom87c5x>(*FindEprom87c5xPart("97C54"), "vtm2003", false);
  EpromProgrammer programmer(40, 31, 1);
  // All-zero data makes any cell that did take the pulses show up against the 0xFF expected below.
  programmer.Write(std::vector<uint8_t>(0x100, 0x00), 5);
  EXPECT_EQ(programmer.Read(0, 0x100), std::vector<uint8_t>(0x100, 0xFF));
  ExpectCleanAndOff();
}

// Four power cycles, one strobe each, then one reply: the pending reply
// survives the supply going off and the pins being reset.
TEST_F(Mcs51EpromTest, ADs89c4x0SignatureGathersStrobesAcrossPowerCycles) {
  auto chip = Insert<Ds89c4x0Flash>(*FindDs89c4x0Part("DS89C450"), "vtm2003", false);
  // Set directly in the model so that the fourth address, 0xFC, returns a recognisable value.
  chip->watchdog = 0xF7;
  SetGndPin(20);
  SetVccLevel(5000);
  // The order of the addresses fixes the order of the reply bytes.
  for (uint32_t address : {0x30u, 0x31u, 0x60u, 0xFCu}) {
    LeavePinTestMode();
    SetVccPin(0);
    SetAllPins(0);
    SetPinOption(18, 1);
    SetClockPin(19);
    PutCmd1(kLongWait);
    SetPortMode(7);
    SetPinLow(kRst);
    SetPinHigh(kEa);
    Mode("LLLL");
    SetVccPin(40);
    // RST is low while VCC comes on and rises only afterwards.
    SetPinHigh(kRst);
    SetPinLow(kPsen);
    Address(address);
    SetPinHigh(kAle);
    PutCmd1(kLongWait);
    FlushCommands();
    // P3.2 is held low around the strobe here, while P2.7 stays low throughout as part of the LLLL
    // mode.
    SetPinLow(12);
    PutCmd1(kWait);
    PutCmd1(kStrobe);
    SetPinHigh(12);
    SetVccPin(0);
  }
  uint8_t reply[64] = {};
  // Only four strobes were made, so just the first four of the 64 bytes are compared.
  ReadReply64(reply);
  EXPECT_EQ((std::vector<uint8_t>(reply, reply + 4)), (std::vector<uint8_t>{0xDA, 0x89, 0x50, 0xF7}));
  ExpectCleanAndOff();
}

TEST_F(Mcs51EpromTest, TheCatalogueGivesEachPartByName) {
  for (const Eprom87c5xPart& part : Eprom87c5xParts()) {
    std::shared_ptr<SimChip> chip = MakeSimChipByName(part.name);
    ASSERT_NE(chip, nullptr) << part.name;
    EXPECT_NE(dynamic_cast<Eprom87c5x*>(chip.get()), nullptr) << part.name;
  }
  for (const char* name : {"DS89C420", "ds89c430", "DS89C440", "DS89C450"}) {
    EXPECT_NE(dynamic_cast<Ds89c4x0Flash*>(MakeSimChipByName(name).get()), nullptr) << name;
  }
  EXPECT_EQ(MakeSimChipByName("87C59"), nullptr);
}

}  // namespace
