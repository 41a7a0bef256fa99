// What the adapter-bus families share: configurations that run a parallel
// flash's bus cycles themselves on an adapter (or in the 32-pin socket
// position). The module sets a 24-bit address in three registers (a word
// address on 16-bit chips), drives the adapter's control signals through port
// 2, and streams program commands (the configuration advancing the address)
// or block reads. Here: the row core with its size and contact-mask tables by
// mem=, the signals, the command cycle, the identification read and its check,
// and the block loops of read, verify and blank check under one range rule:
// chip address a is buffer byte [66] + (a - [64]) in every operation.
#pragma once

#include <array>
#include <cstdint>

#include "modules/memory/memory_frame.h"

// Adapter commands beside the link's own.
constexpr uint8_t kAdapterRead = 0x41;         // n: n x 64 bytes from the address on
constexpr uint8_t kAdapterProgramWord = 0x42;  // lo hi, then the next word
constexpr uint8_t kAdapterProgramByte = 0x43;  // b, then the next byte
constexpr uint8_t kAdapterDriveWord = 0x45;    // lo hi on the data lines
constexpr uint8_t kAdapterSampleData = 0x01;   // the data lines into the next reply
constexpr uint8_t kAdapterSampleStatus = 0x03;

// Adapter signals (port 2: n low, n | 0x80 high).
constexpr int kSignalDirection = 1;  // low: the module drives the data lines
constexpr int kSignalChipEnable = 2;
constexpr int kSignalOutputEnable = 3;
constexpr int kSignalWrite = 4;
constexpr int kSignalPower = 5;
constexpr int kSignalMode = 6;

constexpr uint32_t kAdapterBlock = 8192;   // 0x41 0x80
constexpr uint32_t kAdapterIdBlock = 512;  // 0x41 8
constexpr int kAdapterMemSizes = 8;        // mem= 0..7

// The row core of the adapter-bus families. Socket pins signed, 0 = none; a
// ground pin of 100 stands for pins 11 and 30.
struct AdapterBusRow {
  const char* bitstream;
  uint8_t commandMode;  // 3: command cycles at 0x555 / 0x2AA, else 0x5555 / 0x2AAA
  uint8_t width;        // 8 or 16
  int8_t vccPin, vcc2Pin, gndPin, vppPin, protectPin1, protectPin2;
  uint8_t memOffered;                     // bit m: mem= m is offered
  std::array<uint64_t, kAdapterMemSizes> contactMask;  // by mem=; 0 skips the contact check
};

// Socket pins first..last of one contact mask, for the tables.
constexpr uint64_t Pins(int first, int last) { return SocketPins(first, last); }
constexpr uint64_t Pin(int p) { return SocketPins(p, p); }

// The last address mem= gives on a row: 2^(16 + mem) - 1 where the row offers
// it, else 0 (no chip).
uint32_t AdapterLastAddress(const AdapterBusRow& row, int32_t mem);

// What every adapter-bus module keeps beside the memory state.
struct AdapterBusState : MemoryState {
  const AdapterBusRow* bus = nullptr;
  int32_t mem = 0;
  // The family's power-up at the start of every operation; false: the supply
  // is weak and everything is off again.
  bool (*powerUp)(AdapterBusState&) = nullptr;
  bool Wide() const { return bus != nullptr && bus->width == 16; }
  // The address register's value of a chip byte address.
  uint32_t BusAddress(uint32_t byteAddress) const { return Wide() ? byteAddress / 2 : byteAddress; }
};

void SignalLow(int n);
void SignalHigh(int n);
// The module drives the data lines (outputs off, chip enabled): commands and
// program cycles.
void DriveBus();
// The three address registers (word address on 16-bit chips).
void AdapterSetAddress(uint32_t busAddress);
// One command cycle: the word on the data lines and a write strobe.
void AdapterCommandCycle(uint16_t word);
// The unlocked command (address, data) with the row's command addresses.
void AdapterCommandWrite(const AdapterBusRow& row, uint32_t address, uint16_t data);

// Reads n x 64 bytes from the address set into dest. A short read is a link
// that no longer answers: the process ends as on every lost link.
bool AdapterFetch(uint8_t* dest, uint32_t bytes, uint32_t at);

// The identification read (autoselect by bus modes 1, 2, 7, then 512 bytes
// from address 0) into LastReadId, logged; power off at its end. False when
// the supply is weak.
bool AdapterReadId(AdapterBusState& s);
// AdapterReadId without the log.
bool AdapterFetchId(AdapterBusState& s);
// Whether the chip is the one the device line names: ExpectedId [0] = 0 reads
// nothing; a 16-bit row compares four bytes, an 8-bit row two. A mismatch logs
// "Ошибка типа" and fails. Where the line's device word names a family of
// several densities, the chip's CFI size must be the line's as well.
bool AdapterCheckId(AdapterBusState& s);

// The chip, whole, into the code buffer from offset 0; progress by block.
bool AdapterReadChip(AdapterBusState& s);
// Compares the range's chip bytes with their buffer bytes; the first
// difference fails at its chip address with the chip's byte.
bool AdapterCompareRange(AdapterBusState& s, const AddressRange& range);
// Every byte of the chip must read 0xFF.
bool AdapterBlankCheck(AdapterBusState& s);

// The last block a write programmed must read back as written: a chip still
// busy, or one that gave up and ignores the rest, shows status instead. Read
// up to `checks` times, a short wait apart; the first byte still differing
// fails at its chip address. (A page or word that failed earlier in the range
// is found by verify.)
bool AdapterProgramTook(AdapterBusState& s, const AddressRange& range, uint32_t end, int checks);

// After a timed chip erase the chip's first 512 bytes must read 0xFF: a chip
// still erasing shows its status instead. Else power off, "Ошибка очистки!"
// at the first byte that is not erased.
bool AdapterFirstBlockErased();
// --- Range loops of the address-register families (EPROMs, EEPROMs, page
// flash): the range's chip bytes into their buffer bytes, and the range blank.
// The data lines are released and the chip enabled for reading first.

// The range's chip bytes into their buffer bytes; progress by block.
bool AdapterReadRange(AdapterBusState& s, const AddressRange& range);
// Every byte of the range must read 0xFF; the first other fails at its chip
// address with the chip's byte.
bool AdapterBlankRange(AdapterBusState& s, const AddressRange& range);

// Page writes of the configurations that latch a byte on port 3 and step the
// address on a write to port 0 (EEPROMs, page flash): one page load, opened by
// the protected-write sequence (bus codes 1, 2, 3) and control line 7, each
// byte latched on the write strobe (signal 4). The data lines must be driven,
// the outputs off and the chip enabled.
void AdapterLoadPage(uint32_t first, const uint8_t* bytes, uint32_t count);
// Reads chip bytes first..last in the middle of a write (whole 64-byte units
// around them, into ReplyBuffer; byte a at ReplyBuffer [a - first + first %
// 64]), then drives the data lines again with the outputs off.
bool AdapterReadWhileWriting(uint32_t first, uint32_t last);
// The bytes first..last must read back as `written`: a chip still in its
// internal write shows DATA polling, so it is read up to `checks` times, 1 ms
// apart, before the first difference fails at its chip address.
bool AdapterWrittenBytesRead(uint32_t first, uint32_t last, const uint8_t* written, int checks);
