// The STK6000 two-wire model through the simulated programmer: a round trip in
// every placement, the key it stays deaf without, bits only cleared, the pause
// every byte needs, erase and lock as status polls see them, planted faults and
// the rules a wire can break.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "../two_wire_host.h"
#include "sim/chip_catalogue.h"
#include "sim/chips/stk6000.h"
#include "support/sim_link.h"

namespace {

// Looks for a fragment anywhere in any message, so a test pins only the telling words; with no
// errors recorded it is false.
bool Has(const std::vector<std::string>& errors, const std::string& text) {
  for (const std::string& e : errors) {
    if (e.find(text) != std::string::npos) return true;
  }
  return false;
}

// Bytes wrap at 256, and neighbours differ by 29, or by 30 where k crosses a multiple of 32, so a
// read that slips by one place fails the comparison. Seed 0x31 gives 0x31, 0x4E and so on, and
// 0xD2 at k = 32.
std::vector<uint8_t> Pattern(size_t count, uint8_t seed) {
  std::vector<uint8_t> bytes;
  for (size_t k = 0; k < count; ++k) bytes.push_back(uint8_t(seed + k * 29 + (k >> 5)));
  return bytes;
}

struct Seat {
  const char* configuration;
  int vcc, gnd;
};
const Seat kSeats[] = {
    {"stk6000_isp", 21, 0},    {"stk6000dip40", 40, 20},  {"stk6000_44pin", 42, 20},
    {"stk6000_48pin", 43, 19}, {"stk6000_20pin", 23, 16},
};

// The chip's frames on the host side.
struct Stk : TwoWireHost {
  // Sends the key in a frame of its own, then opens the code. Only the answer to the second frame
  // is returned: a chip that ignored the key shows itself there. Write and Read need this done
  // first.
  bool Enter() {
    PowerUp();
    Start();
    for (uint8_t k : {0x00, 0xAA, 0x7C}) Send(k);
    Stop();
    FlushCommands();
    return Frame({0x7C, 0x02, 0xE0});
  }
  // Addresses the chip with 7C alone and takes bit 0 of the first reply byte: clear means it
  // answered. A chip that has left program mode looks the same as a busy one. Stop is queued
  // before the reply is read, so the frame is closed either way.
  static bool Ready() {
    Start();
    Send(0x7C);
    PutCmd1(0x02);
    Stop();
    uint8_t reply[64];
    ReadReply64(reply);
    return (reply[0] & 1) == 0;
  }
  // Long waits until ready; the number of polls that saw it busy, -1 for never.
  static int Poll(int limit = 200) {
    // Returning inside the loop makes 0 mean ready at the first poll, so a test that wants to see
    // a busy chip must ask for more than 0.
    for (int busy = 0; busy < limit; ++busy) {
      if (Ready()) return busy;
      PutCmd1(0x1B);
    }
    return -1;
  }
  // Selects the 512-byte block, then sends the bytes from the start of one 256-byte half. Block 5,
  // half 1 starts at 5 * 512 + 256 = 2816. With pauses at 0 the next byte follows at once, which
  // is how a test breaks the timing rule.
  static void Write(uint32_t block, uint32_t half, const std::vector<uint8_t>& bytes, int pauses = 1) {
    Frame({0x7C, 0x01, uint8_t(block)});
    Start();
    // The half sits in bit 1, above the read/write bit: half 0 gives 0xE0, half 1 gives 0xE2.
    Send(uint8_t(0xE0 | half << 1));
    Send(0x00);
    for (uint8_t b : bytes) {
      Send(b);
      for (int k = 0; k < pauses; ++k) PutCmd1(0x19);
    }
    Stop();
    FlushCommands();
  }
  static std::vector<uint8_t> Read(uint32_t block, uint32_t half, size_t count = 256) {
    Frame({0x7C, 0x01, uint8_t(block)});
    // A write frame with an address and no data: it sets where the read starts and programs
    // nothing. The read frame that follows uses the same half with bit 0 set, so half 1 reads with
    // 0xE3.
    Frame({uint8_t(0xE0 | half << 1), 0x00});
    Start();
    Send(uint8_t(0xE1 | half << 1));
    std::vector<uint8_t> bytes = Receive(count);
    Stop();
    FlushCommands();
    return bytes;
  }
};

// The configuration is loaded before the chip is inserted under the same name. The test keeps the
// returned pointer to look into the code and plant faults. EXPECT is used because gtest's ASSERT
// macros cannot stand in a function that returns a value.
std::shared_ptr<Stk6000Chip> Seated(SimLinkScope& scope, const std::string& configuration, uint32_t size = 4096) {
  LoadTwoWireConfiguration(configuration);
  auto chip = std::make_shared<Stk6000Chip>(Stk6000Part{"STK6000", size});
  EXPECT_TRUE(InsertStk6000(scope.sim, chip, configuration));
  return chip;
}

TEST(Stk6000Chip, RoundTripInEveryPlacement) {
  for (const Seat& seat : kSeats) {
    SCOPED_TRACE(seat.configuration);
    SimLinkScope scope(3000, "4.00");
    scope.Assume(3000, "4.00");
    auto chip = Seated(scope, seat.configuration);
    // Starts from all zeros, so the 0xFF found later can only come from the erase.
    chip->Code().assign(4096, 0x00);
    Stk host{{seat.vcc, seat.gnd}};
    ASSERT_TRUE(host.Enter());
    ASSERT_TRUE(host.Frame({0x7C, 0x00, 0x04}));
    EXPECT_GT(host.Poll(), 0);  // busy for a while
    EXPECT_EQ(chip->Code(), std::vector<uint8_t>(4096, 0xFF));

    // Different seeds, so data landing in the wrong block or half cannot pass for the right data.
    const std::vector<uint8_t> low = Pattern(256, 0x31), high = Pattern(256, 0x77);
    host.Write(0, 0, low);
    host.Write(5, 1, high);
    EXPECT_EQ(host.Read(0, 0), low);
    EXPECT_EQ(host.Read(5, 1), high);
    // The lower half of block 5 must stay blank, which shows that the half bit was decoded.
    EXPECT_EQ(host.Read(5, 0), std::vector<uint8_t>(256, 0xFF));
    EXPECT_EQ(std::vector<uint8_t>(chip->Code().begin() + 5 * 512 + 256, chip->Code().begin() + 6 * 512), high);
    host.Off();
    EXPECT_FALSE(chip->InProgramMode());
    // The streamed text is evaluated only when the check fails, so front() is reached only with an
    // error in the list.
    EXPECT_TRUE(scope.sim.errors.empty()) << scope.sim.errors.front();
  }
}

TEST(Stk6000Chip, CatalogueNames) {
  for (const char* name : {"STK6000", "stk6000-isp"}) {
    std::shared_ptr<SimChip> chip = MakeSimChipByName(name);
    ASSERT_TRUE(chip) << name;
    EXPECT_EQ(chip->Name(), "STK6000");
    EXPECT_EQ(chip->PinCount(), 40);
  }
}

TEST(Stk6000Chip, DeafWithoutTheKeyOrOutOfReset) {
  SimLinkScope scope(3000, "4.00");
  scope.Assume(3000, "4.00");
  auto chip = Seated(scope, "stk6000dip40");
  Stk host{{40, 20}};
  host.PowerUp();
  EXPECT_FALSE(host.Frame({0x7C, 0x02, 0xE0}));  // no key yet
  // The middle byte is one bit off the key's 0xAA.
  EXPECT_FALSE(host.Frame({0x00, 0xAB, 0x7C}));
  EXPECT_FALSE(chip->InProgramMode());
  host.Off();

  ASSERT_TRUE(host.Enter());
  SetPinHigh(9);  // RST high: the 8051 runs in reset, out of the mode
  FlushCommands();
  EXPECT_FALSE(chip->InProgramMode());
  SetPinLow(9);
  // Pulling RST low again does not bring the mode back; the key has to be sent anew.
  EXPECT_FALSE(host.Ready());
  host.Off();

  chip->deaf = true;
  EXPECT_FALSE(host.Enter());
  host.Off();
  EXPECT_TRUE(scope.sim.errors.empty()) << scope.sim.errors.front();
}

TEST(Stk6000Chip, ProgramsOnlyClearBitsAndEachByteNeedsItsPause) {
  SimLinkScope scope(3000, "4.00");
  scope.Assume(3000, "4.00");
  auto chip = Seated(scope, "stk6000dip40", 1536);
  Stk host{{40, 20}};
  ASSERT_TRUE(host.Enter());
  host.Write(2, 0, {0xF0, 0x0F});
  host.Write(2, 0, {0x3C, 0xFF});
  // Programming ANDs the new byte into the old: 0xF0 & 0x3C = 0x30, and 0x0F & 0xFF = 0x0F.
  EXPECT_EQ(host.Read(2, 0, 2), (std::vector<uint8_t>{0x30, 0x0F}));
  EXPECT_TRUE(scope.sim.errors.empty()) << scope.sim.errors.front();

  chip->busyTime = BusyTime::Worst;
  host.Write(1, 1, {0x11, 0x22, 0x33}, 0);  // no pause: the second byte comes too soon
  EXPECT_TRUE(Has(scope.sim.errors, "before the previous byte's program time ended"));
  // Block 1, half 1 starts at 512 + 256 = 768. The first byte is programmed; the one sent too soon
  // is dropped and its cell stays blank.
  EXPECT_EQ(chip->Code()[768], 0x11);
  EXPECT_EQ(chip->Code()[769], 0xFF);

  scope.sim.errors.clear();
  host.Frame({0x7C, 0x01, 0x03});  // a 1.5 KB chip has blocks 0 to 2
  EXPECT_TRUE(Has(scope.sim.errors, "block 0x03 beyond the 1536-byte code"));
  host.Off();
}

TEST(Stk6000Chip, EraseAndLockAsStatusPollsSeeThem) {
  SimLinkScope scope(3000, "4.00");
  scope.Assume(3000, "4.00");
  auto chip = Seated(scope, "stk6000_isp");
  Stk host{{21, 0}};
  for (BusyTime busy : {BusyTime::Typical, BusyTime::Worst}) {
    chip->busyTime = busy;
    ASSERT_TRUE(host.Enter());
    host.Write(0, 0, {0x12});
    host.Frame({0x7C, 0x00, 0x04});
    // Taken once the erase frame is out, so the difference covers the polling up to the first
    // ready answer.
    const uint64_t start = scope.sim.now;
    ASSERT_GE(host.Poll(), 0);
    EXPECT_GE(scope.sim.now - start, kStk6000Erase.Of(busy));
    EXPECT_EQ(chip->Code()[0], 0xFF);
    host.Off();
  }

  // Lock: reads 0xFF, takes no byte, until an erase clears it.
  ASSERT_TRUE(host.Enter());
  host.Write(0, 0, {0x5A});
  host.Frame({0x7C, 0x00, 0x08});
  PutCmd1(0x1B);
  EXPECT_TRUE(host.Ready());
  EXPECT_TRUE(chip->Locked());
  EXPECT_EQ(host.Read(0, 0, 1), std::vector<uint8_t>{0xFF});
  host.Write(0, 1, {0x00});
  // Index 256 is the first byte of half 1, blank until now, so an accepted 0x00 would show.
  EXPECT_EQ(chip->Code()[256], 0xFF);
  host.Frame({0x7C, 0x00, 0x04});
  ASSERT_GE(host.Poll(), 0);
  EXPECT_FALSE(chip->Locked());
  EXPECT_EQ(host.Read(0, 0, 1), std::vector<uint8_t>{0xFF});

  // Power taken during an erase loses it and breaks the rules.
  chip->Code()[3] = 0x00;
  host.Frame({0x7C, 0x00, 0x04});
  // No poll comes between the erase and the power cut, so the erase is still running.
  host.Off();
  EXPECT_EQ(chip->Code()[3], 0x00);
  EXPECT_TRUE(Has(scope.sim.errors, "supply lost during the erase"));
  ASSERT_EQ(scope.sim.errors.size(), 1u) << scope.sim.errors.front();
  scope.sim.errors.clear();

  // An erase that never ends: no poll ever sees the chip ready, and powering
  // the stuck chip down is all a host can do.
  chip->faults.neverReady = true;
  ASSERT_TRUE(host.Enter());
  host.Frame({0x7C, 0x00, 0x04});
  EXPECT_EQ(host.Poll(100), -1);
  // Still the 0x00 planted above: an erase that does not finish changes nothing.
  EXPECT_EQ(chip->Code()[3], 0x00);
  host.Off();
  EXPECT_TRUE(scope.sim.errors.empty()) << scope.sim.errors.front();
}

TEST(Stk6000Chip, PlantedFaultsAndBrokenRules) {
  SimLinkScope scope(3000, "4.00");
  scope.Assume(3000, "4.00");
  auto chip = Seated(scope, "stk6000_48pin");
  // 0x123 is block 0, half 1, offset 0x23, and 0x201 is block 1, half 0, offset 1. The misread
  // flips bit 2 in what the host reads, 0xFF to 0xFB, and leaves the stored byte alone; the stuck
  // bit 0 reads 0, giving 0xFE.
  chip->faults.misread.push_back({0x123, 0x04});
  chip->faults.stuck.push_back({0x201, 0x01, 0x00});
  Stk host{{43, 19}};
  // Enter is spelled out here because it would also open the code, and the next frame must come
  // before that.
  host.PowerUp();
  Stk::Start();
  for (uint8_t k : {0x00, 0xAA, 0x7C}) Stk::Send(k);
  Stk::Stop();
  FlushCommands();
  host.Frame({0xE0, 0x00});  // not opened yet
  EXPECT_TRUE(Has(scope.sim.errors, "before 7C 02 E0 opened the code"));
  ASSERT_TRUE(host.Frame({0x7C, 0x02, 0xE0}));
  host.Write(1, 0, {0xFF, 0xFF});
  EXPECT_EQ(host.Read(0, 1, 0x24)[0x23], 0xFB);
  EXPECT_EQ(chip->Code()[0x123], 0xFF);
  EXPECT_EQ(host.Read(1, 0, 2)[1], 0xFE);

  scope.sim.errors.clear();
  host.Frame({0x7C, 0x00, 0x02});
  host.Frame({0x55});
  EXPECT_TRUE(Has(scope.sim.errors, "7C 00 0x02: no such command"));
  EXPECT_TRUE(Has(scope.sim.errors, "frame begins with 0x55"));
  host.Off();
}

}  // namespace
