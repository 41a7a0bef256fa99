// DataFlash memories on the bench, as the D- and B-series data sheets give them.
#include "sim/chips/dataflash.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sim/chips/chip_socket.h"

namespace {

using Bytes = std::vector<uint8_t>;
// Times are in nanoseconds, the unit Socket8::Wait adds to the simulated clock.
constexpr uint64_t kUs = 1'000;
constexpr uint64_t kMs = 1'000'000;
constexpr uint64_t kPowerUpWait = 20 * kMs;  // tPUW
// Pin numbers handed straight to socket.Set. The last tests also drive SCK as pin 2 and CS# as pin
// 4.
constexpr int kReset = 3, kWp = 5;

// A DataFlash supplied at 3.3 V with an SPI master on its pins. Commands run through spi, which
// changes one socket pin at a time; the chip is told of each change, and broken rules gather in
// socket.violations, which Errors() hands out. With settle false the power-up wait is left out, so
// a test can send instructions too early.
struct BenchDf {
  explicit BenchDf(const char* name, bool settle = true)
      : chip(*FindDataFlashPart(name)), socket(chip, 6, 7), spi(socket, kDataFlashPinout) {
    // The SpiMaster constructor has already put the control pins high and SCK low, so the chip's
    // first update with power on finds the bus idle.
    socket.Power(3300);
    if (settle) socket.Wait(kPowerUpWait);
  }
  // No time passes at 0 mV: the socket update alone tells the chip that power is gone. The wait at
  // the end covers power-up, so the next command comes late enough.
  void PowerCycle() {
    socket.Power(0);
    socket.Power(3300);
    socket.Wait(kPowerUpWait);
  }
  // Builds opcode, 24-bit address and data. With a shift of 9, page 5 and byte 100 give 5 << 9 |
  // 100 = 0x000A64, sent as 00 0A 64. The shift is asked of the chip at each call, so it follows a
  // change of page size. A byte number of 1 << shift or more would spill into the page bits.
  Bytes At(uint8_t opcode, uint32_t page, uint32_t byte = 0, Bytes data = {}) const {
    const uint32_t a = page << chip.PageShift() | byte;
    Bytes out = {opcode, uint8_t(a >> 16), uint8_t(a >> 8), uint8_t(a)};
    out.insert(out.end(), data.begin(), data.end());
    return out;
  }
  // Bit 7 is set when the chip is ready, bits 5-2 carry the density code, bit 1 shows sector
  // protection enabled and bit 0 power-of-two pages.
  uint8_t Status() { return spi.Command({0xD7}, 1)[0]; }
  // Polls the status every 100 µs; the time it took.
  uint64_t WaitReady() {
    // Only Wait moves time; the status commands take none. The result is thus the busy time
    // rounded up to 100 µs, and 0 for a chip already ready. The 10 s limit ends the loop for a
    // chip that stays busy, without reporting a failure.
    uint64_t waited = 0;
    while (!(Status() & 0x80) && waited < 10'000 * kMs) {
      socket.Wait(100 * kUs);
      waited += 100 * kUs;
    }
    return waited;
  }
  void Run(const Bytes& command) {
    spi.Command(command);
    WaitReady();
  }
  // Fills buffer 1 from byte 0, then writes the whole buffer to the page: 0x88 without erase, 0x83
  // with it. Data shorter than a page leaves the rest of the buffer as it was, and that goes into
  // the page too.
  void Program(uint32_t page, const Bytes& data, uint8_t toPage = 0x88) {
    spi.Command(At(0x84, 0, 0, data));
    Run(At(toPage, page));
  }
  // 0xD2 wants four dummy bytes after the address before data comes out.
  Bytes PageRead(uint32_t page, uint32_t byte, size_t n) {
    Bytes out = At(0xD2, page, byte, {0, 0, 0, 0});
    return spi.Command(out, n);
  }
  const std::vector<std::string>& Errors() const { return socket.violations; }

  // The order of the members matters: socket keeps a reference to chip and spi one to socket, so
  // each must be built after the one it refers to.
  DataFlash chip;
  Socket8 socket;
  SpiMaster spi;
};

// The step of 7 is odd, so the values repeat only after 256 bytes: seed 0x11 gives 0x11, 0x18,
// 0x1F.
Bytes Pattern(size_t n, uint8_t seed) {
  Bytes data(n);
  for (size_t i = 0; i < n; ++i) data[i] = uint8_t(seed + i * 7);
  return data;
}

// The steps build on each other: later reads depend on what earlier ones left in the pages and
// buffers. Pages 0 and 19 must stay erased for the reads that cross a page end.
TEST(DataFlash, EveryPartProgramsErasesAndReadsItsPages) {
  for (const DataFlashPart& part : DataFlashParts()) {
    SCOPED_TRACE(part.name);
    const bool d = part.series == DataFlashSeries::D;
    BenchDf t(part.name.c_str());
    EXPECT_EQ(t.Status(), 0x80 | part.density << 2);
    const uint32_t top = part.pages - 1, size = part.pageSize;
    const Bytes data = Pattern(size, 0x11);

    t.Program(top, data);
    EXPECT_EQ(t.PageRead(top, size - 2, 4), (Bytes{data[size - 2], data[size - 1], data[0], data[1]}))
        << "a page read goes round within the page";
    // Without erase only bits are cleared; with erase the page takes the buffer.
    t.Program(1, Bytes(size, 0xF0));
    // Programming without erase ANDs the data into the page: 0xF0 & 0x3C = 0x30.
    t.Program(1, Bytes(size, 0x3C));
    EXPECT_EQ(t.PageRead(1, 0, 1), Bytes{0x30});
    t.Program(1, Bytes(size, 0x3C), 0x83);
    EXPECT_EQ(t.PageRead(1, 5, 1), Bytes{0x3C});
    t.Run(t.At(0x81, 1));
    EXPECT_EQ(t.PageRead(1, 5, 1), Bytes{0xFF});
    // Block erase: the eight pages of the block.
    t.Program(9, Bytes(size, 0x00));
    t.Program(16, Bytes(size, 0x00));
    // Any page number within the block selects it: page 12 lies in block 1, pages 8-15. Page 9 is
    // therefore erased, while page 16, the first of the next block, keeps its zeros.
    t.Run(t.At(0x50, 12));
    EXPECT_EQ(t.PageRead(9, 0, 1), Bytes{0xFF});
    EXPECT_EQ(t.PageRead(16, 0, 1), Bytes{0x00});
    // Program through buffer 2; page to buffer 1; buffer reads.
    t.Run(t.At(0x85, 20, 3, {0xAB, 0xCD}));
    EXPECT_EQ(t.PageRead(20, 2, 4), (Bytes{0x00, 0xAB, 0xCD, 0x00})) << "the rest of buffer 2 came up 0x00";
    // Buffer 1 still holds the zeros written to page 16, so data[0] and data[1] can only come from
    // this transfer.
    t.Run(t.At(0x53, top));
    EXPECT_EQ(t.spi.Command(t.At(0xD4, 0, 0, {0}), 2), (Bytes{data[0], data[1]}));
    // The legacy continuous read goes on across pages.
    EXPECT_EQ(t.spi.Command(t.At(0xE8, 19, size - 1, {0, 0, 0, 0}), 3), (Bytes{0xFF, 0x00, 0x00}));
    if (d) {
      EXPECT_EQ(t.spi.Command({0x9F}, 5), (Bytes{0x1F, part.deviceId[0], part.deviceId[1], 0x00, 0x00}));
      EXPECT_EQ(t.spi.Command(t.At(0x03, top, size - 1), 2), (Bytes{data[size - 1], 0xFF}))
          << "on from the last page to page 0";
      EXPECT_EQ(t.spi.Command(t.At(0x0B, 20, 4, {0}), 1), Bytes{0xCD});
      EXPECT_TRUE(t.Errors().empty());
    } else {
      t.spi.Command({0x9F}, 4);
      // The count of one also shows that none of the commands before 0x9F broke a rule.
      EXPECT_EQ(t.Errors().size(), 1u) << "the B-series has no identification";
    }
  }
}

TEST(DataFlash, PageNumbersShiftByTheBitsOfAByteAddress) {
  const struct {
    const char* name;
    int shift;
    uint32_t size;
  } cases[] = {{"AT45DB041D", 9, 264}, {"AT45DB161D", 10, 528}, {"AT45DB642D", 11, 1056}, {"AT45DB041B", 9, 264}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    BenchDf t(c.name);
    EXPECT_EQ(t.chip.PageShift(), c.shift);
    // The address has gaps but the memory array is packed. For 264-byte pages the address is 5 <<
    // 9 | 100 = 2660, while the byte lands at index 5 * 264 + 100 = 1420.
    const uint32_t a = 5u << c.shift | 100;
    t.Run({0x82, uint8_t(a >> 16), uint8_t(a >> 8), uint8_t(a), 0x5A});
    EXPECT_EQ(t.chip.memory[5 * c.size + 100], 0x5A);
    EXPECT_EQ(t.chip.Image()[5 * c.size + 100], 0x5A);
  }
}

TEST(DataFlash, PowerOfTwoPagesAreSetOnceAndTakeEffectAfterAPowerCycle) {
  BenchDf t("AT45DB161D");
  t.chip.timing = BusyTime::Worst;
  // Power lost before the setting's cycle ends: not set.
  t.spi.Command({0x3D, 0x2A, 0x80, 0xA6});
  // One millisecond short of the 40 ms worst-case cycle, so the power cycle cuts it off.
  t.socket.Wait(39 * kMs);
  t.PowerCycle();
  EXPECT_FALSE(t.chip.powerOfTwoSet);
  t.spi.Command({0x3D, 0x2A, 0x80, 0xA6});
  EXPECT_EQ(t.WaitReady(), 40 * kMs);
  EXPECT_TRUE(t.chip.powerOfTwoSet);
  EXPECT_EQ(t.Status() & 1, 0) << "in force only from the next power-up";
  t.PowerCycle();
  EXPECT_EQ(t.Status() & 1, 1);
  EXPECT_EQ(t.chip.PageSize(), 512u);
  EXPECT_EQ(t.chip.PageShift(), 9);
  t.Program(7, Pattern(512, 0x40));
  // Cell gives the index into memory for the page size in force; Image() is packed at 512 bytes a
  // page, so page 7, byte 3 is at 7 * 512 + 3 = 3587.
  EXPECT_EQ(t.chip.memory[t.chip.Cell(7, 511)], Pattern(512, 0x40)[511]);
  EXPECT_EQ(t.chip.Image().size(), 4096u * 512);
  EXPECT_EQ(t.chip.Image()[7 * 512 + 3], Pattern(512, 0x40)[3]);
  EXPECT_EQ(t.spi.Command(t.At(0x03, 6, 511), 2), (Bytes{0xFF, 0x40}));
  t.spi.Command({0x3D, 0x2A, 0x80, 0xA6});
  EXPECT_FALSE(t.chip.Busy()) << "one-time";
  EXPECT_TRUE(t.Errors().empty());
}

TEST(DataFlash, TheSecurityRegisterIsProgrammedOnceThroughBufferOne) {
  BenchDf t("AT45DB041D");
  const Bytes first = t.spi.Command({0x77, 0, 0, 0}, 128);
  EXPECT_EQ(Bytes(first.begin(), first.begin() + 64), Bytes(64, 0xFF));
  EXPECT_EQ(Bytes(first.begin() + 64, first.end()), Bytes(t.chip.security.begin() + 64, t.chip.security.end()));
  EXPECT_NE(Bytes(first.begin() + 64, first.end()), Bytes(64, 0xFF)) << "a factory number";
  Bytes program = {0x9B, 0, 0, 0};
  const Bytes user = Pattern(64, 0x80);
  program.insert(program.end(), user.begin(), user.end());
  t.Run(program);
  EXPECT_TRUE(t.chip.securityProgrammed);
  EXPECT_EQ(t.spi.Command({0x77, 0, 0, 0}, 64), user);
  EXPECT_EQ(t.spi.Command({0xD4, 0, 0, 0, 0}, 64), user) << "buffer 1 carried it";
  Bytes again = {0x9B, 0, 0, 0};
  // Four command bytes and 64 zeros. Zeros would clear every bit if a second programming took
  // place, so the unchanged register shows that it did not.
  again.resize(68, 0x00);
  t.Run(again);
  EXPECT_EQ(t.spi.Command({0x77, 0, 0, 0}, 64), user) << "once only";
  EXPECT_TRUE(t.Errors().empty());
}

TEST(DataFlash, SectorProtectionRegisterGuardsSectorsWhenEnabledOrUnderWp) {
  BenchDf t("AT45DB041D");  // 8 sectors of 256 pages; sector 0 = 0a (pages 0-7) and 0b
  EXPECT_EQ(t.spi.Command({0x32, 0, 0, 0}, 8), Bytes(8, 0x00));
  t.Run({0x3D, 0x2A, 0x7F, 0xCF});
  EXPECT_EQ(t.spi.Command({0x32, 0, 0, 0}, 8), Bytes(8, 0xFF));
  // One byte per sector. For sector 0, 0x30 covers 0b but not 0a; 0x00 leaves sector 1 open and
  // 0xFF protects sector 2.
  t.Run({0x3D, 0x2A, 0x7F, 0xFC, 0x30, 0x00, 0xFF, 0x00, 0x00, 0x00, 0x00, 0x00});
  EXPECT_EQ(t.spi.Command({0x32, 0, 0, 0}, 3), (Bytes{0x30, 0x00, 0xFF}));

  // Not enabled: the register alone protects nothing.
  t.Program(8, Bytes(264, 0x00));
  EXPECT_EQ(t.PageRead(8, 0, 1), Bytes{0x00});
  t.spi.Command({0x3D, 0x2A, 0x7F, 0xA9});
  EXPECT_EQ(t.Status() & 0x02, 0x02);
  t.Run(t.At(0x81, 8));  // sector 0b
  t.Run(t.At(0x81, 600));  // sector 2
  t.Program(7, Bytes(264, 0x00));  // sector 0a is not protected
  EXPECT_EQ(t.PageRead(8, 0, 1), Bytes{0x00});
  EXPECT_EQ(t.PageRead(7, 0, 1), Bytes{0x00});
  t.spi.Command({0x3D, 0x2A, 0x7F, 0x9A});
  t.Run(t.At(0x81, 8));
  EXPECT_EQ(t.PageRead(8, 0, 1), Bytes{0xFF});

  // WP# low: protection in force and the register frozen.
  t.socket.Set(kWp, 0);
  t.Program(8, Bytes(264, 0x00));
  EXPECT_EQ(t.PageRead(8, 0, 1), Bytes{0xFF});
  t.Run({0x3D, 0x2A, 0x7F, 0xCF});
  // An erase of the register would have made this 0xFF.
  EXPECT_EQ(t.chip.protection[0], 0x30);
  t.socket.Set(kWp, 1);

  // A locked-down sector refuses always; 0x35 shows the lockdown register.
  t.chip.lockdown[3] = 0xFF;
  EXPECT_EQ(t.spi.Command({0x35, 0, 0, 0}, 4), (Bytes{0x00, 0x00, 0x00, 0xFF}));
  // WP# is high and protection disabled by now, so only the lockdown byte can refuse this.
  t.Program(3 * 256, Bytes(264, 0x00));
  EXPECT_EQ(t.PageRead(3 * 256, 0, 1), Bytes{0xFF});
  EXPECT_TRUE(t.Errors().empty());
}

TEST(DataFlash, BusyTimesAndTheChipIgnoringWhatComesMeanwhile) {
  for (BusyTime timing : {BusyTime::Typical, BusyTime::Worst}) {
    BenchDf t("AT45DB642D");
    t.chip.timing = timing;
    t.spi.Command(t.At(0x84, 0, 0, {0x00}));
    t.spi.Command(t.At(0x83, 2));
    t.spi.Command(t.At(0x84, 0, 0, {0x11}));  // buffer 1 is in use: ignored
    t.spi.Command(t.At(0x87, 0, 0, {0x22}));  // buffer 2 is free
    t.spi.Command(t.At(0x81, 3));             // ignored
    // SPI traffic takes no simulated time, so the whole cycle is still ahead here despite the
    // commands sent since it began.
    EXPECT_EQ(t.WaitReady(), timing == BusyTime::Worst ? 40 * kMs : 17 * kMs);
    EXPECT_EQ(t.chip.buffers[0][0], 0x00);
    EXPECT_EQ(t.chip.buffers[1][0], 0x22);
    EXPECT_EQ(t.PageRead(2, 0, 1), Bytes{0x00});
    EXPECT_TRUE(t.Errors().empty());
  }
  BenchDf never("AT45DB041D");
  never.chip.faults.neverReady = true;
  // Sent without Run, which would poll through its full 10 s limit.
  never.spi.Command(never.At(0x81, 0));
  never.socket.Wait(1000 * kMs);
  EXPECT_EQ(never.Status() & 0x80, 0);
}

TEST(DataFlash, PowerUpTimesResetAndMalformedInstructionsAreEnforced) {
  BenchDf early("AT45DB041D", false);
  early.spi.Command({0xD7}, 1);  // within 50 µs of power-up
  early.socket.Wait(100 * kUs);
  early.Run(early.At(0x81, 0));  // within 20 ms
  EXPECT_EQ(early.Errors().size(), 2u);
  // Set directly, so that the erase after the full wait has something to clear.
  early.chip.memory[0] = 0x00;
  early.socket.Wait(kPowerUpWait);
  early.Run(early.At(0x81, 0));
  EXPECT_EQ(early.chip.memory[0], 0xFF);

  BenchDf t("AT45DB041D");
  // RESET# during a program: the page is not written and the chip is idle.
  t.spi.Command(t.At(0x84, 0, 0, {0x00}));
  // Not through Run: the cycle must still be going when RESET# falls.
  t.spi.Command(t.At(0x88, 4));
  t.socket.Set(kReset, 0);
  t.socket.Set(kReset, 1);
  EXPECT_EQ(t.Status() & 0x80, 0x80);
  t.socket.Wait(10 * kMs);
  EXPECT_EQ(t.PageRead(4, 0, 1), Bytes{0xFF});
  // CS# off a byte boundary: nothing happens.
  t.socket.Set(4, 0);
  for (uint8_t b : t.At(0x81, 5)) t.spi.Transfer(b);
  t.spi.Transfer(0x00);  // a whole extra byte...
  t.socket.Set(2, 1);    // ...and one bit more
  t.socket.Set(2, 0);
  // CS# rises after 41 bits. This is ignored silently, whereas the five whole bytes further down
  // count as a violation.
  t.socket.Set(4, 1);
  EXPECT_FALSE(t.chip.Busy());
  EXPECT_TRUE(t.Errors().empty());
  // Instructions the model does not know, a page erase of five bytes, a byte
  // address past the page (byte 300 of a 264-byte page).
  t.spi.Command({0x7C, 0, 0, 0});
  t.spi.Command({0x3D, 0x2A, 0x7F, 0x30, 0, 0, 0});
  t.spi.Command({0x81, 0, 0, 0, 0});
  t.spi.Command({0x03, 0x00, 0x01, 0x2C}, 1);
  EXPECT_EQ(t.Errors().size(), 4u);
}

TEST(DataFlash, BSeriesWpProtectsTheFirst256Pages) {
  BenchDf t("AT45DB041B");
  t.socket.Set(kWp, 0);
  // Page 255 is the last one under WP# and 256 the first free one. The refused write adds no
  // violation, as the single error at the end shows.
  t.Program(255, Bytes(264, 0x00));
  t.Program(256, Bytes(264, 0x00));
  EXPECT_EQ(t.PageRead(255, 0, 1), Bytes{0xFF});
  EXPECT_EQ(t.PageRead(256, 0, 1), Bytes{0x00});
  t.spi.Command({0x3D, 0x2A, 0x80, 0xA6});
  EXPECT_EQ(t.Errors().size(), 1u) << "no power-of-two setting on the B-series";
}

}  // namespace
