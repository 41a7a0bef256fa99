/*
 * Runs the serial flash model at its pins and compares status bytes, read data and the memory
 * array with what each instruction should leave. Most tests build a bench of chip, 8-pin socket
 * and SPI master, send whole instructions through the master, and let simulated time pass with the
 * socket's Wait, since erases and programs finish only as that time runs. Where an edge or a level
 * matters, they move the socket pins one by one instead. Many checks depend on state left by the
 * step before, above all on a write enable that survives a refused instruction, so the order of
 * the commands in a test is part of it. The last test reaches the same model through the
 * programmer's core bits.
 */
#include "sim/chips/flash_25.h"

#include <gtest/gtest.h>

#include <memory>

#include "sim/chips/chip_socket.h"
#include "sim/sim_programmer.h"

namespace {

using Bytes = std::vector<uint8_t>;
// Simulated time is counted in nanoseconds, the unit of the part's programNs and statusNs.
constexpr uint64_t kMs = 1'000'000;
constexpr uint64_t kSecond = 1000 * kMs;

struct Bench25 {
  // Power is applied here, so a new bench is ready for its first command. Passing 0 leaves the
  // chip unpowered for tests that choose the order of power and pins themselves.
  explicit Bench25(const char* name, int mv = 3300)
      : chip(*FindFlash25Part(name)), socket(chip), spi(socket) {
    socket.Power(mv);
  }
  // The address goes out as three bytes, high byte first: Addressed(0x02, 0x1FE, {0x5A}) gives 02
  // 00 01 FE 5A. Address bits above 23 are dropped.
  static Bytes Addressed(uint8_t opcode, uint32_t a, Bytes data = {}) {
    Bytes out = {opcode, uint8_t(a >> 16), uint8_t(a >> 8), uint8_t(a)};
    out.insert(out.end(), data.begin(), data.end());
    return out;
  }
  Bytes Read(uint32_t a, size_t n) { return spi.Command(Addressed(0x03, a), n); }
  void Wren() { spi.Command({0x06}); }
  // Returns without waiting, so a caller can look at the busy state first. Call WaitReady before
  // reading the data back, because a busy chip ignores reads.
  void Program(uint32_t a, const Bytes& data) {
    Wren();
    spi.Command(Addressed(0x02, a, data));
  }
  // Polls status bit 0 and lets `step` pass between polls, which bounds the wait at 100000 steps:
  // 100 s of simulated time with the default. It returns silently when the chip is still busy at
  // the end, so the caller's own checks must catch that.
  void WaitReady(uint64_t step = kMs) {
    for (int i = 0; i < 100000 && (spi.Status() & 1); ++i) socket.Wait(step);
  }
  // Clears the protection the part comes up with.
  void Unprotect() {
    const Flash25Part& p = chip.part();
    // Two enables can open the status register. Parts with sector protection, or without the 50h
    // instruction, take 06h; the rest take 50h, because on a part such as the SST25VF010A 06h does
    // not open it. The write must follow at once, since another instruction in between cancels a
    // 50h.
    if (p.protect == Flash25Protect::Sectors || !p.ewsr) {
      Wren();
    } else {
      spi.Command({0x50});
    }
    spi.Command({0x01, 0x00});
    WaitReady();
  }
  // The order of these members matters: the socket is built on the chip and the master on the
  // socket, and C++ initialises members in the order they are declared.
  Flash25 chip;
  Socket8 socket;
  SpiMaster spi;
};

TEST(Flash25, EveryPartErasesProgramsAndReadsOnPastTheEnd) {
  for (const Flash25Part& part : Flash25Parts()) {
    SCOPED_TRACE(part.name);
    Bench25 t(part.name.c_str());
    // Zeros everywhere make the later 0xFF proof of an erase, as a new chip might read 0xFF
    // anyway.
    std::fill(t.chip.memory.begin(), t.chip.memory.end(), 0x00);
    t.Unprotect();
    // Bit 0 is busy, bits 2 and 3 are protection. Bit 4 is left out because the AT26DF081A shows
    // the WP# level there and reads 0x10 even when unprotected.
    EXPECT_EQ(t.spi.Status() & 0x0D, 0) << "busy or protected";
    const Flash25Erase* chipErase = nullptr;
    for (const Flash25Erase& e : part.erases) {
      // A size of 0 marks the erase that takes the whole chip and no address.
      if (e.size == 0) chipErase = &e;
    }
    ASSERT_NE(chipErase, nullptr);
    t.Wren();
    t.spi.Command({chipErase->opcode});
    // Busy (bit 0) and write enable (bit 1) stay set together until the erase is over.
    EXPECT_EQ(t.spi.Status() & 3, 3);
    t.WaitReady(100 * kMs);
    EXPECT_EQ(t.spi.Status() & 3, 0) << "write enable cleared";
    EXPECT_EQ(t.chip.memory[part.size / 2], 0xFF);

    Bytes data = {0x12, 0x34, 0x56, 0x78};
    // The last four bytes, so that a fifth byte read from here has to come from address 0.
    uint32_t top = part.size - 4;
    if (part.aai == Flash25Aai::None) {
      t.Program(top, data);
      t.WaitReady();
    } else {
      // Auto-increment: the address once, then the data of each step.
      t.Wren();
      // AD takes two data bytes a step, AF one. For the four bytes here the loop below then runs
      // once (i = 2) or three times (i = 1, 2, 3).
      int step = part.aai == Flash25Aai::Word ? 2 : 1;
      t.spi.Command(Bench25::Addressed(part.aai == Flash25Aai::Word ? 0xAD : 0xAF, top,
                                       Bytes(data.begin(), data.begin() + step)));
      for (size_t i = size_t(step); i < data.size(); i += size_t(step)) {
        t.WaitReady();
        // Bit 6 is the auto-increment mode and bit 1 the write enable, which stays set between
        // steps.
        EXPECT_EQ(t.spi.Status() & 0x42, 0x42) << "in auto-increment mode";
        t.spi.Command(step == 2 ? Bytes{0xAD, data[i], data[i + 1]} : Bytes{0xAF, data[i]});
      }
      t.WaitReady();
      // Write disable ends the mode. Without it the read below would be ignored.
      t.spi.Command({0x04});
      EXPECT_EQ(t.spi.Status() & 0x42, 0);
    }
    Bytes expected = data;
    expected.push_back(0xFF);  // address 0 after the last one
    EXPECT_EQ(t.Read(top, 5), expected);
  }
}

TEST(Flash25, IdentificationAnswers) {
  // Answers longer than the identification show what follows it: the W25Q16 starts again with EF
  // after EF 40 15, and 90h alternates its two bytes, with address 1 starting at the second.
  const struct {
    const char* part;
    Bytes command;
    Bytes answer;  // empty: SO stays floating
  } cases[] = {
      {"W25Q16", {0x9F}, {0xEF, 0x40, 0x15, 0xEF}},
      {"W25Q16", {0x90, 0, 0, 0}, {0xEF, 0x14, 0xEF}},
      {"W25Q16", {0x90, 0, 0, 1}, {0x14, 0xEF, 0x14}},
      {"W25Q16", {0xAB, 0, 0, 0}, {0x14, 0x14}},
      {"M25P80", {0x9F}, {0x20, 0x20, 0x14}},
      {"M25P80", {0xAB, 0, 0, 0}, {0x13}},
      {"M25P80", {0x90, 0, 0, 0}, {}},
      {"SST25VF010A", {0x9F}, {}},
      {"SST25VF010A", {0x90, 0, 0, 0}, {0xBF, 0x49, 0xBF}},
      {"SST25VF010A", {0xAB, 0, 0, 1}, {0x49, 0xBF}},
      {"SST25VF016B", {0x9F}, {0xBF, 0x25, 0x41}},
      {"AT25F512", {0x15}, {0x1F, 0x60}},
      {"AT25F512A", {0x15}, {0x1F, 0x65}},
      // The first M25P05 and M25P10 give only the signature; the -A parts both.
      {"M25P05", {0x9F}, {}},
      {"M25P05", {0xAB, 0, 0, 0}, {0x05}},
      {"M25P05-A", {0x9F}, {0x20, 0x20, 0x10}},
      {"M25P05-A", {0xAB, 0, 0, 0}, {0x05}},
      {"M25P10", {0x9F}, {}},
      {"M25P10-A", {0x9F}, {0x20, 0x20, 0x11}},
      {"AT26DF081A", {0x9F}, {0x1F, 0x45, 0x01, 0x00}},
      {"W25Q128", {0x9F}, {0xEF, 0x40, 0x18}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.part) + " " + std::to_string(c.command[0]));
    Bench25 t(c.part);
    // Two bytes are clocked even when no answer is expected, to give SO the chance to be driven.
    Bytes answer = t.spi.Command(c.command, c.answer.empty() ? 2 : c.answer.size());
    if (c.answer.empty()) {
      EXPECT_TRUE(t.spi.floated);
    } else {
      EXPECT_FALSE(t.spi.floated);
      EXPECT_EQ(answer, c.answer);
    }
  }
}

TEST(Flash25, PageProgramNeedsWriteEnableWrapsInThePageAndOnlyClearsBits) {
  Bench25 t("W25Q16");
  t.spi.Command(Bench25::Addressed(0x02, 0x100, {0x00}));
  EXPECT_FALSE(t.chip.Busy()) << "no write enable";

  t.chip.memory[0x1FF] = 0xF0;
  // The page is 0x100 to 0x1FF and the data starts at 0x1FE, so data[2] lands on 0x100 and
  // data[0xFE] on 0x1FC. data[256] comes back to 0x1FE and replaces the 0x00 sent there first; if
  // the two were combined, the cell would end at 0x00 instead of 0x5A.
  Bytes data(257);
  for (size_t i = 0; i < data.size(); ++i) data[i] = uint8_t(i);
  data[1] = 0x0F;    // lands on 0x1FF: F0 AND 0F
  data[256] = 0x5A;  // one past the page: wraps onto the first byte's place
  t.Program(0x1FE, data);
  EXPECT_EQ(t.spi.Status() & 3, 3);
  EXPECT_EQ(t.Read(0x1FE, 1), Bytes{0xFF}) << "a read while busy is ignored";
  EXPECT_TRUE(t.spi.floated);
  t.socket.Wait(t.chip.part().programNs);
  EXPECT_EQ(t.spi.Status() & 3, 0);
  EXPECT_EQ(t.chip.memory[0x1FE], 0x5A);
  EXPECT_EQ(t.chip.memory[0x1FF], 0x00);
  EXPECT_EQ(t.chip.memory[0x100], 0x02);
  EXPECT_EQ(t.chip.memory[0x1FC], 0xFE);
  EXPECT_EQ(t.chip.memory[0x200], 0xFF);
}

TEST(Flash25, InstructionsWhileBusyAndCutShortAreIgnored) {
  Bench25 t("W25Q16");
  t.Program(0x10, {0x00});
  t.Wren();
  // Busy plus the write enable of the program still running; the new 06h adds nothing.
  EXPECT_EQ(t.spi.Status(), 0x03);
  t.socket.Wait(kMs);
  EXPECT_EQ(t.spi.Status(), 0x00) << "the enable sent while busy was ignored";
  // Chip select rising in the middle of a byte: nothing happens.
  t.Wren();
  t.socket.Set(1, 0);
  // The whole program instruction goes in, then one extra clock edge, so chip select rises off a
  // byte boundary. The final status of 0x02 shows that the write enable outlives the dropped
  // instruction.
  for (uint8_t b : Bench25::Addressed(0x02, 0x20, {0x00})) t.spi.Transfer(b);
  t.socket.Set(6, 1);
  t.socket.Set(6, 0);
  t.socket.Set(1, 1);
  EXPECT_FALSE(t.chip.Busy());
  EXPECT_EQ(t.spi.Status(), 0x02);
}

// Each erase instruction at 0x11234 clears its area around it. The first
// 16 to 64 Mbit MX25L have no 4 KiB sectors (20h erases 64 KiB); the SST25VF
// A parts take D8h and C7h as their 32 KiB block and chip erase.
TEST(Flash25, EraseInstructionsClearTheirAlignedArea) {
  const struct {
    const char* part;
    uint8_t opcode;
    uint32_t first, last;
  } cases[] = {{"W25Q16", 0x20, 0x11000, 0x11FFF},      {"W25Q16", 0x52, 0x10000, 0x17FFF},
               {"W25Q16", 0xD8, 0x10000, 0x1FFFF},      {"W25Q16", 0x60, 0, 0x1FFFFF},
               {"W25Q16", 0xC7, 0, 0x1FFFFF},           {"MX25L1605", 0x20, 0x10000, 0x1FFFF},
               {"MX25L3205", 0x20, 0x10000, 0x1FFFF},   {"MX25L6405", 0x20, 0x10000, 0x1FFFF},
               {"MX25L8005", 0x20, 0x11000, 0x11FFF},   {"SST25VF010A", 0x52, 0x10000, 0x17FFF},
               {"SST25VF010A", 0xD8, 0x10000, 0x17FFF}, {"SST25VF010A", 0xC7, 0, 0x1FFFF}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.part) + " " + std::to_string(c.opcode));
    Bench25 t(c.part);
    // Parts with a volatile status come up protected and would refuse the erase.
    if (t.chip.part().volatileStatus) t.Unprotect();
    std::fill(t.chip.memory.begin(), t.chip.memory.end(), 0x00);
    t.Wren();
    t.spi.Command(c.opcode == 0x60 || c.opcode == 0xC7 ? Bytes{c.opcode}
                                                       : Bench25::Addressed(c.opcode, 0x11234));
    EXPECT_TRUE(t.chip.Busy());
    // The cells change when the erase time has passed, not when the instruction is taken.
    EXPECT_EQ(t.chip.memory[0x11234], 0x00);
    t.WaitReady();
    EXPECT_EQ(t.chip.memory[c.first], 0xFF);
    EXPECT_EQ(t.chip.memory[c.last], 0xFF);
    // The bytes just outside the area must keep their zeros. For 20h on the MX25L1605 these are
    // 0x0FFFF and 0x20000. An area at either end of the chip has no neighbour there, so the check
    // is skipped.
    if (c.first) {
      EXPECT_EQ(t.chip.memory[c.first - 1], 0x00);
    }
    if (c.last + 1 < t.chip.memory.size()) {
      EXPECT_EQ(t.chip.memory[c.last + 1], 0x00);
    }
  }
}

TEST(Flash25, BlockProtectBitsGuardTheTopAndTheLockNeedsWpHigh) {
  Bench25 t("W25Q16");  // 2 MiB, BP = 1 protects the top 64 KiB
  t.Wren();
  t.spi.Command({0x01, 0x04});
  EXPECT_EQ(t.spi.Status() & 0x03, 0x03);
  t.socket.Wait(t.chip.part().statusNs);
  EXPECT_EQ(t.spi.Status(), 0x04);
  t.Program(0x1F0000, {0x00});
  EXPECT_FALSE(t.chip.Busy());
  t.Wren();
  t.spi.Command({0xC7});
  EXPECT_FALSE(t.chip.Busy()) << "chip erase with a protected area";
  t.spi.Command({0x04});
  // The last byte below the protected 64 KiB, which start at 0x1F0000.
  t.Program(0x1EFFFF, {0x00});
  EXPECT_TRUE(t.chip.Busy());
  t.WaitReady();
  EXPECT_EQ(t.chip.memory[0x1EFFFF], 0x00);

  // Status locked (bit 7) with WP# low: refused; with WP# high: taken.
  t.Wren();
  t.spi.Command({0x01, 0x9C});
  t.WaitReady();
  EXPECT_EQ(t.spi.Status(), 0x9C);
  t.socket.Set(3, 0);
  t.Wren();
  t.spi.Command({0x01, 0x00});
  t.WaitReady();
  EXPECT_EQ(t.spi.Status(), 0x9E) << "refused, write enable still set";
  t.socket.Set(3, 1);
  // No new 06h is needed: the refused write left the enable set, and this command uses it.
  t.spi.Command({0x01, 0x00});
  t.WaitReady();
  EXPECT_EQ(t.spi.Status(), 0x00);
}

TEST(Flash25, AutoIncrementPartsComeUpProtectedAndGuardTheirStatus) {
  Bench25 b("SST25VF016B");
  EXPECT_EQ(b.spi.Status(), 0x1C);
  b.Wren();
  b.spi.Command(Bench25::Addressed(0x02, 0x0, {0x00}));
  EXPECT_FALSE(b.chip.Busy()) << "protected at power-up";
  b.spi.Command({0x01, 0x00});  // enabled by the write enable still set
  EXPECT_EQ(b.spi.Status(), 0x00);
  b.Wren();
  b.spi.Command(Bench25::Addressed(0x02, 0x10, {0x00, 0x00}));
  EXPECT_FALSE(b.chip.Busy()) << "a byte program takes one byte";
  // The refused byte program left the write enable set, so auto-increment starts without another
  // 06h. Address 0x21 becomes 0x20, the start of the word.
  b.spi.Command(Bench25::Addressed(0xAD, 0x21, {0x11, 0x22}));  // A0 is ignored
  b.socket.Wait(b.chip.part().programNs);
  EXPECT_EQ(b.spi.Status(), 0x42);
  EXPECT_EQ(b.Read(0x20, 1), Bytes{0xFF}) << "reads are ignored in auto-increment mode";
  EXPECT_TRUE(b.spi.floated);
  b.spi.Command({0xAD, 0x33, 0x44});
  b.spi.Command({0xAD, 0x55, 0x66});  // still busy with the previous word: lost
  b.socket.Wait(b.chip.part().programNs);
  b.spi.Command({0x04});
  // 33 44 follow at 0x22 without an address of their own, and the 0xFF at 0x24 shows that 55 66
  // was lost.
  EXPECT_EQ(b.Read(0x20, 5), (Bytes{0x11, 0x22, 0x33, 0x44, 0xFF}));
  b.socket.Power(0);
  b.socket.Power(3300);
  EXPECT_EQ(b.spi.Status(), 0x1C) << "protected again after a power cycle";

  Bench25 a("SST25VF010A");
  EXPECT_EQ(a.spi.Status(), 0x0C);
  a.Wren();
  a.spi.Command({0x01, 0x00});
  EXPECT_EQ(a.spi.Status(), 0x0E) << "the write enable does not open the status here";
  a.spi.Command({0x50});
  // Any instruction would do; reading the status is enough to use up the 50h before it.
  a.spi.Command({0x05}, 1);
  a.spi.Command({0x01, 0x00});
  EXPECT_EQ(a.spi.Status() & 0x0C, 0x0C) << "the status write must follow its enable at once";
  a.spi.Command({0x50});
  a.spi.Command({0x01, 0x00});
  EXPECT_EQ(a.spi.Status() & 0x0C, 0x00);
}

TEST(Flash25, SectorProtectedPartsComeUpProtected) {
  Bench25 t("AT26DF081A");
  // Bits 2 and 3 both set mean all sectors protected, bit 2 alone means some, and bit 4 follows
  // WP#. That is why one protected sector reads 0x14 further down.
  EXPECT_EQ(t.spi.Status(), 0x1C);  // all sectors protected, WP# high
  t.Program(0x0, {0x00});
  EXPECT_FALSE(t.chip.Busy());
  // Uses the write enable left by the refused program.
  t.spi.Command({0x01, 0x00});
  EXPECT_EQ(t.spi.Status(), 0x10);
  t.Wren();
  // Protects the 64 KiB sector from 0x20000 to 0x2FFFF. 3Ch then answers FF for an address inside
  // it and 00 for one outside.
  t.spi.Command(Bench25::Addressed(0x36, 0x20000));
  EXPECT_EQ(t.spi.Command(Bench25::Addressed(0x3C, 0x2FFFF), 1), Bytes{0xFF});
  EXPECT_EQ(t.spi.Command(Bench25::Addressed(0x3C, 0x10000), 1), Bytes{0x00});
  EXPECT_EQ(t.spi.Status(), 0x14);
  t.Wren();
  t.spi.Command({0x60});
  EXPECT_FALSE(t.chip.Busy());
  t.Wren();
  t.spi.Command(Bench25::Addressed(0x20, 0x21000));
  EXPECT_FALSE(t.chip.Busy());
  t.Program(0x10000, {0x00});
  EXPECT_TRUE(t.chip.Busy());
  t.WaitReady();
  // Locking (bit 7) with zeros in bits 5..2 unprotects every sector too; then,
  // with WP# low, the status cannot be changed.
  t.Wren();
  t.spi.Command({0x01, 0x80});
  EXPECT_EQ(t.spi.Status(), 0x90);
  t.socket.Set(3, 0);
  t.Wren();
  t.spi.Command({0x01, 0x3C});
  // The lock bit plus the write enable still set; bit 4 is gone because WP# is low.
  EXPECT_EQ(t.spi.Status(), 0x82);
  t.socket.Set(3, 1);
  t.spi.Command({0x01, 0x00});
  EXPECT_EQ(t.spi.Status(), 0x10);
}

TEST(Flash25, OlderAtmelPartsEraseWith62) {
  for (const char* part : {"AT25F512", "AT25F512A"}) {
    SCOPED_TRACE(part);
    Bench25 t(part);
    std::fill(t.chip.memory.begin(), t.chip.memory.end(), 0x00);
    t.Wren();
    t.spi.Command({0xC7});
    EXPECT_FALSE(t.chip.Busy());
    // The unknown C7h leaves the write enable set, so 62h follows without a new one.
    t.spi.Command({0x62});
    t.WaitReady();
    EXPECT_EQ(t.chip.memory[0xFFFF], 0xFF);
  }
}

// A page program wraps at its page's end: the byte after the page's last goes
// to its first.
TEST(Flash25, PagesOfEachSize) {
  const struct {
    const char* part;
    uint32_t page;
  } cases[] = {{"M25P05", 128}, {"M25P10", 128}, {"M25P05-A", 256}, {"M25P10-A", 256},
               {"AT25F512", 256}, {"AT25F512A", 256}, {"AT25F1024", 256}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.part);
    Bench25 t(c.part);
    t.Unprotect();
    // Two bytes from the page's last address tell the sizes apart: with 128-byte pages 1 goes to
    // 0x7F and 2 to 0x00, while a 256-byte page would put the 2 at 0x80.
    t.Program(c.page - 1, {1, 2});
    t.WaitReady();
    EXPECT_EQ(t.Read(c.page - 1, 1), Bytes{1});
    EXPECT_EQ(t.Read(0x00, 1), Bytes{2});
    EXPECT_EQ(t.Read(c.page, 1), Bytes{0xFF});
  }
}

TEST(Flash25, HoldPausesTheInstructionAndFloatsSo) {
  Bench25 t("W25Q32");
  t.chip.memory[0x10] = 0xA5;
  t.socket.Set(1, 0);
  for (uint8_t b : Bench25::Addressed(0x03, 0x10)) t.spi.Transfer(b);
  t.socket.Set(7, 0);
  EXPECT_EQ(t.spi.So(), -1);
  // If these eight clocks counted, the next transfer would return the byte at 0x11, which is 0xFF,
  // and not the 0xA5.
  t.spi.Transfer(0xFF);  // clocks while held are not seen
  t.socket.Set(7, 1);
  EXPECT_EQ(t.spi.Transfer(0), 0xA5);
  EXPECT_EQ(t.spi.Transfer(0), 0xFF);
  t.socket.Set(1, 1);
}

TEST(Flash25, ModeThreeReadsToo) {
  Bench25 t("W25Q32");
  t.chip.memory[0x123456 % t.chip.memory.size()] = 0x3C;
  t.socket.Set(6, 1);  // clock idles high
  t.socket.Set(1, 0);
  uint8_t in = 0;
  // The two zeros are the dummy byte of the fast read and one more byte to clock the data out.
  Bytes out = Bench25::Addressed(0x0B, 0x123456, {0x00, 0x00});
  for (uint8_t b : out) {
    in = 0;
    for (int bit = 7; bit >= 0; --bit) {
      // The clock falls first, SI changes while it is low, and SO is sampled after the rise. `in`
      // restarts with each byte, so only the last one, the data, remains for the check.
      t.socket.Set(6, 0);
      t.socket.Set(5, b >> bit & 1);
      t.socket.Set(6, 1);
      in = uint8_t(in << 1 | (t.spi.So() == 1));
    }
  }
  t.socket.Set(1, 1);
  EXPECT_EQ(in, 0x3C);
}

// The fast read: a dummy byte after the address, then the data; the older
// Atmel parts know no such instruction.
TEST(Flash25, FastRead) {
  for (const char* part : {"SST25VF010A", "SST25VF512A", "W25Q16", "AT25F512"}) {
    SCOPED_TRACE(part);
    Bench25 t(part);
    t.chip.memory[0x1234] = 0x5A;
    t.chip.memory[0x1235] = 0xA5;
    const bool known = std::string(part) != "AT25F512";
    Bytes answer = t.spi.Command(Bench25::Addressed(0x0B, 0x1234, {0x00}), 2);
    if (known)
      EXPECT_EQ(answer, (Bytes{0x5A, 0xA5}));
    else
      EXPECT_TRUE(t.spi.floated);
  }
}

TEST(Flash25, PowerRules) {
  for (auto [mv, ground] : {std::pair{5000, true}, {2000, true}, {3300, false}}) {
    Bench25 t("W25Q16", mv);
    // The bench has already powered the chip with its ground in place; this sets the supply again
    // with the ground of the case.
    t.socket.Power(mv, ground);
    EXPECT_EQ(t.spi.Command({0x9F}, 1), Bytes{0xFF});
    EXPECT_TRUE(t.spi.floated) << mv << " mV, ground " << ground;
  }
  // Powered up with CS# low: the chip waits for CS# to rise first.
  {
    Bench25 t("W25Q16", 0);
    t.socket.Set(1, 0);
    t.socket.Power(3300);
    for (uint8_t b : {0x9F, 0x00}) t.spi.Transfer(b);
    EXPECT_TRUE(t.spi.floated);
    t.socket.Set(1, 1);
    EXPECT_EQ(t.spi.Command({0x9F}, 1), Bytes{0xEF});
  }
  // Power lost during an erase: the erase is lost, the write enable too.
  Bench25 t("W25Q16");
  t.chip.memory[0x1000] = 0x00;
  t.Wren();
  t.spi.Command(Bench25::Addressed(0x20, 0x1000));
  // Still inside the erase time. The cell keeps its 0x00 after a second without power, so an
  // interrupted erase is not finished later.
  t.socket.Wait(10 * kMs);
  t.socket.Power(0);
  t.socket.Wait(kSecond);
  t.socket.Power(3300);
  EXPECT_EQ(t.spi.Status(), 0x00);
  EXPECT_EQ(t.chip.memory[0x1000], 0x00);
}

TEST(Flash25, PlantedFaults) {
  Bench25 t("MX25L4005");
  // Address, mask and the level the masked bits hold: programming 0x00 leaves 0x01. The misread
  // entry below changes what comes out, not the cell, which is why memory still holds 0x00 there.
  t.chip.faults.stuck.push_back({0x100, 0x01, 0x01});  // will not program bit 0
  t.chip.faults.misread.push_back({0x101, 0x80});
  t.Program(0x100, {0x00, 0x00});
  t.WaitReady();
  EXPECT_EQ(t.Read(0x100, 2), (Bytes{0x01, 0x80}));
  EXPECT_EQ(t.chip.memory[0x101], 0x00);

  t.chip.faults.neverReady = true;
  t.Program(0x200, {0x00});
  // A plain wait, since WaitReady would go through all its steps on a chip that stays busy. The
  // data is not stored either.
  t.socket.Wait(10 * kSecond);
  EXPECT_EQ(t.spi.Status() & 1, 1);
  EXPECT_EQ(t.chip.memory[0x200], 0xFF);
}

TEST(Flash25, ACarelessDescriptionStaysInsideItsMemory) {
  Flash25Part part;
  part.name = "odd";
  part.size = 100000;  // rounded up to 128 KiB
  part.pageSize = 0;  // taken as 256
  // An identification entry with an empty answer, which must read as 0xFF.
  part.ids = {{0x9F, 0, false, {}}};
  part.erases = {{0xD8, 1u << 20, 1000}};
  Flash25 chip(part);
  Socket8 socket(chip);
  SpiMaster spi(socket);
  socket.Power(3300);
  EXPECT_EQ(chip.memory.size(), 131072u);
  std::fill(chip.memory.begin(), chip.memory.end(), 0x00);
  spi.Command({0x06});
  spi.Command({0xD8, 0x01, 0x00, 0x00});
  socket.Wait(1000);
  EXPECT_EQ(chip.memory[0], 0xFF) << "an erase bigger than the chip erases all of it";
  EXPECT_EQ(chip.memory[131071], 0xFF);
  // Marks address 0, so that the second byte read from 0x1FFFF shows the wrap to the start of the
  // chip: 12, then 00.
  chip.memory[0] = 0x00;
  spi.Command({0x06});
  // The second data byte wraps within the 256-byte page, from 0x1FFFF to 0x1FF00.
  spi.Command({0x02, 0x01, 0xFF, 0xFF, 0x12, 0x34});
  socket.Wait(kMs);
  EXPECT_EQ(spi.Command({0x03, 0x01, 0xFF, 0xFF}, 2), (Bytes{0x12, 0x00}));
  EXPECT_EQ(chip.memory[0x1FF00], 0x34);
  EXPECT_EQ(spi.Command({0x9F}, 1), Bytes{0xFF});
}

// Through the programmer: DIP8 from row 17 of a 40-pin socket, 3.3 V on pin 24.
TEST(Flash25, AnswersThroughTheProgrammersSocket) {
  SimProgrammer sim;
  sim.model = 2006;
  auto chip = std::make_shared<Flash25>(*FindFlash25Part("W25Q16"));
  sim.InsertChip(chip, 17);
  // Chip pin n sits on socket pin n + 16: CS# on 17, and pins 4 and 8 on the 20 and 24 given
  // below.
  const int cs = 17, so = 18, wp = 19, si = 21, sck = 22, hold = 23;
  CoreBits out;
  out.Param(0x13, 33);
  out.Param(0x15, 24);
  out.Param(0x16, 20);
  out.Send(sim);
  for (int pin : {cs, wp, hold}) out.High(pin);
  out.Low(sck);
  out.Send(sim);
  // One instruction of bytes out and n bytes latched back.
  auto instruction = [&](Bytes bytes, size_t in) {
    out.Low(cs);
    // Zero bytes are appended to clock the answer out, and `bytes` keeps its new size. For {0x9F}
    // and 3 it holds four bytes, so the latch below runs for i = 1 to 3, giving 24 bits.
    bytes.resize(bytes.size() + in, 0x00);
    for (size_t i = 0; i < bytes.size(); ++i) {
      for (int bit = 7; bit >= 0; --bit) {
        out.Drive(si, bytes[i] >> bit & 1);
        out.High(sck);
        // SO is latched while the clock is high, before the falling edge moves the chip on to its
        // next bit.
        if (i + in >= bytes.size()) out.Latch(so);
        out.Low(sck);
      }
    }
    out.High(cs);
    Bytes bits = out.Send(sim, 8 * in);
    Bytes answer(in, 0);
    // Each element of `bits` is one latched level, and the first of eight becomes the top bit.
    for (size_t i = 0; i < bits.size(); ++i) answer[i / 8] = uint8_t(answer[i / 8] << 1 | bits[i]);
    return answer;
  };
  EXPECT_EQ(instruction({0x9F}, 3), (Bytes{0xEF, 0x40, 0x15}));
  instruction({0x06}, 0);
  instruction({0x02, 0x00, 0x12, 0x34, 0xC3, 0x5A}, 0);
  uint8_t wait[] = {0x1B};
  sim.BulkOut(wait, 1);
  EXPECT_EQ(instruction({0x05}, 1), Bytes{0x00});
  // The third byte lies past the two programmed ones and must still be blank.
  EXPECT_EQ(instruction({0x03, 0x00, 0x12, 0x34}, 3), (Bytes{0xC3, 0x5A, 0xFF}));
  EXPECT_TRUE(sim.errors.empty());
}

}  // namespace
