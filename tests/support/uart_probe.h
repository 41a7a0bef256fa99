// A probe on the UART bridge's lines for bridge tests: a 40-pin part with its
// receive pin on 10 and its transmit pin on 11 (an 8051's P3.0 and P3.1). It
// notes every character that reaches it with the line settings it came at, and
// sends what a test queues on its answer queue; `onByte` may answer as bytes come.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "sim/config_uart_bridge.h"
#include "sim/sim_chip.h"

class UartProbe : public SimChip, public UartTarget {
 public:
  struct Heard {
    uint8_t byte;
    UartLine line;
    uint64_t at;
  };

  std::string Name() const override { return "uart probe"; }
  int PinCount() const override { return 40; }
  void Inputs(const SimChipPins&) override {}

  int RxdPin() const override { return 10; }
  int TxdPin() const override { return 11; }
  void UartReceived(uint8_t byte, const UartLine& line, uint64_t now) override {
    heard.push_back({byte, line, now});
    if (onByte) onByte(byte, line, now);
  }
  void ReceiveArmed(uint64_t now) override {
    ++armed;
    answers.Armed(now);
  }
  std::optional<UartChar> TakeSent(uint64_t until) override { return answers.Take(until); }

  std::vector<Heard> heard;
  int armed = 0;
  UartAnswers answers;
  std::function<void(uint8_t, const UartLine&, uint64_t)> onByte;
};
