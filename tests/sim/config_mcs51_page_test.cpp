// A page-method 89C51RD2-type part programmed over the wire through the 40-pin
// 8051 configurations, in the socket and on the 44-pin adapter: its five mode
// pins, the prefix and 128-byte pages in bulk writes, the status page, and the
// code read both as 256-byte blocks and as latched single bytes.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "link/commands.h"
#include "link/link_state.h"
#include "link/power_pins.h"
#include "sim/adapter_mcs51.h"
#include "sim/chip_catalogue.h"
#include "sim/chips/p89_page.h"
#include "sim/sim_configurations.h"
#include "support/sim_link.h"

namespace {

constexpr uint8_t kDataPort = 0x21, kLatch = 0x22, kLongWait = 0x1B;

// The page method as programmer commands, with the mode pins P2.6, P2.7, P3.6,
// P3.7, P3.3 on socket pins 27, 28, 16, 17, 13.
class PageProgrammer {
 public:
  explicit PageProgrammer(int vccPin) : vcc_(vccPin) {}

  void Write(const std::vector<uint8_t>& image) {
    Enter(15);
    Prefix();
    FlushCommands();
    for (uint32_t page = 0; page < image.size(); page += kP89PageBytes) {
      Load("LHLHL", page, image.data() + page, kP89PageBytes);
      Program("LHHHL", page);
    }
    Leave();
  }
  void Erase() {
    Enter(15);
    Prefix();
    Strobe("HLLLL", 0xFF);
    PutCmd1(kLongWait);
    PutCmd1(kLongWait);
    Leave();
  }
  void Hsb(uint8_t value) {
    Enter(15);
    Prefix();
    Strobe("HHLLL", value);
    PutCmd1(kLongWait);
    Leave();
  }
  void StatusPage(const std::vector<uint8_t>& page) {
    Enter(15);
    Prefix();
    Load("HHLHH", 0, page.data(), page.size());
    Program("HHLHL", 0);
    Leave();
  }
  // 256-byte blocks in `mode`, or bytes latched one by one into 64-byte replies.
  std::vector<uint8_t> Read(uint32_t size, const char* mode = "LLHHH", bool latched = false) {
    Enter(7);
    Mode(mode);
    std::vector<uint8_t> bytes(size);
    for (uint32_t a = 0; a < size; a += 256) {
      Address(a);
      uint8_t* into = bytes.data() + a;
      if (!latched) {
        ReadReply256(into);
        continue;
      }
      for (int quarter = 0; quarter < 4; ++quarter) {
        for (int i = 0; i < 64; ++i) {
          PutCmd1(kLatch);
          WritePort(0, uint8_t(quarter * 64 + i + 1));
        }
        ReadReply64(into + quarter * 64);
      }
    }
    Leave();
    return bytes;
  }

 private:
  void Enter(uint8_t portMode) {
    SetGndPin(20);
    SetVccLevel(5000);
    SetPortMode(portMode);
    SetVccPin(vcc_);
    Mode("LHHHH");
    SetPinHigh(30);
    SetPinHigh(31);
    SetPinLow(29);
    SetPinHigh(9);
    Address(0);
    FlushCommands();
  }
  void Leave() {
    FlushCommands();
    SetVccPin(0);
    FlushCommands();
  }
  void Mode(const char* levels) {
    const int pins[5] = {27, 28, 16, 17, 13};
    for (int i = 0; i < 5; ++i) SetPin(levels[i] == 'H', pins[i]);
  }
  void Address(uint32_t a) {
    WritePort(0, uint8_t(a));
    for (int bit = 8; bit < 14; ++bit) SetPin((a >> bit) & 1, 13 + bit);
    SetPin((a >> 14) & 1, 14);
    SetPin((a >> 15) & 1, 15);
  }
  void Strobe(const char* mode, uint8_t data) {
    Mode(mode);
    PutCmd2(kDataPort, data);
    SetPinLow(30);
    SetPinHigh(30);
  }
  void Prefix() {
    Strobe("HLHLL", 0x55);
    Strobe("HLHLL", 0xAA);
  }
  void Load(const char* mode, uint32_t page, const uint8_t* bytes, size_t count) {
    Address(page);
    Mode(mode);
    for (size_t i = 0; i < count; ++i) {
      PutCmd2(kDataPort, bytes[i]);
      SetPinLow(30);
      SetPinHigh(30);
      WritePort(0, uint8_t(page + i + 1));
    }
  }
  // The strobe, held for the page's cycle, ends the page's bulk write.
  void Program(const char* mode, uint32_t page) {
    Mode(mode);
    Address(page);
    SetPinLow(30);
    PutCmd1(kLongWait);
    SetPinHigh(30);
    FlushCommands();
  }
  int vcc_;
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

class Mcs51PageTest : public testing::Test {
 protected:
  Mcs51PageTest() : scope(3000, "4.00"), sim(scope.sim) { scope.Assume(3000, "4.00"); }
  SimLinkScope scope;
  SimProgrammer& sim;
};

TEST_F(Mcs51PageTest, AnRd2RoundTripsInTheSocketAndOnTheAdapter) {
  for (bool adapter : {false, true}) {
    SCOPED_TRACE(adapter ? "vtm2003at51plcc44" : "vtm2003");
    sim.recording = false;
    sim.SetConfiguration(MakeSimConfiguration(adapter ? "vtm2003at51plcc44" : "vtm2003"));
    auto chip = std::make_shared<P89PageFlash>(*FindP89PagePart("P89C51RD2"), adapter ? Mcs51Plcc44() : Mcs51Dip40());
    if (adapter) {
      InsertOnMcs51Adapter(sim, chip);
    } else {
      sim.InsertChip(chip, 1);
    }
    chip->faults.stuck.push_back({0x1234, 0xFF, 0x5A});
    PageProgrammer programmer(adapter ? 42 : 40);

    const std::vector<uint8_t> image = Pattern(0x10000);
    const uint64_t before = sim.bulkWrites;
    programmer.Write(image);
    // One bulk write per page, the program strobe at its end, and a few for
    // the entry and the end.
    EXPECT_GE(sim.bulkWrites - before, 512u);
    EXPECT_LE(sim.bulkWrites - before, 512u + 8u);
    std::vector<uint8_t> expected = image;
    expected[0x1234] = 0x5A;
    EXPECT_EQ(chip->code, expected);
    EXPECT_EQ(programmer.Read(0x10000), expected);
    const std::vector<uint8_t> latched = programmer.Read(0x2000, "LLHHH", true);
    EXPECT_TRUE(std::equal(latched.begin(), latched.end(), expected.begin()));

    // The status block in both of its patterns; a new page keeps bytes 6 up.
    std::vector<uint8_t> block = programmer.Read(256, "LLLLH");
    EXPECT_EQ(block, programmer.Read(256, "LLLLL"));
    EXPECT_EQ(block[0x30], 0x58);
    std::vector<uint8_t> page(block.begin(), block.begin() + 128);
    page[0] = 0x00, page[4] = 0xBF, page[5] = 0xFC;
    programmer.StatusPage(page);
    block = programmer.Read(256, "LLLLL", true);
    EXPECT_EQ(std::vector<uint8_t>(block.begin(), block.begin() + 128), page);

    // Locked, the code reads blank; erase clears it and the lock bits.
    programmer.Hsb(0xBC);
    EXPECT_EQ(chip->Hsb(), 0xBC);
    EXPECT_EQ(programmer.Read(0x100), std::vector<uint8_t>(0x100, 0xFF));
    programmer.Erase();
    EXPECT_EQ(chip->Hsb(), 0xBF);
    std::vector<uint8_t> erased(0x10000, 0xFF);
    erased[0x1234] = 0x5A;  // the stuck cell
    EXPECT_EQ(programmer.Read(0x10000), erased);

    EXPECT_TRUE(sim.errors.empty()) << sim.errors.front();
    for (int pin = 1; pin <= kSocketPins; ++pin) EXPECT_FALSE(sim.pins[pin].vcc || sim.pins[pin].vpp) << pin;
    sim.RemoveChip();
  }
}

TEST_F(Mcs51PageTest, TheCatalogueGivesEachSizeByItsPageMethodName) {
  for (const char* name : {"P89C51RA2-PAGE", "p89c51rb2-page", "P89C51RC2-PAGE", "P89C51RD2-PAGE"}) {
    std::shared_ptr<SimChip> chip = MakeSimChipByName(name);
    ASSERT_NE(chip, nullptr) << name;
    EXPECT_EQ(chip->PinCount(), 40);
    EXPECT_NE(dynamic_cast<P89PageFlash*>(chip.get()), nullptr) << name;
  }
  EXPECT_EQ(MakeSimChipByName("P89C51RE2-PAGE"), nullptr);
}

}  // namespace
