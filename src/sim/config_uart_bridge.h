// The programmer as a serial-port bridge to a chip's own boot loader: the host
// queues the bytes to send and the line settings as programmer commands, and
// reads back what the chip answered in 64-byte blocks. The bridge's firmware is
// not published; what follows is our reading of the wire, in the simulator's
// own time units.
//
//   0x65              the transmit line to the chip goes to its idle (high)
//                     level; a byte sent before it is a fault
//   0x4F 0x1C hi lo   reply wait, in kReplyWaitUnitNs: how long the receiver
//                     waits for the first byte to start, and again after each
//                     byte for the next one to start
//   0x4F 0x1D hi lo   parity code: 0 none, 1 even
//   0x4F 0x1E hi lo   bit time, in ticks of kBridgeBitClockHz
//   0x4F 0x1F 0 n     character length n, start and stop bit included
//   0x68 b            sends b; it reaches the chip when its last bit has left
//   0x69              the oldest received byte (waiting up to the reply wait
//                     for one; 0x00 when none comes) goes to the pending reply
//                     that 0x07 delivers; a read-back does not take it
//   0x4F 0x21 0 0     arms the receiver for an answer of open length
//   0x6B hi lo        arms it for an answer of exactly n bytes
//   0x4F 0x16 hi lo   waits for the answer, then queues m = hi lo blocks of 64
//                     bytes for the next bulk read: the count N received
//                     (high byte first), the first min(N, 64 m - 2) of them,
//                     zero filler; the receive FIFO is emptied
// Whatever the chip sends lands in the receive FIFO, armed or not, so an answer
// that comes while no read-back is pending is delivered by the next one. A
// character sent or received at other line settings than the far end's is lost
// (a framing or parity error). Port 0 bit 0 drives the chip's reset pin where
// the wiring has one; the wiring holds some pins low from the load on (the
// loaders' "download only with P1.0/P1.1 low" option); supplies, ground and
// the programmer's clock are the core's parameters.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <vector>

#include "sim/sim_pin_map.h"
#include "sim/sim_programmer.h"

// One bit-time tick: 1230 ticks make a bit of 102.5 us (about 9600 baud).
constexpr uint64_t kBridgeBitClockHz = 12'000'000;
// One reply-wait unit (the modules send ten units per step of their own).
constexpr uint64_t kReplyWaitUnitNs = 100'000;
// The largest read-back: 16 blocks of 64 bytes.
constexpr size_t kBridgeMaxBlocks = 16;

// The settings a character leaves (or arrives) at.
struct UartLine {
  uint16_t parity = 0;
  uint16_t bitTime = 0;
  uint8_t charBits = 0;
  bool operator==(const UartLine&) const = default;
};

// Nanoseconds one character takes on the line.
uint64_t UartCharNs(const UartLine& line);

// The two ends understand each other: same parity and character length, bit
// times within 3 % (what a UART's mid-bit sampling survives over 11 bits).
bool UartLinesMatch(const UartLine& sent, const UartLine& receiver);

// A character on its way from a target: the time its last bit arrives.
struct UartChar {
  uint8_t byte;
  UartLine line;
  uint64_t at;
};

// What a chip on the bridge's lines does: takes each byte with the settings
// it was sent at, and hands over what it sends when the bridge asks.
class UartTarget {
 public:
  virtual ~UartTarget() = default;
  // The chip pins the bridge's transmit line must reach (the chip's RXD) and
  // its receive line listens on (the chip's TXD).
  virtual int RxdPin() const = 0;
  virtual int TxdPin() const = 0;
  // A character has arrived whole at `now`.
  virtual void UartReceived(uint8_t byte, const UartLine& line, uint64_t now) = 0;
  // A receive call was armed (0x4F 0x21, 0x6B): targets that answer a number
  // of calls late count these.
  virtual void ReceiveArmed(uint64_t now) {}
  // The next character the target has sent that arrives by `until`, taken.
  virtual std::optional<UartChar> TakeSent(uint64_t until) = 0;
};

// A target's outgoing answers: each leaves as one burst, back to back, from
// the moment it is ready and no earlier than the one before ends; an answer
// held for k receive calls leaves only after the k-th arming.
class UartAnswers {
 public:
  void Queue(const std::vector<uint8_t>& bytes, const UartLine& line, uint64_t readyAt, int lateCalls = 0);
  void Armed(uint64_t now);
  std::optional<UartChar> Take(uint64_t until);
  bool Empty() const { return answers_.empty(); }
  void Clear() { answers_.clear(); }

 private:
  struct Answer {
    std::vector<uint8_t> bytes;
    size_t next = 0;
    UartLine line;
    uint64_t readyAt = 0;
    int heldCalls = 0;
  };
  std::deque<Answer> answers_;
  uint64_t lineFreeAt_ = 0;
};

// Where a configuration puts the bridge's lines on the socket.
struct UartBridgeWiring {
  const char* name;
  int tx;     // to the chip's RXD
  int rx;     // from the chip's TXD
  int reset;  // the chip's reset, driven by port 0 bit 0 (0: none)
  std::vector<int> heldLow;
  // For the pin map only: the supply pins the module switches, and the
  // package number that tells an adapter's map from the socket's (0: none).
  std::vector<int> supply;
  int package;
};

// The bridge's wirings; later boot-loader modules add their names here.
const std::vector<UartBridgeWiring>& UartBridgeWirings();
const UartBridgeWiring* FindUartBridgeWiring(const std::string& name);
std::unique_ptr<SimConfiguration> MakeUartBridgeConfiguration(const UartBridgeWiring& wiring);
// Its built-in pin map: function kUartBridgeFunction, y0 the reset pin, sdi
// the transmit line, sdo the receive line, the low list the pins held low (or,
// where none are, the supply pins), pkg the adapter's package.
constexpr int kUartBridgeFunction = 11;
SimPinMap UartBridgePinMap(const UartBridgeWiring& wiring);

// The in-circuit cable's lines under "stc_isp".
constexpr int kUartCableTxPin = 23;
constexpr int kUartCableRxPin = 18;
constexpr int kUartCableVccPin = 21;
constexpr int kUartCableClockPin = 19;
