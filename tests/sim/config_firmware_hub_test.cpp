// The firmware-hub configuration as a part in its adapter sees it: loaded from
// the stand-in bitstream below firmware 5 and from the built-in pin map from
// 5 on, a block erased, programmed and read back through the wire, the older
// command cycle, and the commands the configuration cannot take.
#include "sim/config_firmware_hub.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "ground/shell_state.h"
#include "link/bitstream.h"
#include "link/commands.h"
#include "link/power_pins.h"
#include "sim/chips/flash_hub.h"
#include "support/sim_link.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Socket pin numbers handed to SetVccPin, SetGndPin and SetVppPin.
constexpr int kVcc = 36, kGnd = 20, kVpp = 5;

// Port 2 takes a signal number in the low bits and its new level in bit 7, so Signal(3, 1) writes
// 0x83 and Signal(1, 0) writes 0x01.
void Signal(int n, int level) { WritePort(2, uint8_t(level ? n | 0x80 : n)); }
// Splits the address over three ports, low byte first: 0x30123 goes out as 0x23, 0x01, 0x03. Bits
// above 23 are dropped.
void Address(uint32_t a) {
  WritePort(3, uint8_t(a));
  WritePort(4, uint8_t(a >> 8));
  WritePort(5, uint8_t(a >> 16));
}
// Signal 1 low lets the programmer drive the data lines and signal 3 is OE#, high here. Command
// and Program cycles need both, or the simulator reports an error.
void WriteMode() {
  Signal(1, 0);
  Signal(3, 1);
}
// Releases the data lines before OE# falls, so the part and the programmer do not drive them
// together.
void ReadMode() {
  Signal(1, 1);
  Signal(3, 0);
}
void Command(uint32_t a, uint8_t b) {
  Address(a);
  PutCmd2(0x4C, b);
}
// Switches to read mode itself and leaves it on, so a caller must call WriteMode before its next
// command. The flush sends the queued read before the block is awaited.
Bytes Read1024(uint32_t a) {
  ReadMode();
  Address(a);
  PutCmd1(0x37);
  FlushCommands();
  Bytes block(1024);
  EXPECT_EQ(ReceiveBulk(block.data(), 1024), 1024u);
  return block;
}
// The older cycle of 5555H (first form) or 2AAAH (second form).
void OlderCycle(uint8_t b) {
  // Only 0x55 goes to the second address; 0xAA and the closing command byte both use the first.
  const bool second = b == 0x55;
  // Signal 2 is R/C#. It must be high first so that the next step is a falling edge, which takes
  // the row half (0x39 or 0x59); the rising edge then takes the column half (0x29 or 0x49). The
  // pulse on signal 4 writes the byte already on port 0.
  Signal(2, 1);
  WriteRegister(0x12, second ? 0x59 : 0x39);
  Signal(2, 0);
  WriteRegister(0x12, second ? 0x49 : 0x29);
  Signal(2, 1);
  WritePort(0, b);
  Signal(4, 0);
  Signal(4, 1);
}

struct Case {
  const char* part;
  const char* firmware;
  uint32_t block;  // a block of the part: erased, programmed, read back
};

// GoogleTest finds this overload by argument-dependent lookup and prints it for a failing
// parameter instead of the raw bytes of the struct.
void PrintTo(const Case& c, std::ostream* os) { *os << c.part << " on firmware " << c.firmware; }

// A programmer of the firmware given with the part in its adapter, as a module drives them.
class HubWire : public testing::Test {
 protected:
  explicit HubWire(const Case& c) : c_(c), scope(3000, c.firmware), sim(scope.sim) {
    scope.Assume(3000, c.firmware);
    saved_ = ProgramFolder;
    ProgramFolder = std::string(QUOLVENDER_DATA) + "/";
    chip = MakeFirmwareHubChip(c.part);
    InsertFirmwareHub(sim, chip);
  }
  ~HubWire() override { ProgramFolder = saved_; }

  // Chooses the command set from the part name. The tests also pick their static_cast of chip by
  // it, so a name must match the class the part really has.
  bool Jedec() const { return std::string(c_.part).starts_with("SST"); }
  // Loads the configuration, powers the part and resets it, ending in read mode. A failed ASSERT
  // returns from this function only, and the calling test carries on.
  void PowerUp() {
    LoadFpgaBitstream("i82802.bit");
    ASSERT_EQ(sim.ConfigurationName(), "i82802");
    SetVccLevel(3300);
    SetGndPin(kGnd);
    SetVppLevel(Jedec() ? 0 : 12000);
    SetVccPin(0);
    PutCmd1(0x1B);
    SetVccPin(kVcc);
    ASSERT_TRUE(CheckPower());
    // The control signals go to their idle high level before the pulse on signal 6, the part's
    // RST#.
    for (int n : {7, 2, 4, 3, 5}) Signal(n, 1);
    Signal(6, 0);
    Signal(6, 1);
    Address(0);
    ReadMode();
    FlushCommands();
  }
  // Reads the two identifier bytes from address 0, then sends the exit command so that later reads
  // return memory again. Read1024 released the data lines, hence the second WriteMode.
  Bytes Id() {
    WriteMode();
    if (Jedec()) {
      for (uint8_t b : {0xAA, 0x55, 0x90}) OlderCycle(b);
    } else {
      Command(0, 0x90);
    }
    Bytes id = Read1024(0);
    WriteMode();
    Command(0, Jedec() ? 0xF0 : 0xFF);
    return Bytes(id.begin(), id.begin() + 2);
  }
  // Erases the block and polls until the part is done: true when it finished.
  bool Erase(uint32_t a) {
    WriteMode();
    if (Jedec()) {
      for (auto [at, b] : {std::pair{0x5555u, 0xAA}, {0x2AAAu, 0x55}, {0x5555u, 0x80}, {0x5555u, 0xAA},
                           {0x2AAAu, 0x55}}) {
        Command(at, uint8_t(b));
      }
      Command(a, 0x50);
    } else {
      // VPP stays on after this, so a following Program has it too; Off removes it.
      SetVppPin(kVpp);
      Command(a, 0x20);
      Command(a, 0xD0);
    }
    for (int poll = 0; poll < 100; ++poll) {
      PutCmd1(0x1C);
      Bytes status = Read1024(a);
      // A JEDEC part toggles bit 6 on successive reads while busy, so two neighbouring bytes of
      // one block are compared: 0x40 and 0x00 mean busy, equal bits mean done. The other parts
      // show ready in bit 7, and only exactly 0x80 is success; 0x90 is ready with an error.
      if (Jedec() ? !((status[0] ^ status[1]) & 0x40) : (status[0] & 0x80) != 0) {
        return Jedec() || status[0] == 0x80;
      }
    }
    return false;
  }
  // The address is sent once and the bytes land in successive cells. Flushing at every 256th byte
  // limits how many commands wait in the queue.
  void Program(uint32_t a, const Bytes& data) {
    WriteMode();
    Address(a);
    for (size_t i = 0; i < data.size(); ++i) {
      if (i % 256 == 0) FlushCommands();
      if (Jedec()) {
        PutCmd2(0x3C, data[i]);
        PutCmd1(0x1D);
      } else {
        PutCmd2(0x3D, data[i]);
        PutCmd1(0x00);
      }
    }
    FlushCommands();
  }
  void Off() {
    SetVppPin(0);
    SetVccPin(0);
    FlushCommands();
  }

  Case c_;
  // Must stay declared before sim, which is bound to a member of it during construction.
  SimLinkScope scope;
  SimProgrammer& sim;
  std::string saved_;
  std::shared_ptr<FirmwareHubChip> chip;
};

class FirmwareHubWireTest : public HubWire, public testing::WithParamInterface<Case> {
 protected:
  // GetParam is static, so it can be used here although the parameter interface is a later base
  // than HubWire.
  FirmwareHubWireTest() : HubWire(GetParam()) {}
};

TEST_P(FirmwareHubWireTest, ABlockErasedProgrammedAndReadBack) {
  const Case& c = GetParam();
  ASSERT_TRUE(chip);
  EXPECT_EQ(sim.chipPins & kFirmwareHubContactMask, kFirmwareHubContactMask);
  PowerUp();

  const Bytes id = Id();
  EXPECT_EQ(id[0], Jedec() ? 0xBF : 0x89);
  EXPECT_EQ(id[1], Jedec() ? 0x60 : 0xAD);

  ASSERT_TRUE(Erase(c.block));
  Bytes data(2048);
  for (size_t i = 0; i < data.size(); ++i) data[i] = uint8_t(i * 7 + 3);
  Program(c.block + 0x100, data);
  // These parts keep answering reads with their status after a program; 0xFF returns them to
  // memory reads.
  if (!Jedec()) Command(0, 0xFF);
  Bytes back = Read1024(c.block + 0x100);
  Bytes next = Read1024(c.block + 0x500);  // the counter runs on across reads
  back.insert(back.end(), next.begin(), next.end());
  EXPECT_EQ(back, data);
  // The byte just below the programmed range must still be erased.
  EXPECT_EQ(Read1024(c.block)[0xFF], 0xFF);
  Off();
  EXPECT_TRUE(sim.errors.empty()) << sim.errors.front();
}

INSTANTIATE_TEST_SUITE_P(Parts, FirmwareHubWireTest,
                         testing::Values(Case{"82802AB", "4.00", 0x30000}, Case{"82802AB", "5.00", 0x70000},
                                         Case{"SST49LF004A", "4.00", 0x10000}, Case{"SST49LF004A", "5.00", 0x70000}),
                         [](const testing::TestParamInfo<Case>& info) {
                           // Only the first digit of the firmware is used, giving 82802AB_fw4,
                           // because a test name cannot contain a dot.
                           return std::string(info.param.part) + "_fw" + info.param.firmware[0];
                         });

TEST_P(FirmwareHubWireTest, AStuckBitIsFoundAtItsAddress) {
  const uint32_t bad = GetParam().block + 0x123;
  CellFaults& faults = Jedec() ? static_cast<JedecHubChip&>(*chip).faults : static_cast<StatusHubChip&>(*chip).faults;
  // Bit 2 is held at 1, so programming 0x00 leaves 0x04 there while both neighbours read 0x00.
  faults.StickBits(bad, 0x04);
  PowerUp();
  ASSERT_TRUE(Erase(GetParam().block));
  Program(bad - 1, Bytes(3, 0x00));
  if (!Jedec()) {
    Command(0, 0x70);
    EXPECT_EQ(Read1024(0)[0], 0x90) << "a program error in the status";
    WriteMode();
    Command(0, 0xFF);
  }
  const Bytes back = Read1024(bad - 1);
  EXPECT_EQ(Bytes(back.begin(), back.begin() + 3), (Bytes{0x00, 0x04, 0x00}));
  Off();
  EXPECT_TRUE(sim.errors.empty()) << sim.errors.front();
}

class FirmwareHubWireErrors : public HubWire {
 protected:
  FirmwareHubWireErrors() : HubWire({"82802AB", "4.00", 0}) {}
};

TEST_F(FirmwareHubWireErrors, WhatTheConfigurationCannotTakeIsASimulatorError) {
  struct Wrong {
    const char* what;
    std::function<void()> send;
    const char* error;
  };
  // Each action breaks one rule and keeps the others: the OE# case first drives the data lines, so
  // only OE# is wrong. The R/C# case relies on PowerUp leaving signal 2 high.
  const Wrong cases[] = {
      {"a command cycle with the data lines released", [] { ReadMode(); PutCmd2(0x4C, 0xFF); },
       "command cycle with the data lines released"},
      {"a program with OE# low", [] { Signal(1, 0); Signal(3, 0); PutCmd2(0x3D, 0x00); }, "OE# low"},
      {"a read with the data lines driven", [] { WriteMode(); PutCmd1(0x37); }, "read with the data lines driven"},
      {"an address code the older cycle does not have", [] { WriteRegister(0x12, 0x33); }, "no address code"},
      {"a port-2 value naming no signal", [] { WritePort(2, 0x08); }, "names no signal"},
      {"port 1", [] { WritePort(1, 0x00); }, "port 1 is not used"},
      {"R/C# falling on a column half", [] { WriteRegister(0x12, 0x29); Signal(2, 0); }, "R/C# fell"},
      {"an older write before any latch", [] { WriteMode(); Signal(4, 0); Signal(4, 1); },
       "before a row and a column"},
      {"a command byte the configuration does not have", [] { PutCmd2(0x3E, 0x00); }, "unknown command 0x3E"},
  };
  for (const Wrong& w : cases) {
    SCOPED_TRACE(w.what);
    sim.errors.clear();
    PowerUp();
    w.send();
    FlushCommands();
    Off();
    sim.inQueue.clear();  // a read's block, sent all the same
    // Exactly one error also shows that powering up and down added none.
    ASSERT_EQ(sim.errors.size(), 1u);
    EXPECT_NE(sim.errors[0].find(w.error), std::string::npos) << sim.errors[0];
  }
  // Nothing reached the part: it is still erased.
  const std::vector<uint8_t>& memory = static_cast<StatusHubChip&>(*chip).memory;
  EXPECT_EQ(std::count(memory.begin(), memory.end(), 0xFF), std::ptrdiff_t(memory.size()));
}

TEST_F(FirmwareHubWireErrors, APartThatNeverGetsReadyLosesItsProgramWhenPowerGoes) {
  static_cast<StatusHubChip&>(*chip).neverReady = true;
  PowerUp();
  sim.ClearRecord();
  // Erase normally connects VPP; this test skips it and must do so itself.
  SetVppPin(kVpp);
  Program(0x100, Bytes{0x12});
  ASSERT_EQ(sim.TraceWith("hub program not ready").size(), 1u);
  EXPECT_EQ(Read1024(0)[0] & 0x80, 0) << "the status says busy";
  EXPECT_TRUE(sim.errors.empty());
  SetVccPin(0);  // VCC first: VPP leaving first would be the violation
  Off();
  EXPECT_EQ(sim.errors, std::vector<std::string>{"82802AB: power lost during the program: the cells it wrote are undefined"});
}

TEST_F(FirmwareHubWireErrors, TheSupplyCheckFailsAWeakOrWrongSupply) {
  PowerUp();
  Off();
  // The level is still 3300 mV from PowerUp, so this first failure comes from the weak supply
  // alone, and it records no error.
  sim.weakSupply = true;
  SetVccPin(kVcc);
  EXPECT_FALSE(CheckPower());
  sim.weakSupply = false;
  SetVccLevel(5000);
  EXPECT_FALSE(CheckPower());
  Off();
  EXPECT_EQ(sim.errors, std::vector<std::string>{"82802AB: VCC at 5000 mV, above the part's rating"});
}

class SstWire : public HubWire {
 protected:
  SstWire() : HubWire({"SST49LF008A", "5.00", 0}) {}
};

TEST_F(SstWire, ResetDuringAnEraseCutsItOff) {
  PowerUp();
  WriteMode();
  // The last byte is 0x10 at 0x5555 instead of the 0x50 at a block address that Erase sends.
  // Nothing polls afterwards, so the erase is still running when RST# falls.
  for (auto [at, b] : {std::pair{0x5555u, 0xAA}, {0x2AAAu, 0x55}, {0x5555u, 0x80}, {0x5555u, 0xAA}, {0x2AAAu, 0x55},
                       {0x5555u, 0x10}}) {
    Command(at, uint8_t(b));
  }
  Signal(6, 0);
  FlushCommands();
  Off();
  EXPECT_EQ(sim.errors, std::vector<std::string>{"SST49LF008A: the erase was cut off: RST# low"});
}

}  // namespace
