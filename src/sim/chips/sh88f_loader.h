// SH88F flash 8051s as their boot loader shows them on the serial line. The
// maker does not publish the loader's protocol: the records, checksums,
// answers and times below are our reading of the writer's own command stream;
// the pins, flash sizes, supply range and configuration bits follow the data
// sheets. The loader's version text is a stand-in of ours.
//
// Start: the chip runs with VCC inside its range, ground, and RST low where
// RST is the reset pin (on parts with the RST/P4.0 option, configuration bit 5
// set makes it a port pin). From each start the loader listens for
// kSh88fListenWindowNs for a burst of 0x55 at bit time 2480, no parity, 10-bit
// characters; without one it runs the user program and stays silent. It
// listens at all only with configuration bit 31 clear (ISP enabled) and, with
// bit 30 clear, only while P1.0 and P1.1 are low at the start.
//
// Records are Intel HEX text: ':', count, 16-bit address, type, data, and the
// checksum that makes the bytes sum to zero. Characters between records ('.',
// 0x55, line ends) are ignored; a record with a bad checksum or a character
// that is not a hex digit is dropped without an answer.
//   type 15 04 08 00 00  connect: answered at 2480 with 11 bytes, 0x0D first;
//                        then the loader takes the bit time of the next 0x55
//                        if it is one of kSh88fFastBitTimes, and from then on
//                        understands only that one
//   type 14 0A 80 0A 84 00  second connect: 21 bytes, 0x0D first, the device
//                        name text from byte 8, padded with '0' characters
//   type 00              programs the data at the address (bits 1 to 0 only),
//                        checks it, answers ".\r\n" (a cell that did not take
//                        its value: "E\r\n")
//   type 10 at 0806      the 4-byte configuration value, low byte first
//   type 10 at 080A      the 17 protection bytes: the chip is protected
//   type 03 07 at 0000   erases the flash and the protection
// Each good record is answered ".\r\n" once done; a protected chip answers no
// data or configuration record until it is erased. A record that arrives while
// the loader is busy is lost; a type or address it does not know is a
// violation.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "sim/chips/chip_common.h"
#include "sim/chips/mcs51_pins.h"
#include "sim/config_uart_bridge.h"
#include "sim/sim_chip.h"

struct Sh88fPart {
  std::string name;
  uint32_t flashBytes = 0;
  const Mcs51Package* package = nullptr;
  bool resetOption = false;  // RST can be made P4.0 (configuration bit 5)
  int minMv = 2700;
  int maxMv = 5500;
};

const std::vector<Sh88fPart>& Sh88fParts();
const Sh88fPart* FindSh88fPart(const std::string& name);

constexpr uint64_t kSh88fListenWindowNs = 100'000'000;
// The connect line: bit time (bridge ticks), no parity, 10-bit characters.
constexpr UartLine kSh88fSyncLine{0, 2480, 10};
constexpr uint16_t kSh88fFastBitTimes[] = {250, 154};
// The configuration value a new chip holds: the defaults of every option (IO
// input at reset, ISP enabled, ISPIN "don't care").
constexpr uint32_t kSh88fFactoryConfiguration = 0x40000100;
constexpr uint32_t kSh88fIspDisabled = 0x80000000;   // bit 31
constexpr uint32_t kSh88fIspAnyPins = 0x40000000;    // bit 30: 0 = P1.0/P1.1 low
constexpr uint32_t kSh88fResetIsPort = 0x00000020;   // bit 5, parts with the option
constexpr size_t kSh88fProtectionBytes = 17;

class Sh88fLoader : public SimChip, public UartTarget {
 public:
  explicit Sh88fLoader(const Sh88fPart& part);

  std::string Name() const override { return part_.name; }
  int PinCount() const override { return part_.package->pinCount; }
  void Inputs(const SimChipPins& pins) override;
  void Advance(uint64_t ns) override { clock_.Advance(ns); }
  SimSupplyWindow SupplyWindow() const override;

  int RxdPin() const override { return Pin(Mcs51Port(3, 0)); }
  int TxdPin() const override { return Pin(Mcs51Port(3, 1)); }
  void UartReceived(uint8_t byte, const UartLine& line, uint64_t now) override;
  void ReceiveArmed(uint64_t now) override { answers_.Armed(now); }
  std::optional<UartChar> TakeSent(uint64_t until) override { return answers_.Take(until); }

  const Sh88fPart& part() const { return part_; }
  int Pin(Mcs51Signal signal) const { return part_.package->pin[signal]; }
  std::vector<uint8_t>& Flash() { return flash_; }
  const std::vector<uint8_t>& Flash() const { return flash_; }
  bool Protected() const { return protected_; }
  const std::vector<uint8_t>& ProtectionBytes() const { return protection_; }
  // The bit time the loader took after the first connect (0: none yet).
  uint16_t FastBitTime() const { return fastBitTime_; }

  uint32_t configuration = kSh88fFactoryConfiguration;
  // The name text of the second connect answer (the part's name by default).
  std::string nameText;

  // What a test sets.
  // Never takes a new bit time after the first connect.
  bool neverSwitchSpeed = false;
  // The loader never answers.
  bool silentLoader = false;
  // Stuck cells (a record over one is answered "E"); neverReady: busy for good.
  ChipFaults faults;
  BusyTime busy = BusyTime::Typical;

 private:
  enum class State { kOff, kListen, kSpeed, kConnect2, kReady, kUserProgram };

  bool Running(const SimChipPins& pins) const;
  void Char(uint8_t byte, uint64_t now);
  void Record(uint64_t now);
  void Ready(uint8_t type, uint16_t address, const std::vector<uint8_t>& data, uint64_t now);
  void Program(uint16_t address, const std::vector<uint8_t>& data, uint64_t now);
  void Info(uint16_t address, const std::vector<uint8_t>& data, uint64_t now);
  void Erase(uint64_t now);
  void Answer(const std::vector<uint8_t>& bytes, uint64_t readyAt);
  UartLine Line() const;

  Sh88fPart part_;
  std::vector<uint8_t> flash_;
  std::vector<uint8_t> protection_;
  bool protected_ = false;
  ChipClock clock_;
  State state_ = State::kOff;
  uint64_t startedAt_ = 0;
  int syncRun_ = 0;
  uint16_t fastBitTime_ = 0;
  uint64_t busyUntil_ = 0;
  int suppliedPin_ = 0;
  std::string text_;  // the record being received
  UartAnswers answers_;
};

// The chip on a target board at the end of the cable of "stc_isp": RXD and TXD
// on the cable's lines, VCC from the cable, the board's ground; the board holds
// RST low and leaves P1.0 and P1.1 low.
std::shared_ptr<SimChip> Sh88fLoaderOnIspCable(std::shared_ptr<Sh88fLoader> chip);
