// What the registry-wide tables run, shared with the test that checks they
// still cover the registry: the family keys with device lines in any shipped
// list, the dead-chip table's cases and its steps.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <optional>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "catalogue/device_list.h"
#include "catalogue/registry.h"
#include "families/family_table.h"
#include "ground/contract.h"
#include "ground/shell_state.h"
#include "link/detect.h"
#include "shell/apply_chip.h"
#include "shell/operations.h"
#include "shell/select_family.h"
#include "support/end_to_end.h"

namespace registry_tables {

inline std::string KeyOf(const std::string& tail) { return tail.substr(0, tail.find_first_of(" ,")); }

// Whether a device line names identification bytes other than zeros after its '#'.
inline bool NamesId(const std::string& tail) {
  const size_t hash = tail.find('#');
  if (hash == std::string::npos) return false;
  const size_t end = tail.find_first_not_of("0123456789ABCDEFabcdef ", hash + 1);
  const std::string bytes = tail.substr(hash + 1, end == std::string::npos ? std::string::npos : end - hash - 1);
  return bytes.find_first_not_of("0 ") != std::string::npos;
}

// The lines of one model's list by family key, in list order.
inline std::map<std::string, std::vector<ListedDevice>> LinesByKey(int32_t model, int32_t variant) {
  std::map<std::string, std::vector<ListedDevice>> byKey;
  const auto lines = ReadDeviceListFile(std::string(QUOLVENDER_PROGRAM_FOLDER) + DeviceListFileName(model, variant));
  if (!lines) return byKey;
  for (const std::string& line : *lines) {
    const std::optional<ListedDevice> device = ParseListedDevice(line);
    if (device) byKey[KeyOf(device->tail)].push_back(*device);
  }
  return byKey;
}

// The lists the program can choose: both variants of every model detection knows.
inline std::set<std::string> ShippedListFiles() {
  std::set<std::string> files;
  for (const ModelId& id : ModelIdTable)
    for (int32_t variant : {0, 1}) files.insert(DeviceListFileName(id.model, variant));
  return files;
}

// The registry's keys that have a device line in a shipped list; the files
// that could not be read go to `unread`.
inline std::set<std::string> KeysWithDeviceLines(std::vector<std::string>* unread = nullptr) {
  std::set<std::string> listed;
  for (const std::string& file : ShippedListFiles()) {
    const auto lines = ReadDeviceListFile(std::string(QUOLVENDER_PROGRAM_FOLDER) + file);
    if (!lines) {
      if (unread) unread->push_back(file);
      continue;
    }
    for (const std::string& line : *lines)
      if (const std::optional<ListedDevice> device = ParseListedDevice(line)) listed.insert(KeyOf(device->tail));
  }
  std::set<std::string> keys;
  for (const FamilyRecord& record : FamilyTable)
    if (listed.count(record.key) != 0) keys.insert(record.key);
  return keys;
}

// Keys for a failure message.
inline std::string Joined(const std::set<std::string>& keys) {
  std::string text;
  for (const std::string& k : keys) text += (text.empty() ? "" : " ") + k;
  return text;
}

// The cases a parameterized suite was given ("Keys/RegistryDeadChip"); -1 when
// no suite has that name.
inline int RegisteredCases(const std::string& suite) {
  const testing::UnitTest& unit = *testing::UnitTest::GetInstance();
  for (int i = 0; i < unit.total_test_suite_count(); ++i)
    if (unit.GetTestSuite(i)->name() == suite) return unit.GetTestSuite(i)->total_test_count();
  return -1;
}

// The end of the chosen chip's code and data areas in the buffer.
inline int64_t ImageEnd() {
  const int64_t last = ChipInfo[lastCodeAddress];
  const int64_t dataEnd = int64_t(ChipInfo[dataStart]) + ChipInfo[dataSize];
  return std::min<int64_t>(std::max<int64_t>(last + 1, dataEnd), int64_t(sizeof CodeBuffer));
}

// A pseudo-random image over the code and data areas; `seed` tells images apart.
inline void FillImage(uint32_t seed) {
  uint32_t x = seed;
  for (int64_t a = 0, end = ImageEnd(); a < end; ++a) {
    x = x * 1103515245u + 12345u;
    CodeBuffer[a] = uint8_t(x >> 16);
  }
}

// One case of the dead-chip table.
struct KeyLine {
  std::string key;
  int32_t model = 0;
  std::string firmware;
  int32_t variant = 0;  // 1: the model's in-circuit list
  std::string name;
  std::string tail;
  bool last = false;    // the key's last line in that list
  bool withId = false;  // the key's first line with identification bytes, where neither end has them
};

inline void PrintTo(const KeyLine& c, std::ostream* os) {
  *os << c.key << " " << c.name << " on " << c.model << " " << c.firmware << (c.variant ? " (ISP list)" : "");
}

struct ListChoice {
  int32_t model;
  int32_t variant;
  std::vector<const char*> firmwares;
};

// Model 3000 first, both firmware generations; a key no list of it carries runs
// on the first other model whose list does (the cables on both sides of
// firmware 5, where they begin to take configurations).
inline const ListChoice kChoices[] = {
    {3000, 0, {"4.00", "6.00"}}, {3000, 1, {"4.00", "6.00"}}, {853, 0, {"4.00"}},  {2009, 0, {"4.00"}},
    {2011, 0, {"4.00"}},         {2048, 0, {"4.00"}},         {2049, 0, {"4.00"}}, {2008, 0, {"4.00"}},
    {2007, 0, {"4.00"}},         {2004, 0, {"4.00"}},         {81, 0, {"4.00", "5.00"}},
    {82, 0, {"4.00", "5.00"}},   {159, 0, {"4.00", "5.00"}},
};

// The dead-chip table's cases: each key's first and last line on each firmware
// of its list choice.
inline std::vector<KeyLine> RegistryLines() {
  std::vector<KeyLine> cases;
  std::set<std::string> covered;
  for (const ListChoice& choice : kChoices) {
    const auto byKey = LinesByKey(choice.model, choice.variant);
    for (const auto& [key, devices] : byKey) {
      if (covered.count(key) != 0 || FindFamily(key) == nullptr) continue;
      for (const char* firmware : choice.firmwares) {
        for (bool last : {false, true}) {
          if (last && devices.size() == 1) continue;
          const ListedDevice& d = last ? devices.back() : devices.front();
          cases.push_back({key, choice.model, firmware, choice.variant, d.name, d.tail, last});
        }
      }
      // A key whose lines at both ends name no identification: its first line
      // that does, on the first firmware, so that the chip is asked there too.
      if (!NamesId(devices.front().tail) && !NamesId(devices.back().tail)) {
        const auto d =
            std::find_if(devices.begin(), devices.end(), [](const ListedDevice& l) { return NamesId(l.tail); });
        if (d != devices.end())
          cases.push_back({key, choice.model, choice.firmwares.front(), choice.variant, d->name, d->tail, false, true});
      }
    }
    for (const auto& [key, devices] : byKey) covered.insert(key);
  }
  return cases;
}

// As a selection dialog takes the line: true when it is the chosen chip, not
// refused by the registry or by its module.
inline bool ChosenAsListed(const std::string& name, const std::string& tail, int32_t variant) {
  return ChooseDevice(name, tail, variant) == 1 && !ChipRefused() && DeviceLine == tail;
}

// The dead-chip cases refused at selection on purpose, by key and firmware,
// and why. Every other case must be chosen and run; a listed one that is
// chosen fails too, so the list says what the program does.
struct RefusedOnPurpose {
  const char* key;
  const char* firmware;
  const char* why;
};

constexpr const char* kNeedsNewerFirmware =
    "the module needs firmware 5 or later (\"Недопустимая версия аппаратуры.\"); its lines run on 6.00";

inline constexpr RefusedOnPurpose kRefusedOnPurpose[] = {
    {"ATF16V8CX", "4.00", kNeedsNewerFirmware},
    {"ATTINY26HI", "4.00", kNeedsNewerFirmware},
    {"P22V10", "4.00", kNeedsNewerFirmware},
    {"SH88FISP", "4.00", kNeedsNewerFirmware},
    {"SM39R12A2ICP", "4.00", kNeedsNewerFirmware},
    {"SM39R2051ICP", "4.00", kNeedsNewerFirmware},
    {"SM59R09A5", "4.00", kNeedsNewerFirmware},
    {"STC10ISP", "4.00", kNeedsNewerFirmware},
    {"STC11F02ISP", "4.00", kNeedsNewerFirmware},
    {"STC11F32ISP", "4.00", kNeedsNewerFirmware},
    {"STC12C2052ISP", "4.00", kNeedsNewerFirmware},
    {"STC12C52XXISP", "4.00", kNeedsNewerFirmware},
    {"STC12C54XXISP", "4.00", kNeedsNewerFirmware},
    {"STC12C56XXISP", "4.00", kNeedsNewerFirmware},
    {"STC12C5AISP", "4.00", kNeedsNewerFirmware},
    {"STC15F100ISP", "4.00", kNeedsNewerFirmware},
    {"STC89C52ISP", "4.00", kNeedsNewerFirmware},
    {"STM32ISP", "4.00", kNeedsNewerFirmware},
    {"W29C_V3", "4.00", kNeedsNewerFirmware},
    {"W78E366", "4.00", kNeedsNewerFirmware},
    {"STM8ISP", "4.00", "the STM8 loader's placements need firmware 5 or later (\"Не поддерж-ся режим прогр.\")"},
    {"STM8SWIM", "4.00", "the single-wire module needs firmware 5 or later (\"Устр-во не поддерживается!\")"},
    {"PEEL18CV8", "6.00", "no pin map of the PEEL18CV8's wiring is known for firmware 5 and later"},
    {"T103SECU", "4.00",
     "the cable 82 loads no configuration before firmware 5, and the STM32 loader needs one; the line runs on 5.00"},
};

inline const RefusedOnPurpose* RefusedCase(const KeyLine& c) {
  for (const RefusedOnPurpose& r : kRefusedOnPurpose)
    if (c.key == r.key && c.firmware == r.firmware) return &r;
  return nullptr;
}

// A dead-chip step the window does not offer although the key's module serves
// it: the table skips it only where it is listed here with why.
struct SkippedOnPurpose {
  const char* key;
  int32_t op;
  const char* why;
};

constexpr const char* kLoaderThroughGo = "the boot loader's session runs whole through Go: no tool button of its own";

inline const std::vector<SkippedOnPurpose> kSkippedOnPurpose = {
    {"AT28CX", kOpProtect, "the HN58C65 has no software data protection"},
    {"ATTINY25", kOpProtect, "the line names no lock bit"},
    {"C8051JTAG", kOpErase, "over JTAG the module reads the identification only"},
    {"C8051JTAG", kOpWrite, "over JTAG the module reads the identification only"},
    {"C8051JTAG", kOpProtect, "over JTAG the module reads the identification only"},
    {"MSP430JTAG", kOpErase, "the module reads the identification and information memory only"},
    {"MSP430JTAG", kOpWrite, "the module reads the identification and information memory only"},
    {"MSP430JTAG", kOpProtect, "the module reads the identification and information memory only"},
    {"P29F640", kOpWriteConfig, "a line without a sector map (cfg=) has nothing to protect or configure"},
    {"P29F640", kOpProtect, "a line without a sector map (cfg=) has nothing to protect or configure"},
    {"P89V51RD2", kOpWriteConfig, "the C5x parts have no configuration bits (SC0, clock)"},
    {"PHI8758", kOpWriteConfig, "rows whose parts have no configuration bytes"},
    {"PHI89C51", kOpWriteConfig, "the Uxx rows have no configuration bytes"},
    {"SH88FISP", kOpWrite, kLoaderThroughGo},
    {"SH88FISP", kOpWriteConfig, kLoaderThroughGo},
    {"SH88FISP", kOpProtect, kLoaderThroughGo},
    {"SM59ISP", kOpErase, "the module only starts the chip's own loader"},
    {"SM59ISP", kOpWrite, "the module only starts the chip's own loader"},
    {"STC10ISP", kOpWrite, kLoaderThroughGo},
    {"STC10ISP", kOpWriteConfig, kLoaderThroughGo},
    {"STC10ISP", kOpProtect, kLoaderThroughGo},
    {"STC11F02ISP", kOpWrite, kLoaderThroughGo},
    {"STC11F02ISP", kOpWriteConfig, kLoaderThroughGo},
    {"STC11F02ISP", kOpProtect, kLoaderThroughGo},
    {"STC11F32ISP", kOpWrite, kLoaderThroughGo},
    {"STC11F32ISP", kOpWriteConfig, kLoaderThroughGo},
    {"STC11F32ISP", kOpProtect, kLoaderThroughGo},
    {"STC12C2052ISP", kOpWrite, kLoaderThroughGo},
    {"STC12C2052ISP", kOpWriteConfig, kLoaderThroughGo},
    {"STC12C2052ISP", kOpProtect, kLoaderThroughGo},
    {"STC12C52XXISP", kOpWrite, kLoaderThroughGo},
    {"STC12C52XXISP", kOpWriteConfig, kLoaderThroughGo},
    {"STC12C52XXISP", kOpProtect, kLoaderThroughGo},
    {"STC12C54XXISP", kOpWrite, kLoaderThroughGo},
    {"STC12C54XXISP", kOpWriteConfig, kLoaderThroughGo},
    {"STC12C54XXISP", kOpProtect, kLoaderThroughGo},
    {"STC12C56XXISP", kOpWrite, kLoaderThroughGo},
    {"STC12C56XXISP", kOpWriteConfig, kLoaderThroughGo},
    {"STC12C56XXISP", kOpProtect, kLoaderThroughGo},
    {"STC12C5AISP", kOpWrite, kLoaderThroughGo},
    {"STC12C5AISP", kOpWriteConfig, kLoaderThroughGo},
    {"STC12C5AISP", kOpProtect, kLoaderThroughGo},
    {"STC15F100ISP", kOpWrite, kLoaderThroughGo},
    {"STC15F100ISP", kOpWriteConfig, kLoaderThroughGo},
    {"STC15F100ISP", kOpProtect, kLoaderThroughGo},
    {"STC89C52ISP", kOpWrite, kLoaderThroughGo},
    {"STC89C52ISP", kOpWriteConfig, kLoaderThroughGo},
    {"STC89C52ISP", kOpProtect, kLoaderThroughGo},
    {"STM8SWIM", kOpErase, "the single-wire module serves the selection only"},
    {"STM8SWIM", kOpWrite, "the single-wire module serves the selection only"},
    {"STM8SWIM", kOpWriteConfig, "the single-wire module serves the selection only"},
    {"STM8SWIM", kOpProtect, "the single-wire module serves the selection only"},
    {"T103SECU", kOpWriteConfig, "the production pass writes and locks through Go"},
    {"W27C4096", kOpErase, "the one-time rows cannot be erased"},
};

inline const SkippedOnPurpose* SkippedStep(const std::string& key, int32_t op) {
  for (const SkippedOnPurpose& s : kSkippedOnPurpose)
    if (key == s.key && op == s.op) return &s;
  return nullptr;
}

// The width in bits of the configuration words a key's chips hold, as their
// makers give them (an AVR fuse or 8051 option byte 8, a baseline PIC word 12,
// a mid-range PIC word 14); a configuration write logs no wider word. Where no
// maker's sheet is public (EM78, MDT, CR80), the width the catalogue's chips
// have in our chip models.
struct ConfigWidth {
  int bits;
  std::vector<const char*> keys;
};

inline const ConfigWidth kConfigWidths[] = {
    {8,
     {"AT25SPI",   "AT45DB",      "AT45DB_P512",  "AT89C51RD2", "AT89S8253ISP", "AT89X8252",    "AT90ISP",
      "AT90S",     "AT90S2323HI", "AT90S2333",    "AT90S8515",  "AT90S8515S",   "AT90S8535",    "ATMEGA161",
      "ATMEGA162", "ATMEGA163",   "ATMEGA163ISP", "ATMEGA48",   "ATMEGA48ISP",  "ATMEGAISP",    "ATMEGAX",
      "ATMEGA_ALL", "ATMEGA_ALL_ISP", "ATTINY1",   "ATTINY2",    "ATTINY2313",   "ATTINY25",     "ATTINY26HI",
      "ATTINY28",  "DS87C520",    "DS89C4X0",     "LPC901",     "MEGAWIN_ICP",  "P18CXXX",      "P18F4XXX",
      "P18FXX2",   "P89LPC932",   "PHI89RX2",     "SM59064",    "SM59128",      "SM59D04",      "SM59RG1",
      "SST89E564", "STC89",       "STC89_09",     "T89C51RC2",  "T89C51RD2",    "W78E366",      "W79E225",
      "W79E82ISP", "W79E82X",     "W79E2051",     "X5045",      "P89C51RX2XX"}},
    {12, {"P10F200", "P12C508", "P12F508", "P16C505", "P16C54", "PIC16F5X", "PIC16F5XX"}},
    {13, {"EMC78P153", "EMC78P156E", "EMC78P447", "EMC78P451", "EMC78P458"}},
    {14,
     {"CR80PX00", "MDT10P7X", "MDT10P8PIN", "MDT2000", "MDT2051", "P16C61", "P16CXXX", "P16F628A", "P16F7X",
      "PIC12F", "PIC12F6XX", "PIC1687XA", "PIC16F", "PIC16F630", "PIC16FEE", "PIC16F_NEW", "PIC16F_NEW2"}},
    {16, {"P17C4X", "P29F322X", "PIC30F"}},
};

// 0 for a key the table does not name.
inline int ConfigWidthOf(const std::string& key) {
  for (const ConfigWidth& w : kConfigWidths)
    for (const char* k : w.keys)
      if (key == k) return w.bits;
  return 0;
}

// The dead-chip table's steps, each through the shell's own handler; op 0 is Go.
struct DeadChipStep {
  int32_t op;
  const char* what;
  void (*run)();
};

inline constexpr DeadChipStep kDeadChipSteps[] = {
    {kOpErase, "erase", ToolEraseExecute},          {kOpWrite, "write", ToolWriteExecute},
    {kOpWriteConfig, "config", ToolWriteCfgExecute}, {kOpProtect, "protect", ToolLockExecute},
    {0, "go", ButtonGoClick},
};

}  // namespace registry_tables
