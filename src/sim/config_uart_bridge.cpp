#include "sim/config_uart_bridge.h"
#include "sim/sim_text.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <utility>

#include "sim/cable_board.h"

uint64_t UartCharNs(const UartLine& line) {
  return uint64_t(line.charBits) * line.bitTime * 1'000'000'000 / kBridgeBitClockHz;
}

bool UartLinesMatch(const UartLine& sent, const UartLine& receiver) {
  if (sent.parity != receiver.parity || sent.charBits != receiver.charBits) return false;
  if (sent.bitTime == 0 || receiver.bitTime == 0) return false;
  const uint64_t a = sent.bitTime;
  const uint64_t b = receiver.bitTime;
  const uint64_t diff = a > b ? a - b : b - a;
  return diff * 100 <= b * 3;
}

void UartAnswers::Queue(const std::vector<uint8_t>& bytes, const UartLine& line, uint64_t readyAt, int lateCalls) {
  if (bytes.empty()) return;
  // Late by k calls: the first k receive calls armed from now on get none of it.
  answers_.push_back({bytes, 0, line, readyAt, lateCalls > 0 ? lateCalls + 1 : 0});
}

void UartAnswers::Armed(uint64_t now) {
  for (Answer& a : answers_) {
    if (a.heldCalls > 0 && --a.heldCalls == 0) a.readyAt = std::max(a.readyAt, now);
  }
}

std::optional<UartChar> UartAnswers::Take(uint64_t until) {
  if (answers_.empty()) return std::nullopt;
  Answer& a = answers_.front();
  if (a.heldCalls > 0) return std::nullopt;
  const uint64_t start = a.next == 0 ? std::max(a.readyAt, lineFreeAt_) : lineFreeAt_;
  const uint64_t at = start + UartCharNs(a.line);
  if (at > until) return std::nullopt;
  lineFreeAt_ = at;
  UartChar c{a.bytes[a.next++], a.line, at};
  if (a.next == a.bytes.size()) answers_.pop_front();
  return c;
}

namespace {

constexpr uint8_t kIdle = 0x65;
constexpr uint8_t kSend = 0x68;
constexpr uint8_t kCapture = 0x69;
constexpr uint8_t kCounted = 0x6B;
constexpr uint8_t kExtended = 0x4F;
constexpr uint8_t kReplyWait = 0x1C;
constexpr uint8_t kParity = 0x1D;
constexpr uint8_t kBitTime = 0x1E;
constexpr uint8_t kCharBits = 0x1F;
constexpr uint8_t kOpen = 0x21;
constexpr uint8_t kReadBack = 0x16;
constexpr size_t kBlock = 64;
constexpr uint8_t kSupplyParam = 0x15;
constexpr uint8_t kSupplyMode = 3;

bool StmWiring(const UartBridgeWiring& w) { return std::string(w.name).starts_with("stm"); }
// What the receive FIFO holds before it drops characters (the count is 16 bits).
constexpr size_t kFifoCapacity = 0xFFFF;

bool IsExtended(uint8_t sub) {
  return sub == kReplyWait || sub == kParity || sub == kBitTime || sub == kCharBits || sub == kOpen ||
         sub == kReadBack;
}

// The target on the socket and whether the bridge's two lines reach its pins.
struct Reach {
  UartTarget* target = nullptr;
  bool tx = false;
  bool rx = false;
};

bool Contact(const SimProgrammer& p, int socketPin, int wanted) {
  return socketPin != 0 && socketPin == wanted && !((p.badPins >> (socketPin - 1)) & 1);
}

Reach FindTarget(SimProgrammer& p, const UartBridgeWiring& w) {
  SimChip* chip = p.chip();
  if (!chip) return {};
  if (auto* target = dynamic_cast<UartTarget*>(chip)) {
    return {target, Contact(p, p.SocketPinOf(target->RxdPin()), w.tx),
            Contact(p, p.SocketPinOf(target->TxdPin()), w.rx)};
  }
  // A chip on a board or adapter: its pins reach the socket through the board's lines.
  if (auto* board = dynamic_cast<CableBoard*>(chip)) {
    auto* target = dynamic_cast<UartTarget*>(&board->chip());
    if (!target) return {};
    auto socketOf = [&](int chipPin) {
      for (const CableLine& line : board->wiring().lines) {
        if (line.chipPin == chipPin) return p.SocketPinOf(line.socketPin);
      }
      return 0;
    };
    return {target, Contact(p, socketOf(target->RxdPin()), w.tx), Contact(p, socketOf(target->TxdPin()), w.rx)};
  }
  return {};
}

class UartBridge : public SimConfiguration {
 public:
  explicit UartBridge(const UartBridgeWiring& wiring) : w_(wiring) {}

  std::string Name() const override { return w_.name; }

  size_t CommandLength(const uint8_t* b, size_t available) const override {
    switch (b[0]) {
      case kIdle:
      case kCapture:
        return 1;
      case kSend:
        return 2;
      case kCounted:
        return 3;
      case kExtended:
        return available >= 2 && IsExtended(b[1]) ? 4 : 0;
      default:
        return 0;
    }
  }

  void Execute(SimProgrammer& p, const uint8_t* b, size_t) override {
    Start(p);
    switch (b[0]) {
      case kIdle:
        idle_ = true;
        if (w_.tx) p.pins[w_.tx].driven = 1;
        p.Trace("uart idle");
        p.PinsChanged();
        return;
      case kSend:
        Send(p, b[1]);
        return;
      case kCapture:
        Capture(p);
        return;
      case kCounted:
        Arm(p, b[1] << 8 | b[2]);
        return;
      default:
        Extended(p, b[1], uint16_t(b[2] << 8 | b[3]));
        return;
    }
  }

  void PortWritten(SimProgrammer& p, int port, uint8_t value) override {
    Start(p);
    if (port != 0 || !w_.reset) return;
    p.pins[w_.reset].driven = int8_t(value & 1);
    p.PinsChanged();
  }

  void PinsChanged(SimProgrammer& p) override { Start(p); }

  // The STM loaders' bitstreams read supply value 3, sent right after the
  // supply pin, as a mode of that supply: it stays where it is.
  bool TakeParam(SimProgrammer& p, uint8_t param, uint8_t value) override {
    if (param != kSupplyParam || value != kSupplyMode || !StmWiring(w_)) return false;
    p.Trace("supply mode 3: supply kept");
    return true;
  }

  void TimePassed(SimProgrammer& p, uint64_t) override {
    if (!waiting_) Collect(p, p.now);
  }

 private:
  void Start(SimProgrammer& p) {
    if (started_) return;
    started_ = true;
    for (int pin : w_.heldLow) p.pins[pin].driven = 0;
  }

  void Extended(SimProgrammer& p, uint8_t sub, uint16_t value) {
    switch (sub) {
      case kReplyWait:
        replyWait_ = value;
        p.Trace("uart reply wait " + std::to_string(value));
        return;
      case kParity:
        line_.parity = value;
        p.Trace("uart parity " + std::to_string(value));
        return;
      case kBitTime:
        line_.bitTime = value;
        p.Trace("uart bit time " + std::to_string(value));
        return;
      case kCharBits:
        line_.charBits = uint8_t(value);
        p.Trace("uart char bits " + std::to_string(value & 0xFF));
        return;
      case kOpen:
        if (value != 0) p.errors.push_back("uart open receive with argument " + std::to_string(value) + ": not modelled");
        Arm(p, 0);
        return;
      default:
        ReadBack(p, value);
        return;
    }
  }

  void Send(SimProgrammer& p, uint8_t byte) {
    if (!idle_) {
      p.errors.push_back("uart byte " + Hex2(byte) + " sent before the line was set idle");
      return;
    }
    if (line_.bitTime == 0 || line_.charBits == 0) {
      p.errors.push_back("uart byte " + Hex2(byte) + " sent with no bit time or character length set");
      return;
    }
    p.Advance(UartCharNs(line_));
    p.Trace("uart send " + Hex2(byte));
    Reach reach = FindTarget(p, w_);
    if (reach.target && reach.tx) reach.target->UartReceived(byte, line_, p.now);
  }

  void Arm(SimProgrammer& p, int count) {
    armed_ = true;
    wanted_ = size_t(count);
    p.Trace(count ? "uart receive " + std::to_string(count) : std::string("uart receive open"));
    Reach reach = FindTarget(p, w_);
    if (reach.target) reach.target->ReceiveArmed(p.now);
  }

  uint64_t WaitNs() const { return uint64_t(replyWait_) * kReplyWaitUnitNs; }

  // Characters that have arrived by `until` into the FIFO.
  void Collect(SimProgrammer& p, uint64_t until) {
    Reach reach = FindTarget(p, w_);
    if (!reach.target) return;
    while (std::optional<UartChar> c = reach.target->TakeSent(until)) Deliver(p, reach, *c);
  }

  void Deliver(SimProgrammer& p, const Reach& reach, const UartChar& c) {
    if (!reach.rx || !UartLinesMatch(c.line, line_) || fifo_.size() >= kFifoCapacity) {
      p.Trace("uart lost " + Hex2(c.byte));
      return;
    }
    fifo_.push_back(c.byte);
  }

  // Waits until `enough` characters are in, or the line stays quiet for the reply wait.
  // Quiet means no character starts: one that began in time is received whole,
  // so back-to-back characters longer than the wait still make one answer.
  void Wait(SimProgrammer& p, size_t enough) {
    Collect(p, p.now);
    waiting_ = true;
    uint64_t deadline = p.now + WaitNs();
    while (fifo_.size() < enough) {
      Reach reach = FindTarget(p, w_);
      std::optional<UartChar> c =
          reach.target ? reach.target->TakeSent(deadline + UartCharNs(line_)) : std::nullopt;
      if (!c) {
        if (deadline > p.now) p.Advance(deadline - p.now);
        break;
      }
      if (c->at > p.now) p.Advance(c->at - p.now);
      Deliver(p, reach, *c);
      deadline = std::max(p.now, c->at) + WaitNs();
    }
    waiting_ = false;
  }

  void Capture(SimProgrammer& p) {
    Wait(p, 1);
    uint8_t byte = 0;
    if (!fifo_.empty()) {
      byte = fifo_.front();
      fifo_.erase(fifo_.begin());
    }
    p.Trace("uart capture " + Hex2(byte));
    p.Latch(byte);
  }

  void ReadBack(SimProgrammer& p, uint16_t blocks) {
    if (blocks == 0 || blocks > kBridgeMaxBlocks) {
      p.errors.push_back("uart read-back of " + std::to_string(blocks) + " blocks: not modelled");
      return;
    }
    if (!armed_) {
      p.errors.push_back("uart read-back with no receive armed: not modelled");
      return;
    }
    Wait(p, wanted_ ? wanted_ : kFifoCapacity + 1);
    const size_t size = kBlock * blocks;
    std::vector<uint8_t> transfer(size, 0);
    const size_t count = fifo_.size();
    transfer[0] = uint8_t(count >> 8);
    transfer[1] = uint8_t(count);
    std::copy_n(fifo_.begin(), std::min(count, size - 2), transfer.begin() + 2);
    fifo_.clear();
    armed_ = false;
    wanted_ = 0;
    p.Trace("uart read-back " + std::to_string(count));
    p.QueueIn(std::move(transfer));
  }

  const UartBridgeWiring& w_;
  bool started_ = false;
  bool idle_ = false;
  bool armed_ = false;
  bool waiting_ = false;
  size_t wanted_ = 0;
  uint16_t replyWait_ = 0;
  UartLine line_;
  std::vector<uint8_t> fifo_;
};

}  // namespace

const std::vector<UartBridgeWiring>& UartBridgeWirings() {
  // DIP40: RST 9, RXD (P3.0) 10, TXD (P3.1) 11, P1.0/P1.1 on 1 and 2, GND 20,
  // VCC 40. The 20-pin parts from row 11: RST 11, RXD 12, TXD 13, P1.0/P1.1 on
  // 22 and 23, GND 20, VCC 30. The LQFP48 adapter (ours) carries the same
  // signals to the DIP40 places. The cable: two lines, the board's own reset.
  static const std::vector<UartBridgeWiring> wirings = {
      {"stc89c52isp40", 10, 11, 9, {1, 2}, {20, 40}, 0},
      {"stc20pin", 12, 13, 11, {22, 23}, {20, 30}, 0},
      {"Stc12c5aIsp48", 10, 11, 9, {1, 2}, {20, 40}, 48},
      {"stc_isp", kUartCableTxPin, kUartCableRxPin, 0, {}, {kUartCableVccPin}, 0},
      // The STM32 and STM8 loaders: the cable's TXD and RXD lines with the supply
      // on 40; the adapters (ours) put the chip's RXD on 10, TXD on 11 and, for
      // the STM8, NRST on 13 (LQFP32) or 22 (LQFP48 and 64); ground and supply
      // 12 and 14 (LQFP32), 25 and 26 (LQFP48). The 36- and 64-pin adapters
      // take their supply from no socket pin the modules switch.
      {"stm32isp", kUartCableTxPin, kUartCableRxPin, 0, {}, {40}, 0},
      {"stm32isp36", 10, 11, 0, {}, {}, 36},
      {"stm32isp48", 10, 11, 0, {}, {26}, 48},
      {"stm32isp64", 10, 11, 0, {}, {}, 64},
      {"stm32secu", kUartCableTxPin, kUartCableRxPin, 0, {}, {40}, 0},
      {"stm32secu36", 10, 11, 0, {}, {}, 36},
      {"stm32secu48", 10, 11, 0, {}, {26}, 48},
      {"stm32secu64", 10, 11, 0, {}, {}, 64},
      {"stm8isp", kUartCableTxPin, kUartCableRxPin, 0, {}, {40}, 0},
      {"stm8isp32", 10, 11, 13, {}, {14}, 32},
      {"stm8isp48", 10, 11, 22, {}, {26}, 48},
      {"stm8isp64", 10, 11, 22, {}, {}, 64},
      // The SH88F LQFP48 adapter (ours) wires like the STC one; its map is the
      // same text, so a map names it "Stc12c5aIsp48" and decodes it the same.
      {"Sh88f48", 10, 11, 9, {1, 2}, {20, 40}, 48},
      // The 16- and 18-pin parts from row 11: RST 11, RXD 12, TXD 13, XTAL1
      // 15; ground 18 or 19, VCC 30, P1.0/P1.1 on 24 and 25 or 23 and 24. The
      // other loaders' LQFP48 adapters wire like the STC12C5A one, so their
      // maps are its text and decode the same.
      {"stc16pin", 12, 13, 11, {24, 25}, {18, 30}, 0},
      {"stc18pin", 12, 13, 11, {23, 24}, {19, 30}, 0},
      {"Stc12c56xxisp48", 10, 11, 9, {1, 2}, {20, 40}, 48},
      {"Stc10isp48", 10, 11, 9, {1, 2}, {20, 40}, 48},
      {"Stc11isp48", 10, 11, 9, {1, 2}, {20, 40}, 48},
      {"Stc12c2051isp48", 10, 11, 9, {1, 2}, {20, 40}, 48},
      // The STC15F100's DIP8 from row 17: VCC 18, ground 20, P3.2 21, TXD 22,
      // RXD 23, P3.5 24; the STC89's LQFP48 adapter as the STC12C5A one.
      {"stc8pin3100", 23, 22, 0, {21, 24}, {20, 18}, 0},
      {"stc89c52isp48", 10, 11, 9, {1, 2}, {20, 40}, 48},
  };
  return wirings;
}

const UartBridgeWiring* FindUartBridgeWiring(const std::string& name) {
  for (const UartBridgeWiring& w : UartBridgeWirings()) {
    if (name == w.name) return &w;
  }
  return nullptr;
}

std::unique_ptr<SimConfiguration> MakeUartBridgeConfiguration(const UartBridgeWiring& wiring) {
  return std::make_unique<UartBridge>(wiring);
}

SimPinMap UartBridgePinMap(const UartBridgeWiring& w) {
  SimPinMap map = EmptySimPinMap(kUartBridgeFunction);
  if (w.reset) map.out[0][0] = map.in[0][0] = uint8_t(w.reset);
  map.sdi = uint8_t(w.tx);
  map.sdo = uint8_t(w.rx);
  size_t i = 0;
  for (int pin : w.heldLow.empty() ? w.supply : w.heldLow) {
    if (i < map.low.size()) map.low[i++] = uint8_t(pin);
  }
  map.pkg = uint8_t(w.package);
  return map;
}
