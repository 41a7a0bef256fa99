// The SM59R0xG1 parallel model through the simulated programmer's 40-pin 8051
// configurations: entry by its key, a round trip of code and option bytes in
// the DIP40 and on the 44-pin adapter, protection, and the rules a wire can break.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "../two_wire_host.h"
#include "sim/adapter_mcs51.h"
#include "sim/chip_catalogue.h"
#include "sim/chips/sm59rg1.h"
#include "support/sim_link.h"

namespace {

// Runs the parallel chip model through the simulated programmer's commands and checks its code,
// option bytes and the simulator's error list. Bench loads the wiring, inserts the chip directly
// or on the adapter and tells Rg1Host which pin carries the supply; Rg1Host turns each operation
// into pin, port and wait commands. Enter has to succeed before any other operation means
// something, and Off ends the session.
bool Has(const std::vector<std::string>& errors, const std::string& text) {
  for (const std::string& e : errors) {
    if (e.find(text) != std::string::npos) return true;
  }
  return false;
}

// Steps by 29 from byte to byte and shifts by one more every 16 bytes, cut to eight bits, so
// neighbours differ and a misplaced byte shows. With seed 7, byte 1 is 36 and byte 16 is 7 + 464 +
// 1 = 472, stored as 216.
std::vector<uint8_t> Pattern(size_t count, uint8_t seed) {
  std::vector<uint8_t> bytes;
  for (size_t k = 0; k < count; ++k) bytes.push_back(uint8_t(seed + k * 29 + (k >> 4)));
  return bytes;
}

// Pins are numbered as in the programmer's socket and are the same for both packages; only the
// supply pin varies, which is why it is the single field.
struct Rg1Host {
  int vcc;

  // The arguments go to pins 13 down to 10 and select the operation: 0010 programs code, 0110
  // options; 0100 reads code, 0111 options; 0001 erases the chip and 1000 takes the options.
  static void Mode(int a, int b, int c, int d) {
    SetPin(a, 13);
    SetPin(b, 12);
    SetPin(c, 11);
    SetPin(d, 10);
  }
  // A8..A13 sit on pins 21 to 26. For 0x1FE2, port 0 carries 0xE2, pins 21 to 25 are high and pin
  // 26 is low; A13 makes it possible to present 0x2000, the first address past the flash.
  static void Address(uint32_t x) {
    WritePort(0, uint8_t(x));
    for (int k = 8; k <= 13; ++k) SetPin(int(x >> k) & 1, 13 + k);
  }
  static void Strobe() {
    SetPin(1, 14);
    for (int k = 0; k < 3; ++k) PutCmd1(0x18);
    SetPin(0, 14);
  }
  // The defaults form a valid entry, so a test can spoil one condition at a time: the pulse count,
  // the key on the data port, or the port mode, where 15 drives the key and 7 releases the port.
  void Enter(int pulses = kSm59rg1EntryPulses, uint8_t key = 0x55, int portMode = 15) const {
    SetGndPin(20);
    SetVccLevel(5000);
    LeavePinTestMode();
    SetPinOption(29, 1);
    SetClockPin(19);
    PutCmd4(0x0E, 0x15, uint8_t(vcc), 0);
    SetPortMode(uint8_t(portMode));
    Mode(0, 0, 0, 0);
    PutCmd2(0x21, key);
    Address(0xAA);
    // Each round is one low pulse on pin 31 with a wait on both levels; one pulse fewer than
    // kSm59rg1EntryPulses leaves the chip out of programming mode.
    for (int k = 0; k < pulses; ++k) {
      SetPin(0, 31);
      PutCmd1(0x18);
      SetPin(1, 31);
      PutCmd1(0x18);
    }
    for (int k = 0; k < 20; ++k) PutCmd1(0x1B);
    FlushCommands();
    Address(0);
  }
  static void Off() {
    SetVccPin(0);
    SetClockPin(0);
    FlushCommands();
  }
  static void Program(uint32_t at, const std::vector<uint8_t>& bytes, bool option = false) {
    // Read leaves the port released in mode 7, so it must be driven again before data is sent.
    SetPortMode(15);
    option ? Mode(0, 1, 1, 0) : Mode(0, 0, 1, 0);
    for (size_t k = 0; k < bytes.size(); ++k) {
      Address(at + uint32_t(k));
      PutCmd2(0x21, bytes[k]);
      SetPin(1, 14);
      // This wait gives the program pulse its width; raising and dropping pin 14 without it is
      // reported as too short a pulse.
      PutCmd1(0x1D);
      SetPin(0, 14);
      PutCmd1(0x1D);
    }
    FlushCommands();
  }
  static std::vector<uint8_t> Read(uint32_t at, size_t count, bool option = false) {
    option ? Mode(0, 1, 1, 1) : Mode(0, 1, 0, 0);
    SetPortMode(7);
    std::vector<uint8_t> bytes;
    uint8_t reply[64];
    for (size_t k = 0; k < count; ++k) {
      Address(at + uint32_t(k));
      SetPin(1, 14);
      PutCmd1(0x18);
      PutCmd1(0x18);
      PutCmd1(0x22);
      SetPin(0, 14);
      // The programmer hands sampled bytes back in blocks of up to 64, so a reply is fetched at
      // each full block and at the end. For a count of 100, k = 63 yields 64 bytes and k = 99
      // yields the remaining 36. A count of 0 fetches nothing.
      if (k % 64 == 63 || k + 1 == count) {
        ReadReply64(reply);
        bytes.insert(bytes.end(), reply, reply + (k % 64 + 1));
      }
    }
    return bytes;
  }
  // One strobe starts the erase, and the waits after it must outlast it: another pulse or a loss
  // of supply while it runs is an error.
  static void Erase() {
    SetPortMode(15);
    Mode(0, 0, 0, 1);
    Address(0);
    PutCmd2(0x21, 0x00);
    Strobe();
    for (int k = 0; k < 10; ++k) PutCmd1(0x1B);
    FlushCommands();
  }
  static void TakeOptions() {
    Mode(1, 0, 0, 0);
    Address(0);
    PutCmd2(0x21, 0x00);
    Strobe();
    PutCmd1(0x1A);
    FlushCommands();
  }
};

struct Bench {
  explicit Bench(bool adapter = false) {
    scope.Assume(3000, "4.00");
    LoadTwoWireConfiguration(adapter ? "vtm2003at51plcc44" : "vtm2003");
    if (adapter) {
      chip = std::make_shared<Sm59rg1Chip>("SM59R01G1", Mcs51Plcc44());
      InsertOnMcs51Adapter(scope.sim, chip);
    } else {
      chip = std::make_shared<Sm59rg1Chip>("SM59R02G1");
      scope.sim.InsertChip(chip, 1);
    }
    // On the adapter the supply reaches the chip through pin 42 instead of 40.
    host.vcc = adapter ? 42 : 40;
  }
  SimLinkScope scope{3000, "4.00"};
  std::shared_ptr<Sm59rg1Chip> chip;
  Rg1Host host{40};
};

TEST(Sm59rg1Chip, RoundTripInTheSocketAndOnTheAdapter) {
  for (bool adapter : {false, true}) {
    SCOPED_TRACE(adapter ? "adapter" : "DIP40");
    Bench b(adapter);
    // Filled with zeros so that reading 0xFF afterwards proves the erase ran.
    b.chip->Code().assign(kSm59rg1CodeSize, 0x00);
    b.host.Enter();
    ASSERT_TRUE(b.chip->InProgrammingMode());
    b.host.Erase();
    EXPECT_EQ(b.host.Read(0x0000, 64), std::vector<uint8_t>(64, 0xFF));
    const std::vector<uint8_t> low = Pattern(100, 7), top = Pattern(30, 0x90);
    b.host.Program(0x0000, low);
    // 0x1FE2 plus 30 bytes ends exactly at 0x2000, so the last byte of the flash is covered.
    b.host.Program(0x1FE2, top);
    EXPECT_EQ(b.host.Read(0x0000, 100), low);
    EXPECT_EQ(b.host.Read(0x1FE2, 30), top);
    b.host.Program(3, {0x7E, 0xE7, 0x10}, true);
    b.host.TakeOptions();
    const std::vector<uint8_t> options = b.host.Read(0, 9, true);
    // The first two bytes identify the part, the second one differing between the two chips. Bytes
    // 3 to 5 are those just programmed, and the rest are still erased.
    EXPECT_EQ(options, (std::vector<uint8_t>{0x59, uint8_t(adapter ? 0x01 : 0x02), 0xFF, 0x7E, 0xE7, 0x10, 0xFF, 0xFF, 0xFF}));
    EXPECT_FALSE(b.chip->Protected());
    b.host.Off();
    EXPECT_FALSE(b.chip->InProgrammingMode());
    EXPECT_TRUE(b.scope.sim.errors.empty()) << b.scope.sim.errors.front();
  }
}

TEST(Sm59rg1Chip, CatalogueNames) {
  for (const char* name : {"SM59R02G1", "sm59r01g1"}) {
    std::shared_ptr<SimChip> chip = MakeSimChipByName(name);
    ASSERT_TRUE(chip) << name;
    EXPECT_EQ(chip->PinCount(), 40);
  }
}

// Power goes off between attempts, so a failed entry cannot count towards the next; the last,
// correct one shows the chip was able to enter all along.
TEST(Sm59rg1Chip, EntersOnlyOnItsKey) {
  Bench b;
  b.host.Enter(kSm59rg1EntryPulses - 1);
  EXPECT_FALSE(b.chip->InProgrammingMode());
  b.host.Off();
  b.host.Enter(kSm59rg1EntryPulses, 0x54);
  EXPECT_FALSE(b.chip->InProgrammingMode());
  b.host.Off();
  // P0 released (port mode 7, as a read leaves it): no key on the port.
  b.host.Enter(kSm59rg1EntryPulses, 0x55, 7);
  EXPECT_FALSE(b.chip->InProgrammingMode());
  b.host.Off();
  b.host.Enter();
  EXPECT_TRUE(b.chip->InProgrammingMode());
  b.host.Off();
  EXPECT_TRUE(b.scope.sim.errors.empty()) << b.scope.sim.errors.front();
}

TEST(Sm59rg1Chip, ProtectionHidesTheCodeUntilAChipErase) {
  Bench b;
  // A read fault rather than a stored one: 0x43 programmed at 0x0011 comes back as 0x47.
  b.chip->faults.misread.push_back({0x0011, 0x04});
  b.host.Enter();
  b.host.Erase();
  b.host.Program(0x0010, {0x21, 0x43});
  EXPECT_EQ(b.host.Read(0x0010, 2), (std::vector<uint8_t>{0x21, 0x47}));  // the planted fault at its address
  b.host.Program(2, {0x54}, true);
  b.host.TakeOptions();
  EXPECT_TRUE(b.chip->Protected());
  EXPECT_EQ(b.host.Read(0x0010, 2), (std::vector<uint8_t>{0x00, 0x00}));
  b.host.Program(0x0012, {0x00});
  // The write to a protected chip is dropped without an error, so the array itself is checked; a
  // read would give 0x00 either way.
  EXPECT_EQ(b.chip->Code()[0x12], 0xFF);
  b.host.Erase();
  EXPECT_FALSE(b.chip->Protected());
  // The chip erase also resets option byte 2, the one that switched the protection on.
  EXPECT_EQ(b.host.Read(0, 3, true)[2], 0xFF);
  b.host.Off();
  EXPECT_TRUE(b.scope.sim.errors.empty()) << b.scope.sim.errors.front();
}

TEST(Sm59rg1Chip, RulesTheWireCanBreak) {
  SimulatorFaultsExpected expected("each case breaks a rule");
  const struct {
    const char* what;
    void (*wire)();
    const char* error;
  } cases[] = {
      {"short program pulse",
       [] {
         Rg1Host::Mode(0, 0, 1, 0);
         SetPin(0, 14);
         SetPin(1, 14);
         SetPin(0, 14);
       },
       "program pulse of"},
      {"pulse during the erase",
       [] {
         Rg1Host::Mode(0, 0, 0, 1);
         Rg1Host::Strobe();
         // No wait follows the erase strobe, so even a read pulse arrives while the erase is still
         // running.
         Rg1Host::Mode(0, 1, 0, 0);
         Rg1Host::Strobe();
       },
       "a pulse on P3.4 while the chip erase runs"},
      {"power lost during the erase",
       [] {
         Rg1Host::Mode(0, 0, 0, 1);
         Rg1Host::Strobe();
         Rg1Host::Off();
       },
       "supply lost during the chip erase"},
      {"no such mode",
       [] {
         Rg1Host::Mode(1, 1, 1, 1);
         Rg1Host::Strobe();
       },
       "mode pins 1111: no such mode"},
      {"option byte out of range", [] { Rg1Host::Program(9, {0x00}, true); }, "option byte 0x09 programmed"},
      {"outside the flash", [] { Rg1Host::Program(0x2000, {0x00}); }, "byte program at 0x2000, outside the flash"},
  };
  // A fresh bench per case keeps errors apart. The two range cases sit just past the end: option
  // bytes run from 0 to 8, and code from 0 to 0x1FFF.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Bench b;
    b.host.Enter();
    c.wire();
    FlushCommands();
    EXPECT_TRUE(Has(b.scope.sim.errors, c.error)) << (b.scope.sim.errors.empty() ? "" : b.scope.sim.errors.front());
    b.host.Off();
  }
}

}  // namespace
