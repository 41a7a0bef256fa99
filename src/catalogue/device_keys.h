// A module's device-line key table: every key= value the module reads, what it
// is, its default when the line does not give it and the values the module can
// serve. The table is read and checked once, at selection (the family frame,
// src/modules/family_frame.h); it is also what the registry's facts list, so the
// check of the shipped device lists reads the same table the module does.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

// What a key's value is. Sizes, delays, pages and sectors count something and
// are never 0; a voltage is in millivolts within the family's range; a socket
// pin must be one of the chip's own pins and neither its ground nor its VCC; a
// variant picks an entry of the module's own table (package, method, grid set,
// a yes/no switch).
enum class KeyKind : uint8_t { kSize, kDelay, kPage, kSector, kVoltage, kSocketPin, kVariant };

struct DeviceKey {
  const char* name;  // with its '=', as DeviceParam finds it: "len="
  KeyKind kind;
  int32_t fallback;  // the value when the line does not give the key
  int32_t min;       // a given value must lie in [min, max]
  int32_t max;
  bool required;     // a line without the key is refused
};

// The socket pins of the selected chip, for the keys that name one.
struct ChipPins {
  uint64_t pins = 0;  // bit k-1 = socket pin k: the pins the chip occupies
  int gnd = 0;
  int vcc = 0;
};

// Socket pins first to last as a mask (bit k-1 = socket pin k).
constexpr uint64_t SocketPins(int first, int last) {
  uint64_t mask = 0;
  for (int p = first; p <= last; ++p) mask |= uint64_t{1} << (p - 1);
  return mask;
}

// At most this many keys in one table.
constexpr size_t kMostDeviceKeys = 16;

// The values of a key table as read from DeviceLine.
struct KeyValues {
  int32_t value[kMostDeviceKeys] = {};
  uint32_t given = 0;  // bit k: the line gave key k
};

// Reads every key of `keys` from DeviceLine: a missing key takes its default
// (or is refused when required), a given one must lie in [min, max]. Empty when
// each one is served; else the refusal message, naming the first key and value
// the module cannot serve (bilingual, '*' between the halves).
std::string ReadDeviceKeys(std::span<const DeviceKey> keys, KeyValues& out);
// Then, once the chip is known, the socket-pin keys the line gave: each must be
// one of the chip's pins and neither its ground nor its VCC (0 = no pin, where
// the key's range allows it). Empty, or the refusal.
std::string CheckPinKeys(std::span<const DeviceKey> keys, const KeyValues& values, const ChipPins& chip);

// Whether the line gives `name` at all (DeviceParam's plain-text search).
bool DeviceLineGives(std::string_view name);

// What is wrong with the table itself (empty when nothing): more keys than
// kMostDeviceKeys, a name without '=', a key given twice, a counting kind that
// accepts 0, a voltage outside what the link encodes, a default outside
// [min, max] for a key that is not required (a size left out may default to
// 0: no such area).
std::string CheckKeyTable(std::span<const DeviceKey> keys);

// The message of a refused selection: "Эта ИМС не поддерживается: <what>!" and
// its Chinese half, e.g. what = "vcc=-100 (1800..5500)" in both.
std::string Refusal(std::string_view russian, std::string_view chinese);
// The same for `name` given as `value`, with why in either language, e.g.
// KeyRefusal("tmp=", 20, "земля", "地").
std::string KeyRefusal(std::string_view name, int32_t value, std::string_view russian, std::string_view chinese);
