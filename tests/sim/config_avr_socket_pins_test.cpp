// The classic AVRs in high-voltage parallel mode with every signal a socket pin:
// the data byte through 0x26/0x25 of "vtm2003" (pins 1 to 8 of a 40-pin chip,
// 22 to 29 of a 20-pin chip from row 11), or through port 0 with no
// configuration at all; RDY/BSY released by the pin option and waited for with
// parameter 0x1D.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "sim/chip_catalogue.h"
#include "sim/chips/avr_parallel.h"
#include "sim/sim_configurations.h"
#include "sim/sim_programmer.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Socket pins of one chip row: supplies, then RESET, RDY/BSY, /OE, /WR, BS,
// XA0, XA1, XTAL1.
struct Row {
  const char* part;
  int vcc, gnd, vpp;
  int reset, rdy, oe, wr, bs, xa0, xa1, xtal1;
  int row;  // socket row of pin 1
};
constexpr Row k8515{"AT90S8515", 40, 20, 9, 9, 11, 12, 13, 14, 15, 16, 19, 1};
constexpr Row k8535{"AT90S8535", 10, 11, 9, 9, 15, 16, 17, 18, 19, 20, 13, 1};
constexpr Row k2313{"AT90S2313", 30, 20, 11, 11, 13, 16, 17, 18, 19, 21, 15, 11};
constexpr Row k1200{"AT90S1200", 30, 20, 11, 11, 13, 16, 17, 18, 19, 21, 15, 11};

// Commands of a module driving the chip pin by pin. `bare`: no configuration,
// the data byte on port 0 (modes 0 and 1); else "vtm2003" (modes 15 and 9).
class PinWire {
 public:
  PinWire(SimProgrammer& sim, const Row& row, bool bare) : sim_(sim), r_(row), bare_(bare) {}

  void Command(std::initializer_list<uint8_t> command) {
    const size_t room = 64 - bytes_.size() % 64;
    if (command.size() > room) bytes_.insert(bytes_.end(), room, 0x00);
    bytes_.insert(bytes_.end(), command);
  }
  void Param(uint8_t p, uint8_t v, uint8_t x = 0) { Command({0x0E, p, v, x}); }
  void Pin(int pin, bool high) { Command({uint8_t(high ? 0x08 : 0x09), uint8_t(pin)}); }
  void Drive(bool write) { Param(0x19, bare_ ? (write ? 0 : 1) : (write ? 15 : 9)); }
  void Byte(uint8_t b) { bare_ ? Command({0x10, b}) : Command({0x26, b}); }
  void Capture() { Command({uint8_t(bare_ ? 0x01 : 0x25)}); }
  void Load(int xa, uint8_t b) {
    Pin(r_.xa0, xa & 1);
    Pin(r_.xa1, xa >> 1);
    Byte(b);
    Pin(r_.xtal1, true);
    Pin(r_.xtal1, false);
  }
  void Strobe() {
    Pin(r_.wr, false);
    Pin(r_.wr, true);
  }
  void ReadyWait() { Param(0x1D, uint8_t(r_.rdy), 20); }

  void Entry() {
    Param(0x13, 50);
    Param(0x12, 120);
    for (int pin = 1; pin <= 40; ++pin) Pin(pin, true);
    Drive(true);
    Param(0x16, uint8_t(r_.gnd));
    Pin(r_.oe, false);
    Pin(r_.wr, true);
    Pin(r_.rdy, true);
    Param(0x1A, uint8_t(r_.rdy));
    Pin(r_.xtal1, false);
    Pin(r_.xa0, false);
    Pin(r_.xa1, false);
    Param(0x15, uint8_t(r_.vcc));
    Pin(r_.reset, false);
    Pin(r_.bs, false);
    Param(0x14, uint8_t(r_.vpp));
    Pin(r_.reset, true);
  }
  void Address(uint16_t a, bool high) {
    Pin(r_.bs, false);
    Load(0, uint8_t(a));
    if (!high) return;
    Pin(r_.bs, true);
    Load(0, uint8_t(a >> 8));
  }
  void ReadWord(uint16_t w) {
    Drive(true);
    Pin(r_.oe, true);
    Pin(r_.bs, false);
    Load(2, 0x02);
    Address(w, true);
    Drive(false);
    Pin(r_.bs, false);
    Pin(r_.oe, false);
    Capture();
    Pin(r_.bs, true);
    Capture();
    Pin(r_.oe, true);
    Drive(true);
  }
  void WriteWord(uint16_t w, uint16_t word) {
    Drive(true);
    Pin(r_.oe, true);
    Pin(r_.bs, false);
    Load(2, 0x10);
    Address(w, true);
    Pin(r_.bs, false);
    Load(1, uint8_t(word));
    Strobe();
    ReadyWait();
    Load(1, uint8_t(word >> 8));
    Pin(r_.bs, true);
    Strobe();
    ReadyWait();
  }
  void ReadEeprom(uint16_t e) {
    Drive(true);
    Pin(r_.oe, true);
    Load(2, 0x03);
    Address(e, true);
    Drive(false);
    Pin(r_.bs, false);
    Pin(r_.oe, false);
    Capture();
    Pin(r_.oe, true);
    Drive(true);
  }
  void WriteEeprom(uint16_t e, uint8_t b) {
    Drive(true);
    Pin(r_.oe, true);
    Pin(r_.bs, false);
    Load(2, 0x11);
    Address(e, true);
    Pin(r_.bs, false);
    Load(1, b);
    Strobe();
    ReadyWait();
  }
  // The classic chips erase while /WR stays low: 10 ms and more.
  void Erase() {
    Drive(true);
    Pin(r_.oe, true);
    Load(2, 0x80);
    Pin(r_.wr, false);
    Command({0x1B});
    Command({0x1A});
    Pin(r_.wr, true);
  }
  void Signature(uint8_t n) {
    Pin(r_.oe, true);
    Drive(true);
    Pin(r_.bs, false);
    Load(2, 0x08);
    Load(0, n);
    Drive(false);
    Pin(r_.oe, false);
    Capture();
    Pin(r_.oe, true);
  }
  void WriteLock(uint8_t value) {
    Drive(true);
    Pin(r_.oe, true);
    Pin(r_.bs, false);
    Load(2, 0x20);
    Load(1, value);
    Strobe();
    ReadyWait();
  }
  void ReadFuseLock() {
    Drive(true);
    Pin(r_.oe, true);
    Pin(r_.bs, false);
    Load(2, 0x04);
    Pin(r_.bs, true);
    Pin(r_.oe, false);
    Drive(false);
    Capture();
    Pin(r_.oe, true);
  }
  void Off() {
    Param(0x14, 0);
    Param(0x15, 0);
  }
  Bytes Reply(size_t captured) {
    Command({0x07});
    sim_.BulkOut(bytes_.data(), bytes_.size());
    bytes_.clear();
    Bytes reply(64);
    reply.resize(sim_.BulkIn(reply.data(), reply.size()));
    reply.resize(captured);
    return reply;
  }

 private:
  SimProgrammer& sim_;
  Row r_;
  bool bare_;
  Bytes bytes_;
};

std::shared_ptr<AvrParallel> Insert(SimProgrammer& sim, const Row& row, bool bare) {
  if (!bare) sim.SetConfiguration(MakeSimConfiguration("vtm2003"));
  auto chip = std::make_shared<AvrParallel>(*FindAvrClassicPart(row.part));
  sim.InsertChip(chip, row.row);
  return chip;
}

// Every row a module drives: signature, erase, the first and last flash word,
// a stuck bit read back at its address, the last EEPROM byte, then the lock
// bits and their read-back. The first read comes straight after the entry
// with the data pins released, as a read operation starts.
TEST(AvrSocketPins, TheClassicChipsRoundTripOnTheirOwnPins) {
  const struct {
    Row row;
    bool bare;
    uint8_t sig1, sig2;
  } cases[] = {
      {k8515, false, 0x93, 0x01}, {k2313, false, 0x91, 0x01}, {k1200, false, 0x90, 0x01},
      {k8515, true, 0x93, 0x01},  {k8535, true, 0x93, 0x03},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.row.part) + (c.bare ? " on port 0" : " on vtm2003"));
    SimProgrammer sim;
    auto chip = Insert(sim, c.row, c.bare);
    const uint16_t lastWord = uint16_t(chip->core.flash.size() / 2 - 1);
    const uint16_t lastEeprom = uint16_t(chip->core.eeprom.size() - 1);
    chip->core.flash[2] = 0x00;  // word 1 written before
    chip->core.flashFaults.stuck.push_back({uint32_t(2 * lastWord + 1), 0x10, 0x00});

    PinWire wire(sim, c.row, c.bare);
    wire.Entry();
    wire.Drive(false);
    wire.ReadWord(1);
    EXPECT_EQ(wire.Reply(2), (Bytes{0x00, 0xFF}));
    ASSERT_TRUE(chip->Programming());
    for (uint8_t n = 0; n < 3; ++n) wire.Signature(n);
    EXPECT_EQ(wire.Reply(3), (Bytes{0x1E, c.sig1, c.sig2}));

    wire.Erase();
    wire.WriteWord(0, 0x1234);
    wire.WriteWord(lastWord, 0xBEEF);
    wire.WriteEeprom(lastEeprom, 0xA5);
    wire.ReadWord(0);
    wire.ReadWord(1);
    wire.ReadWord(lastWord);
    wire.ReadEeprom(lastEeprom);
    EXPECT_EQ(wire.Reply(7), (Bytes{0x34, 0x12, 0xFF, 0xFF, 0xEF, 0xAE, 0xA5}));  // bit 4 of the high byte stuck

    wire.WriteLock(0x04);  // LB1
    wire.ReadFuseLock();
    EXPECT_EQ(wire.Reply(1), (Bytes{0x5F}));  // LB1 (bit 7) programmed, fuses as shipped
    wire.Off();
    wire.Reply(0);
    EXPECT_EQ(sim.errors, std::vector<std::string>{});
    EXPECT_EQ(chip->core.lock & 0x03, 0x02);
  }
}

// RDY/BSY reads low while a byte is being programmed and high once it is done;
// the ready wait ends with it. A chip that never finishes outlasts the wait:
// the wait gives up and the next byte is lost (the chip is still busy).
TEST(AvrSocketPins, TheReadyWaitFollowsRdyBsy) {
  SimProgrammer sim;
  auto chip = Insert(sim, k8515, false);
  PinWire wire(sim, k8515, false);
  wire.Entry();
  wire.Drive(true);
  wire.Load(2, 0x10);
  wire.Address(0, true);
  wire.Pin(k8515.bs, false);
  wire.Load(1, 0x55);
  wire.Strobe();
  wire.Command({0x17, uint8_t(k8515.rdy)});
  wire.ReadyWait();
  wire.Command({0x17, uint8_t(k8515.rdy)});
  EXPECT_EQ(wire.Reply(2), (Bytes{0, 1}));
  EXPECT_EQ(chip->core.flash[0], 0x55);
  EXPECT_TRUE(sim.errors.empty());
  EXPECT_EQ(sim.TraceWith("ready wait"), std::vector<std::string>{"ready wait pin 11"});

  chip->core.flashFaults.neverReady = true;
  sim.ClearRecord();
  const uint64_t before = sim.now;
  wire.WriteWord(1, 0x6677);
  wire.Reply(0);
  EXPECT_EQ(sim.TraceWith("ready wait"), (std::vector<std::string>{"ready wait pin 11: timed out",
                                                                    "ready wait pin 11: timed out"}));
  EXPECT_GE(sim.now - before, 2 * 20 * kReadyWaitUnit);
  EXPECT_EQ(chip->core.flash[3], 0xFF) << "the high byte came while the chip was busy";
  EXPECT_FALSE(sim.errors.empty());
}

// With no configuration, port 0 reaches socket pins 1 to 8 only in port mode
// 0; mode 1 lets them go, and 0x01 reads them. Under a configuration 0x01 is
// the configuration's (vtm2003's 40-pin bus captures P1 with it).
TEST(AvrSocketPins, PortZeroWithoutAConfiguration) {
  SimProgrammer sim;
  Bytes packet = {0x0E, 0x19, 0, 0, 0x10, 0xA5, 0x01, 0x0E, 0x19, 1, 0, 0x01, 0x07};
  sim.BulkOut(packet.data(), packet.size());
  Bytes reply(64);
  sim.BulkIn(reply.data(), reply.size());
  EXPECT_EQ(Bytes(reply.begin(), reply.begin() + 2), (Bytes{0xA5, 0xFF})) << "released: the pull-ups";
  EXPECT_EQ(sim.pins[1].driven, -1);
  EXPECT_TRUE(sim.errors.empty());

  sim.SetConfiguration(MakeSimConfiguration("vtm2003"));
  Bytes port = {0x01};
  sim.BulkOut(port.data(), port.size());
  EXPECT_TRUE(sim.errors.empty());
  EXPECT_EQ(sim.TraceWith("capture address port").size(), 1u);
}

// The 0x26 pins follow where VCC goes; before the module uses them, port mode
// changes leave the bus's data lines (here the 20-pin chip's control pins) as
// the pin commands set them.
TEST(AvrSocketPins, Vtm2003ChipDataPinsFollowTheSupply) {
  SimProgrammer sim;
  sim.SetConfiguration(MakeSimConfiguration("vtm2003"));
  Bytes packet = {0x09, 17, 0x0E, 0x19, 9, 0, 0x0E, 0x19, 15, 0, 0x0E, 0x15, 30, 0, 0x26, 0x81};
  sim.BulkOut(packet.data(), packet.size());
  EXPECT_EQ(sim.pins[17].driven, 0);
  EXPECT_EQ(sim.pins[22].driven, 1);
  EXPECT_EQ(sim.pins[29].driven, 1);
  EXPECT_EQ(sim.pins[23].driven, 0);
  EXPECT_EQ(sim.pins[1].driven, -1);
  Bytes wide = {0x0E, 0x15, 40, 0, 0x26, 0x03, 0x0E, 0x19, 9, 0, 0x25, 0x0E, 0x19, 15, 0, 0x08, 39};
  sim.BulkOut(wide.data(), wide.size());
  EXPECT_EQ(sim.pins[1].driven, 1);
  EXPECT_EQ(sim.pins[2].driven, 1);
  EXPECT_EQ(sim.pins[3].driven, 0);
  EXPECT_EQ(sim.pending, (Bytes{0xFF}));  // released while captured: the pull-ups
  EXPECT_TRUE(sim.errors.empty());
}

}  // namespace
