// STM32F10x parts as their factory USART boot loader shows them on the serial
// line, from the maker's published boot-loader protocol and the data sheets.
//
// Framing: 8 data bits with even parity (11 character bits). After a start
// the loader waits for 0x7F, takes its bit time from it and answers ACK
// (0x79); from then on it understands only that bit time. Every command is
// the command byte and its complement; each accepted phase is answered ACK,
// a refused one NACK (0x1F), after which the loader waits for a new command.
//   Get ID      0x02: ACK, 0x01, PID high, PID low, ACK
//   Read        0x11: ACK; address (4 bytes, MSB first) and their XOR: ACK;
//               N-1 and its complement: ACK, N bytes. Refused while read
//               protected.
//   Write       0x31: ACK; address: ACK; N-1, N bytes, XOR of all: ACK when
//               programmed. Flash: a half-word programs only when erased
//               (or to 0x0000), else NACK. The option block at 0x1FFFF800:
//               erased and rewritten, then the chip resets.
//   Erase       0x43: ACK; 0xFF 0x00 erases all flash, or N, N+1 page numbers
//               and their XOR with N: ACK when erased.
//   Readout protect   0x82: ACK, RDP set, ACK, reset (NACK when already set).
//   Readout unprotect 0x92: ACK, whole flash and option block erased, RDP
//               back to 0xA5, ACK, reset.
// While read protected, Read, Write and Erase are refused at the command.
// Option block: 16 bytes, each odd byte the complement of the one before;
// a pair whose complement does not match loads as 0xFF. RDP 0xA5: read
// allowed. WRP0..WRP3: each bit protects 4 KiB of flash (the last bit the
// rest); a protected page is neither erased nor written.
// The board or adapter holds BOOT0 high, so the loader runs whenever the chip
// is powered; after a reset it needs a new 0x7F. Get, Get Version, Go, the
// write-protect commands and the extended erase are not modelled (violation).
// PID per density: 0x412 low, 0x410 medium, 0x414 high, 0x430 XL.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "sim/chips/chip_common.h"
#include "sim/config_uart_bridge.h"
#include "sim/sim_chip.h"

// The package pins a loader chip uses (numbered as in its data sheet).
struct StmLoaderPins {
  int count = 48;
  int vdd = 0;
  int vss = 0;
  int rxd = 0;  // the loader's receive pin
  int txd = 0;
  int nrst = 0;
};

// The serial framing of a loader: parity code and character length as the
// bridge counts them. In reply mode the loader sends one character at a time
// and goes on only once the host has sent that character back.
struct StmLoaderFraming {
  uint16_t parity = 1;
  uint8_t charBits = 11;
  bool replyMode = false;
};

struct StmLoaderPart {
  std::string name;
  uint32_t flashBytes = 0;
  uint32_t flashBase = 0;
  uint16_t pid = 0;  // STM32 only
  int package = 48;
  int minMv = 0;
  int maxMv = 0;
  StmLoaderPins pins;
  StmLoaderFraming framing;
};

constexpr uint8_t kStmAck = 0x79;
constexpr uint8_t kStmNack = 0x1F;
constexpr uint32_t kStm32FlashBase = 0x08000000;
constexpr uint32_t kStm32OptionBase = 0x1FFFF800;
constexpr uint32_t kStm32OptionBytes = 16;

// The byte-level engine both loaders share: start, sync, command phases.
class StmLoaderCore : public SimChip, public UartTarget {
 public:
  explicit StmLoaderCore(const StmLoaderPart& part, uint8_t erased);

  std::string Name() const override { return part_.name; }
  int PinCount() const override { return part_.pins.count; }
  void Inputs(const SimChipPins& pins) override;
  void Advance(uint64_t ns) override { clock_.Advance(ns); }
  SimSupplyWindow SupplyWindow() const override { return {part_.pins.vdd, minMv_, maxMv_}; }

  int RxdPin() const override { return part_.pins.rxd; }
  int TxdPin() const override { return part_.pins.txd; }
  void UartReceived(uint8_t byte, const UartLine& line, uint64_t now) override;
  std::optional<UartChar> TakeSent(uint64_t until) override { return answers_.Take(until); }

  const StmLoaderPart& part() const { return part_; }
  std::vector<uint8_t>& Flash() { return flash_; }
  const std::vector<uint8_t>& Flash() const { return flash_; }
  // The chip sits behind a board's regulator: the supply window is its input's.
  void BehindRegulator(int minMv, int maxMv) {
    minMv_ = minMv;
    maxMv_ = maxMv;
  }
  // The loader is synchronised and takes commands.
  bool Synced() const { return state_ != State::kOff && state_ != State::kWaitSync && state_ != State::kSilent; }
  // Starts of the loader (power-ups, resets).
  int starts = 0;
  // NRST reaches a programmer line (set by the board that carries the chip);
  // unwired, the pin's own pull-up keeps it high.
  bool nrstWired = false;

  // What a test sets.
  ChipFaults faults;
  BusyTime busy = BusyTime::Typical;
  // The loader never answers (a chip without its loader, or none at all).
  bool silentLoader = false;
  // Erase commands are refused (NACK after the erase arguments).
  bool refuseErase = false;

 protected:
  enum class State { kOff, kSilent, kWaitSync, kCommand, kComplement, kAddress, kCount, kData, kErase, kErasePages };

  // What each loader does with a command byte that came with its complement;
  // false: refused (NACK).
  virtual bool Command(uint8_t command, uint64_t now) = 0;
  virtual bool AddressOk(uint8_t command, uint32_t address) = 0;
  virtual bool LoaderStarts() const { return true; }
  // Time after a start during which the loader waits for 0x7F (0: forever).
  virtual uint64_t SyncWindowNs() const { return 0; }
  virtual size_t LargestWrite() const { return 256; }
  virtual void Read(uint32_t address, size_t n, uint64_t now) = 0;
  // Programs n bytes; false: refused. `doneAt` gets the time the ACK is ready.
  virtual bool Write(uint32_t address, const std::vector<uint8_t>& data, uint64_t now, uint64_t& doneAt) = 0;
  virtual bool EraseAll(uint64_t now, uint64_t& doneAt) = 0;
  virtual bool ErasePages(const std::vector<uint8_t>& pages, uint64_t now, uint64_t& doneAt) = 0;

  void Answer(const std::vector<uint8_t>& bytes, uint64_t readyAt);
  void Ack(uint64_t readyAt) { Answer({kStmAck}, readyAt); }
  // Command accepted: ACK, then the address (Read, Write) or the erase arguments.
  bool BeginTransfer(uint64_t at);
  bool BeginErase(uint64_t at);
  void Nack(uint64_t readyAt) { Answer({kStmNack}, readyAt); }
  // The chip resets once `at` has passed: the loader needs a new 0x7F.
  void ResetAt(uint64_t at) { resetAt_ = at; }
  void Expect(State next, size_t bytes) {
    state_ = next;
    expected_ = bytes;
    collected_.clear();
  }

  StmLoaderPart part_;
  uint8_t erased_;
  std::vector<uint8_t> flash_;
  ChipClock clock_;

 private:
  void Start(uint64_t now);
  void Phase(uint8_t byte, uint64_t now);
  void SendNext(uint64_t earliest);
  void TakeReply(uint8_t byte, uint64_t now);
  void Collected(uint64_t now);
  UartLine Line() const { return {part_.framing.parity, line_.bitTime, part_.framing.charBits}; }

  int minMv_;
  int maxMv_;
  State state_ = State::kOff;
  uint64_t startedAt_ = 0;
  std::optional<uint64_t> resetAt_;
  uint64_t busyUntil_ = 0;
  UartLine line_;
  uint8_t command_ = 0;
  uint32_t address_ = 0;
  size_t expected_ = 0;
  std::vector<uint8_t> collected_;
  UartAnswers answers_;
  // Reply mode: characters not yet sent, and the one the host owes back.
  std::deque<std::pair<uint8_t, uint64_t>> unsent_;
  std::optional<std::pair<uint8_t, uint64_t>> owed_;
};

// The STM32F10x loader.
class Stm32Loader : public StmLoaderCore {
 public:
  explicit Stm32Loader(const StmLoaderPart& part);

  // The option block as stored (16 bytes; factory: RDP 0xA5, the rest 0xFF
  // with their complements).
  std::array<uint8_t, kStm32OptionBytes> options{};
  bool ReadProtected() const { return Effective(0) != 0xA5; }
  // The byte of pair `index` (0..7) the chip runs with.
  uint8_t Effective(int index) const;
  // The resets that the readout commands and option writes caused.
  int resets = 0;

 protected:
  bool Command(uint8_t command, uint64_t now) override;
  bool AddressOk(uint8_t command, uint32_t address) override;
  void Read(uint32_t address, size_t n, uint64_t now) override;
  bool Write(uint32_t address, const std::vector<uint8_t>& data, uint64_t now, uint64_t& doneAt) override;
  bool EraseAll(uint64_t now, uint64_t& doneAt) override;
  bool ErasePages(const std::vector<uint8_t>& pages, uint64_t now, uint64_t& doneAt) override;

 private:
  bool WriteProtected(uint32_t offset) const;
  uint32_t PageBytes() const { return part_.flashBytes > 128 * 1024 ? 2048 : 1024; }
  void EraseFlash();
};

// STM32F101/102/103 parts of the lists: LQFP48 pins of the data sheet.
const std::vector<StmLoaderPart>& Stm32LoaderParts();
const StmLoaderPart* FindStm32LoaderPart(const std::string& name);
std::vector<uint8_t> Stm32FactoryOptions();

// A loader chip on a board or adapter: its RXD, TXD and NRST on socket pins
// `tx`, `rx` and `reset` (0: not wired), VDD from socket pin `vcc`, the
// board's ground. A board with a regulator feeds the chip from `regulatorIn`.
struct StmLoaderPlace {
  int tx;
  int rx;
  int reset;
  int vcc;
  bool regulator;
};
std::shared_ptr<SimChip> StmLoaderOn(std::shared_ptr<StmLoaderCore> chip, const StmLoaderPlace& place);
// The places the CHIP names use: the in-circuit cable and the adapters.
extern const StmLoaderPlace kStmCablePlace;
extern const StmLoaderPlace kStmLqfp48Place;
extern const StmLoaderPlace kStmLqfp32Place;
