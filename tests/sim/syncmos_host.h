// Drives the simulator's SyncMOS in-circuit configurations through the link with
// the byte engine: frames, the entry key and its sampled answers, reads with
// the host's acknowledge on control line 1. The chip tests and the
// configuration tests share it.
#pragma once

#include <cstdint>
#include <vector>

#include "ground/shell_state.h"
#include "link/commands.h"
#include "link/power_pins.h"

struct SyncmosHost {
  int vcc, gnd;  // gnd 0: the board's own ground

  void PowerUp(int vccMv = 5000) const {
    if (gnd) SetGndPin(gnd);
    SetVccLevel(vccMv);
    ClearControlLine(1);
    ClearControlLine(2);
    SetVccPin(vcc);
    FlushCommands();
  }
  static void Off() {
    SetVccPin(0);
    FlushCommands();
  }
  static void Start() { PutCmd1(0x1E); }
  static void End() {
    SetControlLine(1);
    ClearControlLine(2);
    ClearControlLine(1);
  }
  static void Send(uint8_t b) {
    PutCmd2(0x3A, b);
    PutCmd1(0x1F);
  }
  // A key byte in its frame, the data line sampled at its ninth clock.
  static void KeyFrame(uint8_t k) {
    Start();
    PutCmd2(0x3A, k);
    ClearControlLine(1);
    ClearControlLine(2);
    PutCmd1(0x03);
    SetControlLine(2);
    End();
  }
  // The four key frames; their four samples.
  static std::vector<uint8_t> Key() {
    for (uint8_t k : {0xF8, 0xFA, 0x5A, 0xFD}) KeyFrame(k);
    uint8_t reply[64];
    ReadReply64(reply);
    return {reply, reply + 4};
  }
  // The key, then time for the chip to get ready.
  static std::vector<uint8_t> Enter() {
    std::vector<uint8_t> answer = Key();
    for (int k = 0; k < 3; ++k) PutCmd1(0x1B);
    FlushCommands();
    return answer;
  }
  static void Frame(const std::vector<uint8_t>& bytes) {
    Start();
    for (uint8_t b : bytes) Send(b);
    End();
  }
  // A read frame of count bytes, each acknowledged by us but the last.
  static std::vector<uint8_t> Read(size_t count) {
    Start();
    Send(0xFF);
    std::vector<uint8_t> bytes;
    uint8_t reply[64];
    for (size_t k = 0; k < count; ++k) {
      PutCmd1(0x3B);
      k + 1 == count ? ClearControlLine(1) : SetControlLine(1);
      ClearControlLine(2);
      SetControlLine(2);
      if (k % 64 == 63 || k + 1 == count) {
        ReadReply64(reply);
        bytes.insert(bytes.end(), reply, reply + (k % 64 + 1));
      }
    }
    End();
    FlushCommands();
    return bytes;
  }
  static void Erase() {
    Frame({0xFC, 0x03});
    PutCmd1(0x1C);
    FlushCommands();
  }
  static void Program(uint32_t address, const std::vector<uint8_t>& bytes) {
    Frame({0xFC, 0x05, uint8_t(address >> 8), uint8_t(address)});
    Start();
    Send(0xFE);
    for (uint8_t b : bytes) {
      Send(b);
      PutCmd1(0x19);
    }
    End();
    FlushCommands();
  }
  static std::vector<uint8_t> ReadCode(uint32_t address, size_t count) {
    Frame({0xFC, 0x06, uint8_t(address >> 8), uint8_t(address)});
    return Read(count);
  }
  static void WriteOption(uint8_t n, uint8_t v) {
    Frame({0xFC, 0x08, n});
    Frame({0xFE, v});
    PutCmd1(0x19);
    FlushCommands();
  }
  static std::vector<uint8_t> ReadOptions() {
    Frame({0xFC, 0x09, 0x00});
    return Read(16);
  }
  // FC 0D and the time it takes.
  static void TakeOptions() {
    Frame({0xFC, 0x0D});
    PutCmd1(0x1A);
    FlushCommands();
  }
};
