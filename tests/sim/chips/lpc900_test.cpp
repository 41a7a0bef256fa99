// LPC900 flash parts on the bench, driven frame by frame at their pins.
#include "sim/chips/lpc900.h"

#include <gtest/gtest.h>

#include <string>

#include "chip_bench.h"

namespace {

// Exercises the simulated LPC900 flash over its serial pins, with RST pulses to enter programming
// and PCL and PDA to carry bytes. The fixture builds up in layers: Send and Receive move one byte,
// Write and Read put a frame byte in front of it, and ConfigByte and LoadPage string frames into
// whole operations. Enter has to run before any frame is answered. An operation that takes time
// shows busy in Status until the bench's clock has moved on far enough, so tests wait between
// starting it and checking the code or configuration bytes.
constexpr uint64_t kUs = 1'000;

class Lpc900Bench : public testing::Test {
 protected:
  explicit Lpc900Bench(const char* name = "P89LPC901") : chip(*FindLpc900Part(name)), bench(chip), p(chip.part()) {}

  // RST gets its level before VDD rises because the part judges it at power-up; a high level there
  // keeps it out of programming mode whatever pulses follow.
  void PowerUp(int rstLevel = 0) {
    bench.Ground(p.vss);
    bench.Set(p.rst, rstLevel);
    bench.Set(p.pcl, 0);
    bench.Set(p.pda, 0);
    bench.Supply(p.vdd, 3300);
    bench.Wait(10 * kUs);
  }
  // Expects RST low at the start. After n high pulses a last rise leaves RST high, where it stays
  // for the frames.
  void Pulses(int n) {
    for (int i = 0; i < n; ++i) {
      bench.Set(p.rst, 1);
      bench.Wait(kUs);
      bench.Set(p.rst, 0);
      bench.Wait(kUs);
    }
    bench.Set(p.rst, 1);
  }
  void Enter() {
    PowerUp();
    Pulses(7);
  }
  // Bit 0 goes first, and PDA is set before PCL rises. 0x0E therefore leaves as 0, 1, 1, 1, 0, 0,
  // 0, 0.
  void Send(uint8_t byte) {
    for (int bit = 0; bit < 8; ++bit) {
      bench.Set(p.pda, (byte >> bit) & 1);
      bench.Set(p.pcl, 1);
      bench.Set(p.pcl, 0);
    }
    bench.Set(p.pda, 0);
  }
  // -1 when the part does not drive PDA at some bit.
  int Receive() {
    int value = 0;
    for (int bit = 0; bit < 8; ++bit) {
      bench.Set(p.pcl, 1);
      const int level = chip.Output(p.pda);
      // Once -1, value stays -1, but the remaining clocks are still given so that the frame keeps
      // its full eight bits.
      if (level < 0) value = -1;
      if (value >= 0) value |= level << bit;
      bench.Set(p.pcl, 0);
    }
    return value;
  }
  void Write(uint8_t frame, uint8_t value) {
    Send(frame);
    Send(value);
  }
  int Read(uint8_t frame) {
    Send(frame);
    return Receive();
  }
  int Status() { return Read(0x0F); }
  int ConfigByte(uint8_t index) {
    Write(0x0E, 0x6C);
    Write(0x08, index);
    return Read(0x0D);
  }
  // Only fills the page buffer and sets the target; the caller starts the cycle with command 0x48.
  // Register 0x08 serves twice, zeroed before the bytes and given the low address after them, so
  // the address has to come last.
  void LoadPage(uint32_t address, const std::vector<uint8_t>& bytes) {
    Write(0x0E, 0x00);
    Write(0x08, 0x00);
    for (uint8_t b : bytes) Write(0x04, b);
    Write(0x08, uint8_t(address));
    Write(0x0A, uint8_t(address >> 8));
  }

  Lpc900Flash chip;
  ChipBench bench;
  const Lpc900Part& p;
};

TEST_F(Lpc900Bench, ProgrammingModeNeedsRstLowAtPowerUpAndTheTrainOfPulses) {
  struct Case {
    int rstAtPowerUp;
    int pulses;
    bool enters;
  };
  for (Case c : {Case{0, 7, true}, Case{0, 5, true}, Case{0, 4, false}, Case{1, 7, false}}) {
    SCOPED_TRACE(std::to_string(c.rstAtPowerUp) + " " + std::to_string(c.pulses));
    bench.Supply(p.vdd, 0);
    PowerUp(c.rstAtPowerUp);
    // Lowers RST after power-up so that the pulse train is the same as in the first case and only
    // the level at power-up differs.
    if (c.rstAtPowerUp) bench.Set(p.rst, 0);
    Pulses(c.pulses);
    EXPECT_EQ(chip.InIcp(), c.enters);
    if (c.enters) {
      EXPECT_EQ(Status(), kLpc900StatusIdle);
      EXPECT_EQ(ConfigByte(16), kLpc900Manufacturer);
      EXPECT_EQ(ConfigByte(17), kLpc900Device);
      EXPECT_EQ(ConfigByte(18), p.derivative);
      EXPECT_TRUE(bench.violations.empty());
    } else {
      EXPECT_EQ(Status(), -1) << "a part outside programming mode does not answer";
      ASSERT_EQ(bench.violations.size(), 1u);
      // The fixture's bench is shared by all cases, so the expected violation must not carry over
      // into the next one.
      bench.violations.clear();
    }
  }
}

TEST_F(Lpc900Bench, PageEraseProgramTakesTheLoadedPageAfterItsBusyTime) {
  // 0x77 differs from the erased value 0x00 and from the loaded bytes, so untouched, erased and
  // programmed cells can be told apart.
  chip.Code().assign(chip.Code().size(), 0x77);
  Enter();
  std::vector<uint8_t> bytes;
  for (int i = 0; i < 10; ++i) bytes.push_back(uint8_t(0xA0 + i));
  LoadPage(0x25, bytes);  // within the page at 0x20
  Write(0x0E, 0x48);
  EXPECT_EQ(Status(), kLpc900StatusBusy);
  bench.Wait(kLpc900PageProgram.typicalNs);
  EXPECT_EQ(Status(), kLpc900StatusIdle);
  for (uint32_t i = 0; i < 16; ++i) {
    // Address 0x25 selects the page 0x20 to 0x2F, and its low four bits do not shift the data:
    // 0x20 to 0x29 take 0xA0 to 0xA9, and 0x2A to 0x2F become 0x00.
    EXPECT_EQ(chip.Code()[0x20 + i], i < 10 ? 0xA0 + i : 0x00) << i << ": bytes not loaded are erased";
  }
  EXPECT_EQ(chip.Code()[0x1F], 0x77);
  EXPECT_EQ(chip.Code()[0x30], 0x77);

  // Read back from 0x1F on with the moving data frame; the address carries.
  Write(0x0E, 0x80);
  Write(0x08, 0x1F);
  Write(0x0A, 0x00);
  EXPECT_EQ(Read(0x05), 0x77);
  EXPECT_EQ(Read(0x05), 0xA0);
  // Frame 0x0D reads without moving the address, so the 0x05 after it returns the same 0xA1.
  EXPECT_EQ(Read(0x0D), 0xA1);
  EXPECT_EQ(Read(0x05), 0xA1);
  EXPECT_TRUE(bench.violations.empty());
}

TEST_F(Lpc900Bench, WorstCaseBusyTimeAndNeverReady) {
  chip.busyTime = BusyTime::Worst;
  Enter();
  LoadPage(0, {1, 2, 3});
  Write(0x0E, 0x48);
  bench.Wait(kLpc900PageProgram.typicalNs);
  EXPECT_EQ(Status(), kLpc900StatusBusy);
  // Together with the wait above this makes exactly the worst-case time.
  bench.Wait(kLpc900PageProgram.worstNs - kLpc900PageProgram.typicalNs);
  EXPECT_EQ(Status(), kLpc900StatusIdle);

  chip.faults.neverReady = true;
  Write(0x0E, 0x72);
  bench.Wait(100 * kLpc900GlobalErase.worstNs);
  EXPECT_EQ(Status(), kLpc900StatusBusy);
  EXPECT_EQ(chip.Code()[0], 1) << "nothing erased";
  bench.Supply(p.vdd, 0);  // the programmer gives up: no rule of the part is broken
  EXPECT_TRUE(bench.violations.empty());
}

TEST_F(Lpc900Bench, GlobalEraseBlankQueryAndPlantedByte) {
  chip.Code()[0x3FF] = 0x12;
  chip.Config()[0] = 0x63;
  chip.Config()[9] = kLpc900Spedis;
  Enter();
  Write(0x0E, 0x72);
  bench.Wait(kLpc900GlobalErase.worstNs);
  ASSERT_EQ(Status(), kLpc900StatusIdle);
  EXPECT_EQ(chip.Code()[0x3FF], 0x00);
  EXPECT_EQ(chip.Config()[9], 0x00) << "security bytes go with the code";
  EXPECT_EQ(chip.Config()[0], 0x63) << "the user configuration stays";

  // Runs the query and joins its four result bytes, lowest first: 0x34, 0x12, 0, 0 would give
  // 0x1234. Blank code gives 0.
  auto query = [&] {
    Write(0x0A, 0x00);
    Write(0x0E, 0x19);
    bench.Wait(kLpc900QueryNsPerByte * p.codeSize);
    EXPECT_EQ(Status(), kLpc900StatusIdle);
    uint32_t result = 0;
    for (int i = 0; i < 4; ++i) result |= uint32_t(Read(0x05)) << (8 * i);
    return result;
  };
  EXPECT_EQ(query(), 0u);
  chip.Code()[0x155] = 0x01;
  EXPECT_NE(query() & 0xFFFF, 0u) << "the first two result bytes see a planted bit";
  EXPECT_TRUE(bench.violations.empty());
}

TEST_F(Lpc900Bench, ConfigurationBytesSecurityAndReadOnlyIdentification) {
  Enter();
  Write(0x0E, 0x6C);
  Write(0x08, 8);
  // This write starts the cycle by itself; no further command is needed before the part turns
  // busy.
  Write(0x0C, kLpc900Spedis);  // sector 0 secured
  EXPECT_EQ(Status(), kLpc900StatusBusy);
  bench.Wait(kLpc900ConfigWrite.typicalNs);
  EXPECT_EQ(Status(), kLpc900StatusIdle);
  EXPECT_EQ(ConfigByte(8), kLpc900Spedis);

  LoadPage(0x40, {0x55});
  Write(0x0E, 0x48);
  // A refusal shows in the status at once, with no busy time, and is not a violation.
  EXPECT_EQ(Status(), kLpc900StatusIdle | kLpc900Refused);
  EXPECT_EQ(chip.Code()[0x40], 0x00);

  Write(0x0E, 0x6C);
  Write(0x08, 17);
  Write(0x0C, 0x00);
  EXPECT_EQ(Status(), kLpc900StatusIdle | kLpc900Refused);
  EXPECT_EQ(ConfigByte(17), kLpc900Device);
  EXPECT_TRUE(bench.violations.empty());
}

TEST_F(Lpc900Bench, BrokenRulesAreReported) {
  Enter();
  LoadPage(0, {1});
  Write(0x0E, 0x48);
  Write(0x0E, 0x00);  // a command while busy
  EXPECT_EQ(Read(0x0D), 0xFF);  // data while busy
  bench.Supply(p.vdd, 0);      // power lost in the cycle
  // A finished cycle would leave 1 in the first byte and 0 in the other fifteen; after the power
  // loss no byte may hold its finished value.
  for (uint32_t i = 0; i < 16; ++i) EXPECT_NE(chip.Code()[i], i == 0 ? 1 : 0) << i;
  EXPECT_EQ(bench.violations.size(), 3u);
  bench.violations.clear();

  Enter();
  // The page loaded before the power loss does not count for this command.
  Write(0x0E, 0x48);  // no page load
  Write(0x0E, 0x33);  // no such command
  Send(0x02);         // no such register
  bench.Supply(p.vdd, 5000);  // over the absolute maximum
  EXPECT_EQ(bench.violations.size(), 4u);
}

}  // namespace
