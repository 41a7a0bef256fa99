/*
 * Reads a module's keys from DeviceLine by its key table and words the refusals. ReadDeviceKeys
 * fills KeyValues by table position; CheckPinKeys then uses those positions and given bits, so
 * both must get the same table. An empty string means success in each check. CheckKeyTable needs
 * no device line: it tests the table alone.
 */
#include "catalogue/device_keys.h"

#include <string>

#include "catalogue/device_list.h"
#include "link/power_pins.h"

namespace {

bool Counts(KeyKind kind) {
  return kind == KeyKind::kSize || kind == KeyKind::kDelay || kind == KeyKind::kPage || kind == KeyKind::kSector;
}

std::string RangeText(const DeviceKey& key) { return std::to_string(key.min) + ".." + std::to_string(key.max); }

// Whether a socket pin does not suit (ground, VCC, off the chip), with the
// refusal. A pin key whose range allows 0 takes 0 as "no pin".
bool PinRefused(int32_t pin, const ChipPins& chip, std::string& refusal, const DeviceKey& key) {
  if (pin == 0) return false;
  const char* russian = nullptr;
  const char* chinese = nullptr;
  // Ground and VCC come before the mask test, so that they are refused with their own reason even
  // though the chip occupies them. In the mask test the bounds 1..64 stand ahead of the shift,
  // which is undefined for a negative count or one of 64 and more; pin 40 looks at bit 39.
  if (pin == chip.gnd) {
    russian = "земля";
    chinese = "地";
  } else if (pin == chip.vcc) {
    russian = "питание";
    chinese = "电源";
  } else if (pin < 1 || pin > 64 || ((chip.pins >> (pin - 1)) & 1) == 0) {
    russian = "вне ИМС";
    chinese = "不在芯片上";
  } else {
    return false;
  }
  refusal = KeyRefusal(key.name, pin, russian, chinese);
  return true;
}

}  // namespace

std::string Refusal(std::string_view russian, std::string_view chinese) {
  std::string text = "Эта ИМС не поддерживается: ";
  text += russian;
  text += "!*不支持此芯片: ";
  text += chinese;
  text += "!";
  return text;
}

std::string KeyRefusal(std::string_view name, int32_t value, std::string_view russian, std::string_view chinese) {
  const std::string given = std::string(name) + std::to_string(value);
  return Refusal(given + " (" + std::string(russian) + ")", given + " (" + std::string(chinese) + ")");
}

bool DeviceLineGives(std::string_view name) {
  // An empty name is ruled out first, because find would report it at position 0 of any line.
  return !name.empty() && std::string_view(DeviceLine).find(name) != std::string_view::npos;
}

std::string ReadDeviceKeys(std::span<const DeviceKey> keys, KeyValues& out) {
  // Cleared first, so nothing of an earlier line is left. After a refusal it holds just the keys
  // before the refused one.
  out = KeyValues{};
  // value has kMostDeviceKeys places; a longer table would write past its end.
  if (keys.size() > kMostDeviceKeys) return Refusal("таблица ключей", "参数表");
  for (size_t k = 0; k < keys.size(); ++k) {
    const DeviceKey& key = keys[k];
    // Asked separately because DeviceParam gives 0 both for a missing key and for a given 0.
    if (!DeviceLineGives(key.name)) {
      if (key.required) return Refusal(std::string("нет ") + key.name, std::string("缺少 ") + key.name);
      // The default is not held against the range here, and the key's given bit stays clear.
      out.value[k] = key.fallback;
      continue;
    }
    const int32_t v = DeviceParam(key.name);
    if (v < key.min || v > key.max) return KeyRefusal(key.name, v, RangeText(key), RangeText(key));
    out.value[k] = v;
    out.given |= uint32_t{1} << k;
  }
  return {};
}

std::string CheckPinKeys(std::span<const DeviceKey> keys, const KeyValues& values, const ChipPins& chip) {
  std::string refusal;
  for (size_t k = 0; k < keys.size() && k < kMostDeviceKeys; ++k) {
    // Defaults are passed over: only a pin the line itself names can be refused.
    if (keys[k].kind != KeyKind::kSocketPin || ((values.given >> k) & 1) == 0) continue;
    if (PinRefused(values.value[k], chip, refusal, keys[k])) return refusal;
  }
  return {};
}

std::string CheckKeyTable(std::span<const DeviceKey> keys) {
  if (keys.size() > kMostDeviceKeys) return "more than " + std::to_string(kMostDeviceKeys) + " keys";
  for (size_t k = 0; k < keys.size(); ++k) {
    const DeviceKey& key = keys[k];
    const std::string name = key.name ? key.name : "";
    // A null name was turned into "" above and ends here, so the comparison with earlier names
    // below never meets a null. "bot" is the one name accepted without '='.
    if (name.empty() || (name.back() != '=' && name != "bot")) return "key " + name + " without its '='";
    for (size_t j = 0; j < k; ++j)
      if (name == keys[j].name) return name + " twice";
    if (key.min > key.max) return name + ": min above max";
    if (Counts(key.kind) && key.min < 1) return name + " counts something and accepts " + std::to_string(key.min);
    if (key.kind == KeyKind::kVoltage && (key.min < 0 || key.max > kLevelTopMv))
      return name + ": a voltage the link cannot set";
    if (key.kind == KeyKind::kSocketPin && (key.min < 0 || key.max > 48)) return name + ": no socket pin";
    // A size left out may mean "none" (no data EEPROM): default 0, given 0 refused.
    const bool none = key.kind == KeyKind::kSize && key.fallback == 0;
    // The default of a required key is not tested, since ReadDeviceKeys refuses the line before it
    // would use it.
    if (!key.required && !none && (key.fallback < key.min || key.fallback > key.max))
      return name + ": its default is outside its range";
  }
  return {};
}
