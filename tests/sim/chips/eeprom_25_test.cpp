/*
 * Checks the simulated 25-series SPI EEPROMs: page writes, status bits, block protection, power
 * loss and planted cell faults. A bench joins chip, socket and SPI master; a test sends
 * instructions, advances simulated time and then compares the answers or the chip's memory array
 * with what it sent. Data lands only after an enable instruction (0x06) and a full write cycle, so
 * the tests wait before they look for it. The last test drives the pins through the programmer's
 * socket with raw commands instead of the bench.
 */
#include "sim/chips/eeprom_25.h"

#include <gtest/gtest.h>

#include <memory>

#include "sim/chips/chip_socket.h"
#include "sim/sim_programmer.h"

namespace {

using Bytes = std::vector<uint8_t>;
constexpr uint64_t kMs = 1'000'000;

struct BenchAt25 {
  explicit BenchAt25(const char* name) : chip(*FindEeprom25Part(name)), socket(chip), spi(socket) {
    socket.Power(5000);
  }
  // Opcode and address in the part's form: one byte (address bit 8 in the
  // opcode of the 4 Kbit parts) or two.
  Bytes Addressed(uint8_t opcode, uint32_t a, const Bytes& data = {}) const {
    Bytes out;
    if (chip.part().addressBytes == 1) {
      // On the 25040, a write (0x02) to 0x1F0 goes out as 0x0A 0xF0, and one to 0x0F0 as 0x02
      // 0xF0.
      out = {uint8_t(opcode | (chip.part().a8InOpcode && (a & 0x100) ? 0x08 : 0)), uint8_t(a)};
    } else {
      out = {opcode, uint8_t(a >> 8), uint8_t(a)};
    }
    out.insert(out.end(), data.begin(), data.end());
    return out;
  }
  // The enable is a command of its own, sent before every write because a finished cycle clears
  // it. Returns with the write cycle still running; the caller has to wait before the data can be
  // read.
  void Write(uint32_t a, const Bytes& data) {
    spi.Command({0x06});
    spi.Command(Addressed(0x02, a, data));
  }
  Bytes Read(uint32_t a, size_t n) { return spi.Command(Addressed(0x03, a), n); }
  Eeprom25 chip;
  Socket8 socket;
  SpiMaster spi;
};

TEST(Eeprom25, EveryPartWritesAWrappingPageAndReadsOnPastTheEnd) {
  for (const Eeprom25Part& part : Eeprom25Parts()) {
    SCOPED_TRACE(part.name);
    BenchAt25 t(part.name.c_str());
    uint32_t lastPage = part.size - part.pageSize;
    uint32_t start = lastPage + part.pageSize / 2;
    Bytes data;
    // One byte more than the page, so the last byte wraps onto start and replaces the first; the
    // check below expects data[pageSize] there.
    for (uint32_t i = 0; i <= part.pageSize; ++i) data.push_back(uint8_t(i * 5 + 3));
    t.Write(start, data);
    // Bit 0 is busy and bit 1 the write enable, which stays set until the cycle ends.
    EXPECT_EQ(t.spi.Status(), 0x03);
    t.socket.Wait(part.writeNs);
    EXPECT_EQ(t.spi.Status(), 0x00);
    for (uint32_t i = 0; i < part.pageSize; ++i) {
      uint32_t at = lastPage + (part.pageSize / 2 + i) % part.pageSize;
      ASSERT_EQ(t.chip.memory[at], data[i == 0 ? part.pageSize : i]) << at;
    }
    EXPECT_EQ(t.chip.memory[lastPage - 1], 0xFF);
    t.chip.memory[0] = 0x66;
    EXPECT_EQ(t.Read(part.size - 1, 2), (Bytes{t.chip.memory[part.size - 1], 0x66}));
  }
}

TEST(Eeprom25, FourKbitPartTakesAddressBitEightFromTheOpcode) {
  BenchAt25 t("25040");
  t.spi.Command({0x06});
  t.spi.Command({0x0A, 0xF0, 0x11});
  t.socket.Wait(5 * kMs);
  t.spi.Command({0x06});
  t.spi.Command({0x02, 0xF0, 0x22});
  t.socket.Wait(5 * kMs);
  EXPECT_EQ(t.chip.memory[0x1F0], 0x11);
  EXPECT_EQ(t.chip.memory[0x0F0], 0x22);
  EXPECT_EQ(t.spi.Command({0x0B, 0xF0}, 1), Bytes{0x11});
  EXPECT_EQ(t.spi.Command({0x03, 0xF0}, 1), Bytes{0x22});
}

TEST(Eeprom25, WritesNeedTheEnableAndWaitForTheCycle) {
  BenchAt25 t("25256");
  t.spi.Command(t.Addressed(0x02, 0x10, {0x00}));
  EXPECT_FALSE(t.chip.Busy());
  t.Write(0x10, {0x01});
  t.spi.Command({0x06});
  EXPECT_EQ(t.Read(0x10, 1), Bytes{0xFF});
  EXPECT_TRUE(t.spi.floated) << "ignored while writing";
  EXPECT_EQ(t.spi.Status(), 0x03);
  t.socket.Wait(5 * kMs);
  EXPECT_EQ(t.spi.Status(), 0x00) << "enable cleared; the one sent while busy was ignored";
  EXPECT_EQ(t.Read(0x10, 1), Bytes{0x01});
  t.spi.Command({0x06});
  t.spi.Command({0x04});
  EXPECT_EQ(t.spi.Status(), 0x00);

  t.chip.faults.neverReady = true;
  t.Write(0x20, {0x00});
  t.socket.Wait(1000 * kMs);
  EXPECT_EQ(t.spi.Status() & 1, 1);
  EXPECT_EQ(t.chip.memory[0x20], 0xFF);
}

TEST(Eeprom25, BlockProtectionAndTheStatusLock) {
  const struct {
    uint8_t bp;
    uint32_t firstProtected;  // of 32 KiB
  } cases[] = {{0x00, 0x8000}, {0x04, 0x6000}, {0x08, 0x4000}, {0x0C, 0x0000}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.bp);
    BenchAt25 t("25256");
    t.spi.Command({0x06});
    t.spi.Command({0x01, uint8_t(c.bp | 0x70)});  // bits 4-6 are not stored
    t.socket.Wait(5 * kMs);
    EXPECT_EQ(t.spi.Status(), c.bp);
    // Protection grows from the top down: with 0x04 the upper quarter is closed, so a write at
    // 0x6000 is refused and one at 0x5FFF starts a cycle. The refused write has to come first, as
    // it leaves the chip idle for the second. 0x00 has no protected byte to try, 0x0C no open one.
    if (c.firstProtected < 0x8000) {
      t.Write(c.firstProtected, {0x00});
      EXPECT_FALSE(t.chip.Busy());
    }
    if (c.firstProtected > 0) {
      t.Write(c.firstProtected - 1, {0x00});
      EXPECT_TRUE(t.chip.Busy());
    }
  }
  BenchAt25 t("25080");
  t.spi.Command({0x06});
  // Sets the lock bit (0x80) along with both protection bits.
  t.spi.Command({0x01, 0x8C});
  t.socket.Wait(5 * kMs);
  t.socket.Set(3, 0);
  t.spi.Command({0x06});
  t.spi.Command({0x01, 0x00});
  t.socket.Wait(5 * kMs);
  // 0x8C as stored plus 0x02: the refused status write started no cycle, so the enable is still
  // set. That is why the write after WP# goes high needs no new 0x06.
  EXPECT_EQ(t.spi.Status(), 0x8E) << "locked while WP# is low";
  t.socket.Set(3, 1);
  t.spi.Command({0x01, 0x00});
  t.socket.Wait(5 * kMs);
  EXPECT_EQ(t.spi.Status(), 0x00);
}

TEST(Eeprom25, PowerLossLosesTheWriteAndStuckBitsStay) {
  BenchAt25 t("25160");
  t.Write(0x100, {0x00});
  // Less than the 5 ms cycle, so the supply fails with the byte still pending.
  t.socket.Wait(2 * kMs);
  t.socket.Power(0);
  t.socket.Power(5000);
  EXPECT_EQ(t.spi.Status(), 0x00);
  EXPECT_EQ(t.chip.memory[0x100], 0xFF);

  // Address, mask, level: bit 1 of this cell is stuck high, so writing 0x00 reads back as 0x02.
  t.chip.faults.stuck.push_back({0x101, 0x02, 0x02});
  t.Write(0x101, {0x00});
  t.socket.Wait(5 * kMs);
  EXPECT_EQ(t.Read(0x101, 1), Bytes{0x02});
}

// Through the programmer: DIP8 from row 17 of a 40-pin socket at 5 V.
TEST(Eeprom25, AnswersThroughTheProgrammersSocket) {
  SimProgrammer sim;
  sim.model = 2006;
  auto chip = std::make_shared<Eeprom25>(*FindEeprom25Part("25640"));
  sim.InsertChip(chip, 17);
  const int cs = 17, so = 18, wp = 19, si = 21, sck = 22, hold = 23;
  CoreBits out;
  out.Param(0x13, 50);
  out.Param(0x15, 24);
  out.Param(0x16, 20);
  out.Send(sim);
  for (int pin : {cs, wp, hold}) out.High(pin);
  out.Low(sck);
  out.Send(sim);
  // Sends bytes, then clocks in more zero bytes to read the answer, all under one chip select. SO
  // is latched with SCK high during those extra bytes alone: {0x05} with in = 1 makes two bytes,
  // and only i = 1 is latched.
  auto instruction = [&](Bytes bytes, size_t in) {
    out.Low(cs);
    bytes.resize(bytes.size() + in, 0x00);
    for (size_t i = 0; i < bytes.size(); ++i) {
      for (int bit = 7; bit >= 0; --bit) {
        out.Drive(si, bytes[i] >> bit & 1);
        out.High(sck);
        if (i + in >= bytes.size()) out.Latch(so);
        out.Low(sck);
      }
    }
    // Raising CS ends the instruction, so it has to be queued before Send; for a write this starts
    // the cycle.
    out.High(cs);
    Bytes bits = out.Send(sim, 8 * in);
    Bytes answer(in, 0);
    // Each latch returns one bit, highest first, so eight of them are shifted into each answer
    // byte.
    for (size_t i = 0; i < bits.size(); ++i) answer[i / 8] = uint8_t(answer[i / 8] << 1 | bits[i]);
    return answer;
  };
  instruction({0x06}, 0);
  EXPECT_EQ(instruction({0x05}, 1), Bytes{0x02});
  instruction({0x02, 0x1F, 0xFE, 0x12, 0x34, 0x56}, 0);  // the third byte wraps to 0x1FE0
  uint8_t wait[] = {0x1B};
  sim.BulkOut(wait, 1);
  EXPECT_EQ(instruction({0x05}, 1), Bytes{0x00});
  EXPECT_EQ(instruction({0x03, 0x1F, 0xFE}, 2), (Bytes{0x12, 0x34}));
  EXPECT_EQ(instruction({0x03, 0x1F, 0xE0}, 1), Bytes{0x56});
  EXPECT_TRUE(sim.errors.empty());
}

}  // namespace
