// The STM32 and STM8 boot loaders in the chips' own ROM, reached through the
// programmer's UART bridge (uart_bridge.h), and the STM8 single-wire module that
// shares their selection. Every operation opens its own connection: a loader
// that already runs answers Get ID, else the chip is power cycled and caught
// with 0x7F; then the loader's commands, each the command byte and its
// complement, each accepted phase answered 0x79.
//
// One frame for three loader modules (STM32ISP, T103SECU, STM8ISP): a module
// fills an StmVariant with what differs (programmer gate, packages, texts,
// how it connects, where the flash sits, which steps its loader has) and keeps
// its key table and directive list. STM8SWIM selects through the same frame.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <span>

#include "catalogue/device_keys.h"
#include "modules/family_frame.h"
#include "modules/list_join.h"

constexpr uint32_t kStm32FlashAddress = 0x08000000;
constexpr uint32_t kStm32OptionAddress = 0x1FFFF800;
constexpr uint32_t kStm8FlashAddress = 0x8000;
constexpr size_t kStmOptionBytes = 16;

// Where the chip sits for one pkg= value (pkg 0: the in-circuit cable).
enum class StmPicture : uint8_t { kCable, kChipPins, kPlace, kNone };
struct StmPackage {
  int32_t pkg;
  const char* configuration;
  StmPicture picture;
  const char* place;  // kPlace
  int gndPin;
  int vccPin;          // 0: the adapter routes no supply
  uint64_t contactMask;
  int optionPin;       // the SWIM adapter's option pin (0: none)
};

struct StmVariant {
  // The programmer the module runs on, and what it says elsewhere.
  bool (*programmerServed)();
  const char* programmerRefused;
  std::span<const StmPackage> packages;  // the cable first
  bool stm8;                  // the STM8 loader: no Get ID, no readout commands
  uint32_t flashAddress;      // device address of buffer offset 0
  uint32_t addressBase;       // AddressBase at selection
  uint32_t writeBlock;        // bytes per Write Memory
  uint8_t erased;             // what an erased byte reads
  int32_t syncTries;
  bool leavePinTestFirst;     // in an adapter, pin-test mode left before the probe
  const char* notFound;       // no answer to the synchronisation
  const char* unprotected;    // readout unprotect granted
  uint16_t bitTimeUnit;       // bit time = (option box 1 + 1) x this
};

struct StmState : FrameState {
  const StmVariant* variant = nullptr;
  const StmPackage* package = nullptr;
  int supplyPin = 0;
  int optionPin = 0;  // kept from the last 32-pin SWIM selection
};

// len= the flash in whole 256-byte blocks, pkg= the adapter (not on the cable),
// isp= 1 the cable, vcc= the adapter's supply (the cable always feeds 5 V to
// the board's regulator), cfg= the one grid set.
inline constexpr DeviceKey kStm32Keys[] = {
    {"len=", KeyKind::kSize, 0, 256, 0x80000, true},
    {"pkg=", KeyKind::kVariant, 0, 0, 255, false},
    {"isp=", KeyKind::kVariant, 0, 0, 1, false},
    {"vcc=", KeyKind::kVoltage, 3300, 2000, 3600, false},
    {"cfg=", KeyKind::kVariant, 0, 0, 0, false},
};
inline constexpr DeviceKey kStm8Keys[] = {
    {"len=", KeyKind::kSize, 0, 256, 0x20000, true},
    {"pkg=", KeyKind::kVariant, 0, 0, 255, false},
    {"isp=", KeyKind::kVariant, 0, 0, 1, false},
    {"vcc=", KeyKind::kVoltage, 3300, 2950, 5500, false},
    {"cfg=", KeyKind::kVariant, 0, 0, 0, false},
};

// What the STM32 loader modules (STM32ISP, T103SECU) share: the loader's flash
// and write facts in their variant, the list after its tools (the delay box, the
// write protection grid under its title), the grid sets.
struct Stm32Module {
  bool (*programmerServed)();
  const char* programmerRefused;
  std::span<const StmPackage> packages;
  bool leavePinTestFirst;
  const char* notFound;
  const char* unprotected;
};
constexpr StmVariant Stm32LoaderVariant(const Stm32Module& m) {
  return StmVariant{
      .programmerServed = m.programmerServed,
      .programmerRefused = m.programmerRefused,
      .packages = m.packages,
      .stm8 = false,
      .flashAddress = kStm32FlashAddress,
      .addressBase = kStm32FlashAddress,
      .writeBlock = 256,
      .erased = 0xFF,
      .syncTries = 4,
      .leavePinTestFirst = m.leavePinTestFirst,
      .notFound = m.notFound,
      .unprotected = m.unprotected,
      .bitTimeUnit = 100,
  };
}
inline constexpr const char* kStmDelayBox[] = {"$Radio1:00 Здрж.", "100", "200", "300"};
inline constexpr const char* kStmWriteProtectRows[] = {
    "WRP0:08000000~08007fff", "ff", "WRP1:08008000~0800ffff", "ff", "WRP2:08010000~08017fff", "ff",
    "WRP3:08018000~0801ffff", "ff", "$end"};
inline constexpr const char* kStm32WriteProtectTitle = "$Gridw:Защита записи (0=扇区写保护有效,1=无效)";
extern const char* const kStm32Sets[];

// The 48-pin adapter's contacts (STM32ISP, STM8ISP, STM8SWIM). What the two
// STM8 modules share besides: the list after the tools, the grid sets.
constexpr uint64_t StmPins(std::initializer_list<int> pins) {
  uint64_t mask = 0;
  for (int p : pins) mask |= uint64_t{1} << (p - 1);
  return mask;
}
constexpr uint64_t kStmLqfp48Contacts = StmPins({10, 11, 22, 25, 26, 32, 33, 38});
inline constexpr const char* kStm8WriteProtectTitle = "$Gridw:Защита записи (写扇区保护)";
extern const char* const kStm8Sets[];

bool StmFirmware5();
bool StmChoose(StmState& s);
void StmInit(StmState& s);
ChipDescription StmChip(const StmState& s);
bool StmInCircuit(const StmState& s);

// The handlers.
void StmErase(StmState& s);
void StmBlankCheck(StmState& s);
void StmWrite(StmState& s);
void StmVerify(StmState& s);
void StmWriteOptions(StmState& s);
void StmReadoutProtect(StmState& s);
void StmRead(StmState& s);
void StmReadId(StmState& s);
void StmReadOptions(StmState& s);
void StmAutoWrite(StmState& s);

// Steps the handlers are made of (tests).
bool StmConnect(StmState& s);
bool StmReadMemory(uint8_t* dest, uint32_t address, uint32_t n);
bool StmWriteMemory(const uint8_t* data, uint32_t address, uint32_t n);
void StmPowerOff();
// The option block operation 25 writes, from Options.
void StmOptionBlock(const int32_t* options, uint8_t* block);

// The STM8 single-wire module's sequences, kept for when its transfers are
// known (its operations are refused): the entry, and the two streams of the
// configuration write and the identification read.
void STM8SWIM_Enter();
void STM8SWIM_WriteCfgStream();
void STM8SWIM_ReadIdStream();
