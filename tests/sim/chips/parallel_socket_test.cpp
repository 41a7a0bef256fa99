// Byte-wide chip models in the simulated programmer's socket, driven with the
// programmer's own pin, supply and latch commands.
#include <gtest/gtest.h>

#include <initializer_list>
#include <memory>
#include <vector>

#include "sim/chips/eprom_27.h"
#include "sim/chips/eprom_27e.h"
#include "sim/chips/flash_29f.h"
#include "sim/sim_programmer.h"

namespace {

// Commands for one bulk write, kept inside 64-byte packets (fill bytes between).
class Wire {
 public:
  explicit Wire(SimProgrammer& sim) : sim_(sim) {}

  Wire& Cmd(std::initializer_list<uint8_t> bytes) {
    size_t used = out_.size() % 64;
    if (used + bytes.size() > 64) out_.insert(out_.end(), 64 - used, 0x00);
    out_.insert(out_.end(), bytes);
    return *this;
  }
  Wire& Param(uint8_t p, uint8_t v) { return Cmd({0x0E, p, v, 0x00}); }
  // Chip pin, placed through the socket.
  Wire& Pin(int chipPin, int level) {
    return Cmd({uint8_t(level ? 0x08 : 0x09), uint8_t(sim_.SocketPinOf(chipPin))});
  }
  Wire& Bus(const int* chipPins, int count, uint32_t value) {
    for (int i = 0; i < count; ++i) Pin(chipPins[i], (value >> i) & 1);
    return *this;
  }
  Wire& LatchByte(const int* chipPins) {
    for (int i = 0; i < 8; ++i) Cmd({0x17, uint8_t(sim_.SocketPinOf(chipPins[i]))});
    latched_ += 8;
    return *this;
  }
  // Sends what is queued and returns the latched bytes.
  std::vector<int> Send() {
    if (latched_) Cmd({0x07});
    sim_.BulkOut(out_.data(), out_.size());
    out_.clear();
    std::vector<int> bytes;
    if (latched_) {
      uint8_t reply[64] = {};
      size_t n = sim_.BulkIn(reply, 64);
      for (size_t b = 0; b + 8 <= n && b < latched_; b += 8) {
        int value = 0;
        for (int i = 0; i < 8; ++i) value |= (reply[b + size_t(i)] & 1) << i;
        bytes.push_back(value);
      }
    }
    latched_ = 0;
    return bytes;
  }

 private:
  SimProgrammer& sim_;
  std::vector<uint8_t> out_;
  size_t latched_ = 0;
};

const int kAddr28[] = {10, 9, 8, 7, 6, 5, 4, 3, 25, 24, 21, 23, 2, 26, 27};
const int kData28[] = {11, 12, 13, 15, 16, 17, 18, 19};
const int kAddr32[] = {12, 11, 10, 9, 8, 7, 6, 5, 27, 26, 23, 25, 4, 28, 29, 3, 2, 30, 1};
const int kData32[] = {13, 14, 15, 17, 18, 19, 20, 21};

TEST(ParallelChipsInTheSocket, Eprom27C256ReadsIdentifiesAndProgramsAtRow7) {
  SimProgrammer sim;
  sim.model = 2006;  // 40-pin socket
  auto chip = std::make_shared<Eprom27>(Eprom27C256());
  chip->memory[0x1234] = 0x5A;
  sim.InsertChip(chip, 7);
  // The standard placement: CE 26, OE 28, VCC 34, ground 20, A9 30, VPP (pin 1) 7.
  EXPECT_EQ(sim.SocketPinOf(20), 26);
  EXPECT_EQ(sim.SocketPinOf(22), 28);
  EXPECT_EQ(sim.SocketPinOf(28), 34);
  EXPECT_EQ(sim.SocketPinOf(14), 20);
  EXPECT_EQ(sim.SocketPinOf(24), 30);
  EXPECT_EQ(sim.SocketPinOf(1), 7);

  Wire w(sim);
  auto read = [&](uint32_t a) {
    w.Bus(kAddr28, 15, a).Pin(20, 0).Pin(22, 0).LatchByte(kData28).Pin(22, 1).Pin(20, 1);
  };
  read(0x1234);  // not powered yet
  EXPECT_EQ(w.Send(), std::vector<int>{0xFF});  // the pull-ups
  w.Param(0x13, 50).Param(0x15, 34).Param(0x16, 20);
  read(0x1234);
  read(0x1235);
  w.Param(0x20, 30);  // 12 V on A9
  read(0);
  read(1);
  w.Param(0x20, 0);
  EXPECT_EQ(w.Send(), (std::vector<int>{0x5A, 0xFF, 0x20, 0x8D}));

  // At the maker's programming levels: VCC raised to 6.3 V, VPP 12.8 V.
  auto program = [&](uint32_t a, uint8_t data, uint8_t vppTenths) {
    w.Param(0x13, 63);
    w.Bus(kAddr28, 15, a).Bus(kData28, 8, data).Pin(22, 1).Pin(20, 1);
    w.Param(0x12, vppTenths).Param(0x14, 7);
    w.Pin(20, 0).Cmd({0x19}).Pin(20, 1);  // one 100 µs pulse on CE
    w.Param(0x14, 0);
    w.Param(0x13, 50);
  };
  program(0x0100, 0x3C, 128);
  program(0x0101, 0x3C, 210);  // 21 V is not this part's VPP, and beyond its rating
  read(0x0100);
  read(0x0101);
  EXPECT_EQ(w.Send(), (std::vector<int>{0x3C, 0xFF}));
  EXPECT_EQ(sim.errors, (std::vector<std::string>{"27C256: 21000 mV on pin 1, above its rating",
                                                  "27C256: program pulse with VPP at 21000 mV, outside 12500..13000 mV"}));
}

TEST(ParallelChipsInTheSocket, Flash29F040ProgramsAndIdentifiesAtRow5) {
  SimProgrammer sim;
  sim.model = 2006;
  auto chip = std::make_shared<Flash29f>(Flash29F040());
  sim.InsertChip(chip, 5);
  // The standard placement: CE 26, OE 28, WE 35, VCC 36, ground 20, A18 5.
  EXPECT_EQ(sim.SocketPinOf(22), 26);
  EXPECT_EQ(sim.SocketPinOf(24), 28);
  EXPECT_EQ(sim.SocketPinOf(31), 35);
  EXPECT_EQ(sim.SocketPinOf(32), 36);
  EXPECT_EQ(sim.SocketPinOf(16), 20);
  EXPECT_EQ(sim.SocketPinOf(1), 5);

  Wire w(sim);
  auto write = [&](uint32_t a, uint8_t data) {
    w.Bus(kAddr32, 19, a).Bus(kData32, 8, data).Pin(22, 0).Pin(31, 0).Pin(31, 1).Pin(22, 1);
  };
  auto read = [&](uint32_t a) {
    w.Bus(kAddr32, 19, a).Pin(22, 0).Pin(24, 0).LatchByte(kData32).Pin(24, 1).Pin(22, 1);
  };
  w.Pin(22, 1).Pin(24, 1).Pin(31, 1);
  w.Param(0x13, 50).Param(0x15, 36).Param(0x16, 20);
  write(0x5555, 0xAA);
  write(0x2AAA, 0x55);
  write(0x5555, 0xA0);
  write(0x7FFFF, 0xA5);
  read(0x7FFFF);
  read(0x7FFFF);
  w.Cmd({0x19});
  read(0x7FFFF);
  std::vector<int> polled = w.Send();
  ASSERT_EQ(polled.size(), 3u);
  EXPECT_EQ(polled[0] & 0x80, 0x00);  // DQ7: bit 7 of 0xA5, inverted
  EXPECT_EQ((polled[0] ^ polled[1]) & 0x40, 0x40);
  EXPECT_EQ(polled[2], 0xA5);
  EXPECT_EQ(chip->memory[0x7FFFF], 0xA5);

  write(0x5555, 0xAA);
  write(0x2AAA, 0x55);
  write(0x5555, 0x90);
  read(0);
  read(1);
  write(0, 0xF0);
  read(1);
  EXPECT_EQ(w.Send(), (std::vector<int>{0x01, 0xA4, 0xFF}));
  EXPECT_TRUE(sim.errors.empty());
}

// The erase of an electrically erasable EPROM wants VPP on two pins at once: the
// VPP pin routed, then A9 added as a second VPP pin (bit 7 of the pin code).
TEST(ParallelChipsInTheSocket, W27E512ErasesOnlyWithVppOnOeAndA9AtOnce) {
  SimProgrammer sim;
  sim.model = 3000;
  auto chip = std::make_shared<EeEprom27>(*FindEeEpromPart("W27E512"));
  chip->memory.assign(chip->memory.size(), 0x00);
  sim.InsertChip(chip, 7);
  Wire w(sim);
  w.Pin(20, 1).Pin(22, 1);
  w.Param(0x13, 50).Param(0x15, 34).Param(0x16, 20).Param(0x12, 140);
  auto erase = [&](bool a9) {
    w.Param(0x14, 28);  // OE/VPP
    if (a9) w.Param(0x14, 0x80 | 30);
    w.Pin(20, 0).Cmd({0x1C}).Pin(20, 1);  // one 100 ms pulse on CE
    w.Param(0x14, 0);
    w.Send();
  };
  erase(false);
  EXPECT_EQ(chip->memory[0], 0x00);
  erase(true);
  EXPECT_EQ(chip->memory[0], 0xFF);
  EXPECT_EQ(chip->memory[0xFFFF], 0xFF);
  EXPECT_TRUE(sim.errors.empty());
}

}  // namespace
