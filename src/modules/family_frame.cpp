#include "modules/family_frame.h"

#include <cstdio>
#include <cstdlib>

#include "catalogue/device_list.h"
#include "ground/texts.h"
#include "ground/ui_services.h"
#include "link/commands.h"
#include "link/contact_check.h"
#include "link/power_pins.h"

namespace {

// Said by an operation of a module that never had a selection (the shell
// selects before it operates; kept for a direct call).
constexpr const char* kNothingSelected = kTextChipNotServed;
constexpr const char* kNotSupported = "Операция не поддерживается!*不支持此操作!";
constexpr const char* kOutOfRange = "Превышен диапазон!";
constexpr const char* kConfigKey = "cfg=";
constexpr int kFirstBoxWord = 127;  // Options [127 + box] holds box 1..4

size_t KeyIndex(const FrameState& s, std::string_view name, bool& found) {
  for (size_t k = 0; k < s.keyTable.size(); ++k) {
    if (name == s.keyTable[k].name) {
      found = true;
      return k;
    }
  }
  found = false;
  return 0;
}

// The grid set cfg= names: the key's value where the table has it, else set 0.
int32_t ConfigSet(const FrameState& s) {
  bool found = false;
  size_t k = KeyIndex(s, kConfigKey, found);
  return found ? s.keys.value[k] : 0;
}

bool StartsWithEnd(const char* entry) { return std::string_view(entry).starts_with("$end"); }

// The rows of set v in `sets` (header: its first character the digit v), as
// the shell shows them: the entries after the header while they begin with ':'
// or above and are not "$end". Nothing when there is no such set.
std::span<const char* const> SetRows(const char* const* sets, int32_t v, bool& found) {
  constexpr size_t kSearchLimit = 1000;
  found = false;
  if (v < 0 || v > 9) return {};
  auto ends = [](const char* entry) { return entry == nullptr || StartsWithEnd(entry); };
  size_t i = 0;
  while (i < kSearchLimit && !ends(sets[i]) && sets[i][0] != '0' + v) ++i;
  if (i == kSearchLimit || ends(sets[i])) return {};
  found = true;
  const size_t first = i + 1;
  size_t end = first;
  while (end < kSearchLimit && !ends(sets[end]) && static_cast<unsigned char>(sets[end][0]) >= ':') ++end;
  return {sets + first, end - first};
}

}  // namespace

int32_t FrameState::Key(std::string_view name) const {
  bool found = false;
  size_t k = KeyIndex(*this, name, found);
  if (!found) {
    std::fprintf(stderr, "module reads %.*s, which its key table lacks\n", int(name.size()), name.data());
    std::abort();
  }
  return keys.value[k];
}

bool FrameState::Given(std::string_view name) const {
  bool found = false;
  size_t k = KeyIndex(*this, name, found);
  return found && ((keys.given >> k) & 1) != 0;
}

bool Refuse(FrameState& s, std::string message) {
  s.selected = false;
  s.refusal = std::move(message);
  ShowMsg(s.refusal);
  return false;
}

std::string VariantRefusal(int32_t variant) {
  const std::string number = std::to_string(variant);
  return Refusal("вариант " + number, "型号 " + number);
}

int32_t ChooseVariant(FrameState& s, size_t rowCount, const RowRule& rule) {
  if (rule.cableVariant >= 0 && ChipIndex == rule.cableVariant && Model() < rule.shiftFromModel) {
    const std::string model = std::to_string(rule.shiftFromModel);
    Refuse(s, Refusal("кабель ISP работает с программатором модели " + model + " и новее",
                      "ISP电缆需要" + model + "或更新型号的编程器"));
    return -1;
  }
  if (rule.shiftBy != 0 && Model() >= rule.shiftFromModel && ChipIndex < rule.shiftBelow) ChipIndex += rule.shiftBy;
  if (ChipIndex < rule.firstRow || static_cast<size_t>(ChipIndex) >= rowCount) {
    Refuse(s, VariantRefusal(ChipIndex));
    return -1;
  }
  return ChipIndex;
}

bool BeginSelection(FrameState& s, std::span<const DeviceKey> keys) {
  s.selected = false;
  s.refusal.clear();
  s.pins = ChipPins{};
  s.keyTable = keys;
  s.gridRows = {};
  std::string refusal = ReadDeviceKeys(keys, s.keys);
  return refusal.empty() || Refuse(s, std::move(refusal));
}

bool RunsOnThisProgrammer(FrameState& s, BuiltInLogic builtIn) {
  return RunsOnProgrammer(builtIn) || Refuse(s, kNoConfiguration);
}

bool EndSelection(FrameState& s, const DirectiveParts& lists) {
  std::string refusal = CheckPinKeys(s.keyTable, s.keys, s.pins);
  if (!refusal.empty()) return Refuse(s, std::move(refusal));
  // A set that is not there would leave the grid empty, and a configuration
  // write would then program every bit as 1 or 0 by accident.
  if (lists.configSets != nullptr) {
    bool found = false;
    s.gridRows = SetRows(lists.configSets, ConfigSet(s), found);
    if (!found) return Refuse(s, KeyRefusal(kConfigKey, ConfigSet(s), "нет такой группы", "无此组"));
  }
  s.selected = true;
  return true;
}

void Describe(const FrameState& s, const ChipDescription& chip, const DirectiveParts& parts, int32_t* info,
              const char** directives) {
  info[lastCodeAddress] = chip.lastCodeAddress;
  info[dataStart] = chip.dataStart;
  info[dataSize] = chip.dataSize;
  info[bufferKind] = chip.bufferKind;
  info[noStamp] = chip.noStamp;
  info[gndPin] = chip.gndPin;
  PackPinMask(chip.contactMask, info);

  DirectiveBuilder list(directives);
  // A refused chip keeps its operations, each of which then says why it refuses.
  if (parts.fixedList != nullptr) list.CopyFixed(parts.fixedList);
  if (parts.addressRange && s.selected) list.AddValueList(chip.lastCodeAddress);
  if (parts.configSets != nullptr) list.AddConfigSet(parts.configSets, s.selected ? ConfigSet(s) : -1);
  list.End();
}

uint32_t GridBits(const FrameState& s, int32_t word, bool (*named)(std::string_view name)) {
  uint32_t bits = 0;
  for (const char* row : s.gridRows) {
    const std::string text = row;
    const int32_t bit = RowNumber(RowField(text, "b="));
    if (RowNumber(RowField(text, "a=")) != word || bit < 0 || bit >= 32) continue;
    if (named == nullptr || named(RowField(text, "n="))) bits |= uint32_t{1} << bit;
  }
  return bits;
}

bool BeginOperation(FrameState& s, int32_t op, bool handled) {
  if (op == kOpConfigFromBuffer && (!handled || !s.selected)) {
    // Nothing taken from the buffer: the shell then shows and logs nothing.
    ErrorFlag = 1;
    return false;
  }
  ClearErrorReport();
  if (!s.selected) {
    FailWith(s.refusal.empty() ? kNothingSelected : s.refusal);
    return false;
  }
  // Reported done, an operation the module has not got would pass for done.
  if (!handled) {
    FailNotSupported();
    return false;
  }
  if (s.buffer == nullptr || s.arg == nullptr) {
    ErrorFlag = 1;
    return false;
  }
  return true;
}

void PowerDown() {
  SetVppPin(0);
  SetVccPin(0);
}

void FailAt(uint32_t address, uint8_t value) {
  PowerDown();
  FailedCompareAt(static_cast<int32_t>(address), value);
}

void FailWith(const std::string& text) {
  LogLine(text);
  ErrorFlag = 1;
}

void FailNotSupported() { FailWith(kNotSupported); }

void FailLocked(uint8_t lock) {
  LogLine(kChipLocked);
  PowerDown();
  ErrorFlag = 1;  // the lock refuses the step: no address failed
  ErrorValue = lock;
}

namespace {

std::string HexBytes(const uint8_t* bytes, size_t n) {
  std::string text;
  for (size_t i = 0; i < n; ++i) {
    char hex[4];
    std::snprintf(hex, sizeof hex, "%02X", bytes[i]);
    if (i > 0) text += ' ';
    text += hex;
  }
  return text;
}

}  // namespace

bool WrongChipGoesOn(const uint8_t* expected, const uint8_t* read, size_t n) {
  PowerDown();
  FlushCommands();
  const std::string want = HexBytes(expected, n);
  const std::string got = HexBytes(read, n);
  const std::string text = "Не та микросхема: ожидается ID " + want + ", прочитано " + got + "*芯片ID不符: 应为 " +
                           want + ", 读出 " + got;
  LogLine(text);
  if (AutoMode == 0 && AskYesNo(LangText(text) + "\n" + LangText("Продолжить?*继续?")) == 1) return true;
  ErrorFlag = 1;
  ErrorKind = kFailureCancelled;
  return false;
}

bool LineCarriesId() { return std::any_of(ExpectedId, ExpectedId + 4, [](uint8_t b) { return b != 0; }); }

bool IdAccepted(const uint8_t* read, size_t n) {
  return std::equal(read, read + n, ExpectedId) || WrongChipGoesOn(ExpectedId, read, n);
}

bool IdAcceptedBeforeErase(const uint8_t* read, size_t n, uint8_t hidden, bool* hiddenByLock) {
  *hiddenByLock = std::all_of(read, read + n, [hidden](uint8_t b) { return b == hidden; }) &&
                  !std::equal(read, read + n, ExpectedId);
  if (!*hiddenByLock) return IdAccepted(read, n);
  LogLine(kMaybeLocked);
  return true;
}

bool ItemChosen(const FrameState& s, int box, int32_t items, int32_t& item) {
  item = s.arg[kFirstBoxWord + box];
  if (item >= 0 && item < items) return true;
  FailWith(kOutOfRange);
  return false;
}
