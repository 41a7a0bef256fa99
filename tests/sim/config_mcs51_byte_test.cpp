// The byte-programmed 89C51 flash parts over the wire through the 40-pin 8051
// configurations, in the socket and on the 44-pin adapter: one PROG pulse per
// byte held by the 0x18 pause, 256-byte block reads of code, signature and
// configuration, lock bits, and the address-selected table of the -ADDR parts.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "link/commands.h"
#include "link/link_state.h"
#include "link/power_pins.h"
#include "sim/adapter_mcs51.h"
#include "sim/chip_catalogue.h"
#include "sim/chips/p89_byte.h"
#include "sim/sim_configurations.h"
#include "support/sim_link.h"

namespace {

// Sends programming, erase and read sequences as programmer commands to a simulated 89C51 part and
// compares the answers with the contents the test expects. Each public call of ByteProgrammer
// powers the chip, sets the mode pins, addresses it, pulses or reads, and takes the supplies off
// again, so chip contents are what carries over between calls. The fixture places the chip in the
// socket or on the adapter and keeps a shared pointer to it, through which tests plant faults and
// read the lock byte. The round trips finish by checking for recorded errors and leftover
// supplies.
constexpr uint8_t kDataPort = 0x21, kPause = 0x18, kEraseWait = 0x1C;

// The byte method as programmer commands: mode pins P2.6, P3.7, P3.1, P3.0 on
// socket pins 27, 17, 11, 10; P2.7 on 28, P3.3 on 13.
class ByteProgrammer {
 public:
  ByteProgrammer(int vccPin, int vppPin, int vppMv) : vcc_(vccPin), vpp_(vppPin), vppMv_(vppMv) {}

  // The image length must be a multiple of 256, because the inner loop indexes a whole block
  // without checking the end.
  void Write(const std::vector<uint8_t>& image, const char* mode = "LLHH") {
    Enter(15, mode, true);
    for (uint32_t a = 0; a < image.size(); a += 256) {
      Address(a);
      for (uint32_t i = 0; i < 256; ++i) {
        Pulse(image[a + i], 2);
        // Steps A0-A7 only. After the last byte of the block at 0x100 the value is 0x200, cut to
        // 0x00, and the next Address call moves the upper lines.
        WritePort(0, uint8_t(a + i + 1));
      }
      FlushCommands();
    }
    Leave();
  }
  // A pulse of the erase length in `mode`, at `a`.
  void Long(const char* mode, uint32_t a = 0) {
    Enter(15, mode, true);
    Address(a);
    SetPinLow(30);
    PutCmd1(kEraseWait);
    PutCmd1(kEraseWait);
    SetPinHigh(30);
    Leave();
  }
  // One byte pulse in `mode` at `a`.
  void Byte(const char* mode, uint32_t a, uint8_t data) {
    Enter(15, mode, true);
    Address(a);
    Pulse(data, 1);
    Leave();
  }
  std::vector<uint8_t> Read(uint32_t first, uint32_t size, const char* mode = "LLLL") {
    Enter(7, mode, false);
    // `size` must be a multiple of 256 too, since each reply fills a whole block of this buffer.
    std::vector<uint8_t> bytes(size);
    for (uint32_t a = 0; a < size; a += 256) {
      Address(first + a);
      ReadReply256(bytes.data() + a);
    }
    Leave();
    return bytes;
  }

 private:
  // P3.3 stays high until the mode pins, P2.7 and VPP are settled, and only then goes low, so the
  // chip is not selected in a half-set mode.
  void Enter(uint8_t portMode, const char* mode, bool pulse) {
    SetGndPin(20);
    SetVccLevel(5000);
    SetVppLevel(vppMv_);
    SetPortMode(portMode);
    SetVccPin(vcc_);
    SetPinHigh(30);
    SetPinHigh(31);
    SetPinLow(29);
    SetPinHigh(9);
    SetPinHigh(13);  // standby while the mode is set
    const int pins[4] = {27, 17, 11, 10};
    for (int i = 0; i < 4; ++i) SetPin(mode[i] == 'H', pins[i]);
    SetPin(pulse, 28);
    SetVppPin(vpp_);
    SetPinLow(13);
    FlushCommands();
  }
  // The flush sends the last pulses while the chip still has power; VPP then goes off before VCC.
  void Leave() {
    FlushCommands();
    SetVppPin(0);
    SetVccPin(0);
    FlushCommands();
  }
  void Address(uint32_t a) {
    WritePort(0, uint8_t(a));
    // A8-A13 land on pins 21-26. Pins 27 and 28 are taken by the mode and P2.7, so A14 and A15 go
    // to pins 14 and 15: 0x5000 raises pins 25 and 14.
    for (int bit = 8; bit < 14; ++bit) SetPin((a >> bit) & 1, 13 + bit);
    SetPin((a >> 14) & 1, 14);
    SetPin((a >> 15) & 1, 15);
  }
  void Pulse(uint8_t data, int pauses) {
    PutCmd2(kDataPort, data);
    SetPinLow(30);
    for (int i = 0; i < pauses; ++i) PutCmd1(kPause);
    SetPinHigh(30);
  }
  int vcc_, vpp_, vppMv_;
};

std::vector<uint8_t> Pattern(size_t size) {
  std::vector<uint8_t> bytes(size);
  uint32_t x = 7;
  for (auto& b : bytes) {
    // Unsigned arithmetic wraps modulo 2^32, and the fixed start value gives the same bytes on
    // every run.
    x = x * 1664525u + 1013904223u;
    b = uint8_t(x >> 16);
  }
  return bytes;
}

class Mcs51ByteTest : public testing::Test {
 protected:
  Mcs51ByteTest() : scope(3000, "4.00"), sim(scope.sim) { scope.Assume(3000, "4.00"); }

  std::shared_ptr<P89ByteFlash> Insert(const char* name, bool adapter) {
    sim.recording = false;
    sim.SetConfiguration(MakeSimConfiguration(adapter ? "vtm2003at51plcc44" : "vtm2003"));
    auto chip = std::make_shared<P89ByteFlash>(*FindP89BytePart(name), adapter ? Mcs51Plcc44() : Mcs51Dip40());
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

  // Must stay declared before `sim`, which is a reference bound to a member of it during
  // construction.
  SimLinkScope scope;
  SimProgrammer& sim;
};

TEST_F(Mcs51ByteTest, AnRd2RoundTripsInTheSocketAt5VAndOnTheAdapterAt12V) {
  for (bool adapter : {false, true}) {
    SCOPED_TRACE(adapter ? "vtm2003at51plcc44" : "vtm2003");
    auto chip = Insert("P89C51RD2", adapter);
    // Address, bit mask, value: with mask 0xFF the whole cell reads 0x5A whatever is written or
    // erased.
    chip->faults.stuck.push_back({0x1234, 0xFF, 0x5A});
    ByteProgrammer programmer(adapter ? 42 : 40, adapter ? 33 : 31, adapter ? 12000 : 5000);

    const std::vector<uint8_t> image = Pattern(0x10000);
    programmer.Write(image);
    std::vector<uint8_t> expected = image;
    expected[0x1234] = 0x5A;
    ASSERT_NE(image[0x1234], 0x5A);  // the planted cell shows
    EXPECT_EQ(programmer.Read(0, 0x10000), expected);

    const std::vector<uint8_t> id = programmer.Read(0, 256, "HHHH");
    EXPECT_EQ(std::vector<uint8_t>(id.begin(), id.begin() + 4), (std::vector<uint8_t>{0x15, 0xC2, 0xDF, 0xFF}));

    programmer.Long("HLLL");
    programmer.Byte("HLHL", 0, 0x00);
    programmer.Byte("HLHL", 1, 0xF8);
    programmer.Byte("HHLH", 1, 0x80);
    programmer.Byte("LHHL", 0, 0xFF);
    programmer.Byte("LHHL", 2, 0xFF);
    // The first byte expected below, 0xFA, is 0xFF with bits 0 and 2 clear, matching the two LHHL
    // pulses at addresses 0 and 2.
    const std::vector<uint8_t> config = programmer.Read(0, 256, "HLHH");
    EXPECT_EQ(std::vector<uint8_t>(config.begin(), config.begin() + 5),
              (std::vector<uint8_t>{0xFA, 0x00, 0xF8, 0x7F, 0xFF}));

    programmer.Long("LLLH");
    std::vector<uint8_t> erased(0x10000, 0xFF);
    erased[0x1234] = 0x5A;  // the stuck cell
    EXPECT_EQ(programmer.Read(0, 0x10000), erased);
    EXPECT_EQ(chip->LockByte(), 0xFF);
    ExpectCleanAndOff();
    sim.RemoveChip();
  }
}

TEST_F(Mcs51ByteTest, AnAddressSelectedRb2RoundTripsWithItsCellsAt0x1000Apart) {
  auto chip = Insert("P89C51RB2-ADDR", false);
  ByteProgrammer programmer(40, 31, 4500);
  const std::vector<uint8_t> image = Pattern(0x4000);
  // The mode strings belong to the part: LLLH programs code here but erased the whole RD2 above,
  // and this part is erased with LHHH.
  programmer.Write(image, "LLLH");
  EXPECT_EQ(programmer.Read(0, 0x4000), image);
  programmer.Byte("LLHL", 0x3000, 0xFF);
  programmer.Byte("LLHL", 0x5000, 0xFF);
  programmer.Byte("LLHL", 0x1000, 0x3C);
  // 0x3000 reads 0xFA after the pulses at 0x3000 and 0x5000, though both sent 0xFF: there the
  // address, not the data, picks the bit. 0x1000 keeps the data byte it was sent.
  for (auto [address, value] : {std::pair{0x0000u, 0xFF}, std::pair{0x1000u, 0x3C}, std::pair{0x2000u, 0xFF},
                                std::pair{0x3000u, 0xFA}, std::pair{0x5000u, 0xFF}}) {
    EXPECT_EQ(programmer.Read(address, 256, "HHHH")[0], value) << address;
  }
  programmer.Long("LHHH");
  EXPECT_EQ(programmer.Read(0, 0x4000), std::vector<uint8_t>(0x4000, 0xFF));
  EXPECT_EQ(chip->LockByte(), 0xFF);
  ExpectCleanAndOff();
}

TEST_F(Mcs51ByteTest, ThePauseHoldsProgFor50Us) {
  Insert("P89C51RA2", false);
  // The same bulk write with and without ten pauses.
  auto timed = [&](int pauses) {
    const uint64_t before = sim.now;
    PutCmd2(kDataPort, 0xFF);
    for (int i = 0; i < pauses; ++i) PutCmd1(kPause);
    FlushCommands();
    return sim.now - before;
  };
  // Subtracting the run without pauses cancels the cost of the data write and the flush, leaving
  // 500,000 ns for ten pauses, or 50,000 ns each.
  EXPECT_EQ(timed(10) - timed(0), 500'000u);
  EXPECT_TRUE(sim.errors.empty()) << sim.errors.front();
}

TEST_F(Mcs51ByteTest, TheCatalogueGivesEachGenerationByName) {
  for (const char* name : {"P89C51U", "P89C58U", "P89C51RA+", "p89c51rd+", "P89C51RA2", "P89C51RD2", "P89C51BP",
                           "P89C58BP", "P89C51X2", "P89C58X2", "P89C51RA2-ADDR", "P89C51RD2-ADDR"}) {
    std::shared_ptr<SimChip> chip = MakeSimChipByName(name);
    // Stops the test on an unknown name before the pointer is used below.
    ASSERT_NE(chip, nullptr) << name;
    EXPECT_EQ(chip->PinCount(), 40);
    EXPECT_NE(dynamic_cast<P89ByteFlash*>(chip.get()), nullptr) << name;
  }
  // The page method keeps its own model.
  EXPECT_EQ(dynamic_cast<P89ByteFlash*>(MakeSimChipByName("P89C51RD2-PAGE").get()), nullptr);
  EXPECT_EQ(MakeSimChipByName("P89C51RE2"), nullptr);
}

}  // namespace
