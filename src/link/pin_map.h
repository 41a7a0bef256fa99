// Built-in pin maps: with firmware 5 and later the programmer holds its FPGA
// logic itself and is told, per configuration name, which function to run and
// how the socket pins are wired to that function's signals.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// Slots of the pin-map record, in the order they travel. A list longer than its
// row runs on into the slots that follow.
enum PinMapSlot : size_t {
  kSlotY0 = 0,  // y0..y5, 8 slots each
  kSlotBx = 48,  // 16 slots
  kSlotDir0 = 64,
  kSlotDir1,
  kSlotDir2,
  kSlotDir13,  // also "mode="
  kSlotSck,
  kSlotSdi,
  kSlotSdi2,
  kSlotRst,
  kSlotSdo,
  kSlotI0 = 73,  // i0, i1, i2, i3, i13: 8 slots each
  kSlotI13 = kSlotI0 + 32,
  kSlotLow = kSlotI13 + 8,  // 16 slots
  kSlotHigh = kSlotLow + 16,  // 16 slots
  kSlotType = kSlotHigh + 16,
  kSlotPkg,
  kSlotSize,
  kSlotRx,
  kPinMapSlots
};

constexpr uint8_t kEmptySlot = 51;

struct PinMapRecord {
  int16_t FunctionNumber = 0;
  std::array<uint8_t, kPinMapSlots> slot{};
};

// The record last sent.
extern PinMapRecord PinMap;

// The record's three blocks as they follow the 0x0E 0x2D k 0x00 command: 59, 56
// and 36 bytes (k = 1, 2, 3).
constexpr size_t kPinMapBlockSize[3] = {59, 56, 36};
constexpr size_t kPinMapBytes = 59 + 56 + 36;
std::array<uint8_t, kPinMapBytes> PinMapBlocks(const PinMapRecord& map);

// One configuration name and its pin-map text.
struct FpgaStringEntry {
  const char* name;
  const char* text;
};
// The built-in maps, ended by the name "end". The first entry is the fallback.
extern const FpgaStringEntry fpgaString[];

// Text after the "=" that follows the key's first occurrence anywhere in text.
std::optional<std::string_view> FindKeyValue(std::string_view text, std::string_view key);
// Leading number of at most three digits; -1 when text does not start with a
// digit; 0 (after a message) when no ',' or ')' follows within five characters.
int ParsePinNumber(std::string_view text);
// Writes the list or range of key from slot `first` on; nothing when key is absent.
void ParsePinList(PinMapRecord& map, size_t first, std::string_view text, std::string_view key);
// Every pin slot 51; type, pkg, size and rx 0.
void ResetPinMap(PinMapRecord& map = PinMap);
// Builds a record from a pin-map text; false when the text has no "f=".
bool ParsePinMap(std::string_view text, PinMapRecord& map);

// Parses the text into PinMap and sends it (firmware 5 and later).
void LoadPinMap(std::string_view text);
// Sends one row (0..7) of the flash command table.
void InitVtmGpioBuf(int row);
// Loads the map of a configuration name (extension ignored): 1 when found, 0
// after falling back to the first entry.
int SelectPinMap(const std::string& name);

// The entry of a name, compared exactly after cutting at the first '.'; nullptr when none.
const FpgaStringEntry* FindFpgaString(std::string_view name);
