// A small host for the STM boot loaders over the simulated bridge: line
// settings, bytes out, counted receives.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

#include "link/commands.h"
#include "link/power_pins.h"
#include "sim/chips/stm32_loader.h"
#include "sim/sim_configurations.h"
#include "support/sim_link.h"

// Requests are queued by Send and go out when Receive flushes them, so a test reads as exchanges
// of bytes. A loader that stays silent gives a short or empty result, which the comparisons then
// catch.
class StmLoaderHost : public testing::Test {
 protected:
  using Bytes = std::vector<uint8_t>;

  StmLoaderHost() : scope(3000, "6.00"), sim(scope.sim) {
    scope.Assume(3000, "6.00");
    sim.recording = false;
  }

  void Load(const char* configuration) { sim.SetConfiguration(MakeSimConfiguration(configuration)); }
  // One unit is 0.1 ms, so the 1000 set by PowerUp waits 100 ms. A slow erase needs a longer wait
  // before its ACK is asked for.
  void ReplyWait(uint16_t units) { PutCmd4(0x4F, 0x1C, uint8_t(units >> 8), uint8_t(units)); }
  void LineFormat(uint16_t bitTime, uint8_t bits = 11, uint16_t parity = 1) {
    PutCmd4(0x4F, 0x1D, uint8_t(parity >> 8), uint8_t(parity));
    PutCmd4(0x4F, 0x1E, uint8_t(bitTime >> 8), uint8_t(bitTime));
    PutCmd4(0x4F, 0x1F, 0, bits);
  }
  // Voltage, line format and reply wait are set before the supply pin is connected, so the chip
  // starts with all of them in place.
  void PowerUp(int supplyPin, int mv, uint8_t bits = 11, uint16_t parity = 1, uint16_t bitTime = 100) {
    SetVccLevel(mv);
    PutCmd1(0x65);
    LineFormat(bitTime, bits, parity);
    ReplyWait(1000);
    SetVccPin(supplyPin);
    PutCmd1(0x1B);
    FlushCommands();
  }
  void PowerOff() {
    SetVccPin(0);
    FlushCommands();
  }
  void Send(const Bytes& bytes) {
    for (uint8_t b : bytes) PutCmd2(0x68, b);
  }
  // Arms a receive of n bytes and reads back what came.
  Bytes Receive(size_t n) {
    PutCmd3(0x6B, uint8_t(n >> 8), uint8_t(n));
    // The reply carries a two-byte count, high byte first, ahead of the data, and comes in whole
    // 64-byte blocks: n = 1 needs one block, n = 259 needs 261 bytes and so five.
    const uint16_t blocks = uint16_t((n + 2 + 63) / 64);
    PutCmd4(0x4F, 0x16, uint8_t(blocks >> 8), uint8_t(blocks));
    FlushCommands();
    Bytes transfer(64 * blocks);
    transfer.resize(ReceiveBulk(transfer.data(), uint32_t(transfer.size())));
    const size_t count = transfer.size() < 2 ? 0 : size_t(transfer[0] << 8 | transfer[1]);
    return Bytes(transfer.begin() + 2, transfer.begin() + 2 + long(std::min(count, transfer.size() - 2)));
  }
  Bytes Exchange(const Bytes& out, size_t n) {
    Send(out);
    return Receive(n);
  }
  // High byte first, then the XOR of the four: 0x00008300 becomes 00 00 83 00 83.
  static Bytes Address(uint32_t a) {
    Bytes b = {uint8_t(a >> 24), uint8_t(a >> 16), uint8_t(a >> 8), uint8_t(a)};
    b.push_back(b[0] ^ b[1] ^ b[2] ^ b[3]);
    return b;
  }
  bool Sync() { return Exchange({0x7F}, 1) == Bytes{kStmAck}; }
  // Read Memory: the three ACKs and the data.
  Bytes ReadMemory(uint32_t address, size_t n) {
    Send({0x11, 0xEE});
    Send(Address(address));
    // The length goes as n - 1 with its complement, so n runs from 1 to 256: 256 is sent as FF 00.
    Send({uint8_t(n - 1), uint8_t(~(n - 1))});
    return Receive(n + 3);
  }
  // Write Memory: the three ACKs (or fewer, with a NACK).
  Bytes WriteMemory(uint32_t address, const Bytes& data, bool goodSum = true) {
    // The checksum covers the length byte too: data 01 02 gives 01 ^ 01 ^ 02 = 02, and a bad sum
    // sends its complement, FD.
    Bytes frame = {uint8_t(data.size() - 1)};
    frame.insert(frame.end(), data.begin(), data.end());
    uint8_t x = 0;
    for (uint8_t b : frame) x ^= b;
    frame.push_back(goodSum ? x : uint8_t(~x));
    Send({0x31, 0xCE});
    Bytes acks = Receive(1);
    // Stops at the first answer other than ACK, because a loader that refused would take the
    // remaining bytes for new commands.
    if (acks != Bytes{kStmAck}) return acks;
    Send(Address(address));
    Bytes more = Receive(1);
    acks.insert(acks.end(), more.begin(), more.end());
    if (more != Bytes{kStmAck}) return acks;
    Send(frame);
    more = Receive(1);
    acks.insert(acks.end(), more.begin(), more.end());
    return acks;
  }
  // The first ACK accepts the command, the second comes when the erase is over.
  Bytes EraseAll() { return Exchange({0x43, 0xBC, 0xFF, 0x00}, 2); }
  static Bytes Acks(size_t n) { return Bytes(n, kStmAck); }
  static Bytes WithData(size_t acks, const Bytes& data) {
    Bytes b = Acks(acks);
    b.insert(b.end(), data.begin(), data.end());
    return b;
  }

  // Must stay declared before sim, which is bound to a member of it.
  SimLinkScope scope;
  SimProgrammer& sim;
};
