// The AVR and serially programmed AT89S device lines and chip models against
// the published facts (tests/fixtures/reference/avr.tsv). A line is compared on
// what it gives (signature, len=, fps=, ee=, eps=, fus=, cal=); a model on its
// signature, sizes, pages, fuse bytes as shipped, calibration bytes, serial
// EEPROM pages, lock bits and write delays. A difference names the chip, the
// field and both values; a line or model the table does not know is listed.
#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <fstream>
#include <iostream>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "catalogue/device_list.h"
#include "catalogue/list_source.h"
#include "sim/chips/at89_flash.h"
#include "sim/chips/avr_core.h"
#include "support/reference_table.h"

namespace {

// The family keys of the AVR modules and of the AT89S modules whose chips the
// table holds.
const std::set<std::string> kKeys = {
    "ATMEGA_ALL_ISP", "ATMEGA48ISP", "AT90ISP",  "ATMEGAISP",  "ATMEGA163ISP", "ATTINY2",      "ATMEGA48",
    "ATMEGA_ALL",     "ATMEGAX",     "ATMEGA163", "ATMEGA162", "ATMEGA161",    "ATTINY26HI",   "ATTINY2313",
    "AT90S8515",      "AT90S8535",   "AT90S2333", "ATTINY28",  "AT90S",        "AT90S8515S",   "AT90S2323HI",
    "ATTINY1",        "ATTINY25",    "AT89S5X",   "AT89X8252", "AT89S8253",    "AT89S52ISP",   "AT89S8252ISP",
    "AT89S8253ISP",   "P89C5WD"};

const std::vector<ReferenceRow>& Rows() {
  static const std::vector<ReferenceRow> rows = ReadReferenceTable("avr.tsv");
  return rows;
}

// The row of a chip, or nullptr when the table has none or says it has none.
const ReferenceRow* RowOf(const std::string& name) {
  for (const ReferenceRow& row : Rows()) {
    if (row["name"] == name) return row["signature"] == "not in reference" ? nullptr : &row;
  }
  return nullptr;
}

// A number the field gives: digits; "-(byte-wise)" for a page (0); or the
// second source's "uP_table N" where the first gives none.
std::optional<uint32_t> NumberIn(const std::string& field) {
  if (!field.empty() && std::isdigit(static_cast<unsigned char>(field[0]))) return std::stoul(field, nullptr, 0);
  if (field.starts_with("-(byte")) return 0;
  const std::string table = "uP_table ";
  const size_t at = field.find(table);
  if (at != std::string::npos) return std::stoul(field.substr(at + table.size()));
  return std::nullopt;
}

std::vector<uint8_t> HexBytes(const std::string& text) {
  std::vector<uint8_t> bytes;
  std::istringstream in(text);
  for (std::string word; in >> word;) bytes.push_back(static_cast<uint8_t>(std::stoul(word, nullptr, 16)));
  return bytes;
}

// "low=0xE1 high=0xD9 ext=0xFD" or "fuse=0xDA": by fuse byte (0 low, 1 high,
// 2 extended); "fuse=n/a" gives none.
std::map<int, uint8_t> Fuses(const std::string& field) {
  static const std::map<std::string, int> kIndex = {{"low", 0}, {"fuse", 0}, {"high", 1}, {"ext", 2}};
  std::map<int, uint8_t> fuses;
  std::istringstream in(field);
  for (std::string word; in >> word;) {
    const size_t eq = word.find('=');
    if (eq == std::string::npos || word.compare(eq + 1, 2, "0x") != 0) continue;
    auto index = kIndex.find(word.substr(0, eq));
    if (index != kIndex.end()) fuses[index->second] = static_cast<uint8_t>(std::stoul(word.substr(eq + 1), nullptr, 16));
  }
  return fuses;
}

std::string Hex(uint32_t value) {
  std::ostringstream out;
  out << "0x" << std::hex << std::uppercase << value;
  return out.str();
}

// Collects differences as "chip: field ours=... published=...".
class Differences {
 public:
  void Compare(const std::string& chip, const std::string& field, uint32_t ours, std::optional<uint32_t> published,
               bool hex = false) {
    if (!published || ours == *published) return;
    list_.push_back(chip + ": " + field + " ours=" + (hex ? Hex(ours) : std::to_string(ours)) +
                    " published=" + (hex ? Hex(*published) : std::to_string(*published)));
  }
  void Add(const std::string& text) { list_.push_back(text); }
  const std::vector<std::string>& list() const { return list_; }

 private:
  std::vector<std::string> list_;
};

void ListUnknown(const char* what, const std::set<std::string>& names) {
  if (names.empty()) return;
  std::cout << "[ reference ] " << what << " without a published row:";
  for (const std::string& name : names) std::cout << ' ' << name;
  std::cout << '\n';
}

// --- Device lines ------------------------------------------------------------

struct Line {
  std::string name;
  std::string tail;
};

// Every line of the AVR and AT89S keys in the built lists, once.
std::vector<Line> Lines() {
  std::ifstream source(std::string(QUOLVENDER_DATA) + "/devices.src");
  const DeviceLists lists = BuildDeviceLists(source);
  std::set<std::pair<std::string, std::string>> seen;
  std::vector<Line> lines;
  for (const auto& [file, text] : lists.files) {
    std::istringstream in(text);
    for (std::string raw; std::getline(in, raw);) {
      if (!raw.empty() && raw.back() == '\r') raw.pop_back();
      if (KindOfLine(raw) != ListLineKind::Device) continue;
      const auto device = ParseListedDevice(raw);
      if (!device) continue;
      const std::string key = device->tail.substr(0, device->tail.find(' '));
      if (kKeys.count(key) != 0 && seen.insert({device->name, device->tail}).second)
        lines.push_back({device->name, device->tail});
    }
  }
  return lines;
}

// The chip a shown name names: up to its first mark ("ATmega8-HV", "ATmega8(ISP2)").
std::string ChipOf(const std::string& shown) {
  size_t end = 0;
  while (end < shown.size() && std::isalnum(static_cast<unsigned char>(shown[end]))) ++end;
  return shown.substr(0, end);
}

// The value of `key` where the line gives it.
std::optional<uint32_t> LineValue(const std::string& tail, const std::string& key) {
  if (tail.find(' ' + key) == std::string::npos) return std::nullopt;
  const std::string saved = DeviceLine;
  DeviceLine = tail;
  const int32_t value = DeviceParam(key);
  DeviceLine = saved;
  return static_cast<uint32_t>(value);
}

void CompareLine(Differences& d, const Line& line, const ReferenceRow& row) {
  const std::string chip = line.name;
  const size_t hash = line.tail.find('#');
  if (hash != std::string::npos) {
    const std::vector<uint8_t> ours = HexBytes(line.tail.substr(hash + 1, 8));
    const std::vector<uint8_t> published = HexBytes(row["signature"]);
    for (size_t i = 0; i < 3 && i < ours.size() && i < published.size(); ++i)
      d.Compare(chip, "signature byte " + std::to_string(i), ours[i], published[i], true);
  }
  const std::pair<const char*, const char*> fields[] = {{"len=", "flash_bytes"},      {"fps=", "flash_page_bytes"},
                                                        {"ee=", "eeprom_bytes"},      {"eps=", "eeprom_page_bytes"},
                                                        {"fus=", "fuse_bytes"},       {"cal=", "calibration_bytes"}};
  for (const auto& [key, column] : fields) {
    if (auto ours = LineValue(line.tail, key)) d.Compare(chip, key, *ours, NumberIn(row[column]));
  }
}

TEST(ReferenceAvr, EveryKnownLineGivesThePublishedFacts) {
  Differences d;
  std::set<std::string> unknown;
  size_t compared = 0;
  for (const Line& line : Lines()) {
    const ReferenceRow* row = RowOf(ChipOf(line.name));
    if (row == nullptr) {
      unknown.insert(line.name);
      continue;
    }
    CompareLine(d, line, *row);
    ++compared;
  }
  EXPECT_EQ(d.list(), std::vector<std::string>{});
  EXPECT_GT(compared, 80u);
  ListUnknown("lines", unknown);
}

// --- Chip models -------------------------------------------------------------

// A low-voltage grade's row is its own where the table has one, else its part's.
const ReferenceRow* ModelRowOf(const std::string& name) {
  if (const ReferenceRow* row = RowOf(name)) return row;
  const char grade = name.back();
  return grade == 'L' || grade == 'V' ? RowOf(name.substr(0, name.size() - 1)) : nullptr;
}

void CompareModel(Differences& d, const AvrPart& p, const ReferenceRow& row, bool serialTimes) {
  const std::string& chip = p.name;
  const std::vector<uint8_t> signature = HexBytes(row["signature"]);
  for (size_t i = 0; i < 3 && i < signature.size(); ++i)
    d.Compare(chip, "signature byte " + std::to_string(i), p.signature[i], signature[i], true);
  d.Compare(chip, "flash_bytes", p.flashBytes, NumberIn(row["flash_bytes"]));
  d.Compare(chip, "flash_page_bytes", 2u * p.flashPageWords, NumberIn(row["flash_page_bytes"]));
  d.Compare(chip, "eeprom_bytes", p.eepromBytes, NumberIn(row["eeprom_bytes"]));
  if (p.eepromBytes != 0) d.Compare(chip, "eeprom_page_bytes", p.eepromPageBytes, NumberIn(row["eeprom_page_bytes"]));
  d.Compare(chip, "fuse_bytes", p.fuseCount, NumberIn(row["fuse_bytes"]));
  // As shipped, on the bits the chip has.
  for (const auto& [index, value] : Fuses(row["default_fuses"])) {
    const uint8_t mask = p.fuseMasks[size_t(index)];
    d.Compare(chip, "default fuse " + std::to_string(index), p.fuseDefaults[size_t(index)] & mask, value & mask, true);
  }
  d.Compare(chip, "calibration_bytes", static_cast<uint32_t>(p.calibration.size()), NumberIn(row["calibration_bytes"]));
  if (row["serial_eeprom_page_mode"] == "yes" || row["serial_eeprom_page_mode"] == "no")
    d.Compare(chip, "serial_eeprom_page_mode", p.serialEepromPages, row["serial_eeprom_page_mode"] == "yes");
  // The table gives the serial instruction's mask; the model keeps LB1/LB2 from bit 0.
  if (auto mask = NumberIn(row["lock_bitmask"]))
    d.Compare(chip, "lock bits", std::popcount(p.lockMask), std::popcount(*mask));
  if (!serialTimes) return;
  constexpr uint64_t kUs = 1'000;
  const std::pair<const char*, uint64_t> delays[] = {{"flash_wd_us", p.flashNs},      {"eeprom_wd_us", p.eepromNs},
                                                     {"chip_erase_us", p.eraseNs},    {"fuse_wd_us", p.fuseNs},
                                                     {"lock_wd_us", p.lockNs ? p.lockNs : p.fuseNs}};
  for (const auto& [column, ns] : delays) d.Compare(chip, column, static_cast<uint32_t>(ns / kUs), NumberIn(row[column]));
}

// The records of the serial and high-voltage serial interfaces carry the
// published delays; the classic parallel records (ATtiny28) their own.
TEST(ReferenceAvr, EveryModelledPartHasThePublishedFactsAndDelays) {
  Differences d;
  std::set<std::string> unknown;
  for (const AvrPart& p : AvrParts()) {
    if (const ReferenceRow* row = ModelRowOf(p.name)) {
      CompareModel(d, p, *row, true);
    } else {
      unknown.insert(p.name);
    }
  }
  for (const AvrPart& p : AvrClassicParts()) {
    if (FindAvrPart(p.name) != nullptr) continue;  // compared above
    if (const ReferenceRow* row = ModelRowOf(p.name)) {
      CompareModel(d, p, *row, false);
    } else {
      unknown.insert(p.name);
    }
  }
  // The AT89S parts are the table's; the 12 V AT89C family is not.
  for (const At89Part& p : At89Parts()) {
    if (!p.name.starts_with("AT89S") && !p.name.starts_with("AT89LS")) continue;
    const ReferenceRow* row = RowOf(p.name);
    if (row == nullptr) {
      unknown.insert(p.name);
      continue;
    }
    const std::vector<uint8_t> signature = HexBytes((*row)["signature"]);
    for (size_t i = 0; i < 3 && i < signature.size(); ++i)
      d.Compare(p.name, "signature byte " + std::to_string(i), p.signature[i], signature[i], true);
    d.Compare(p.name, "flash_bytes", p.codeSize, NumberIn((*row)["flash_bytes"]));
  }
  EXPECT_EQ(d.list(), std::vector<std::string>{});
  ListUnknown("models", unknown);
}

// The comparison itself: a planted difference is named with chip, field and
// both values; a field the table leaves open compares nothing.
TEST(ReferenceAvr, ADifferenceNamesChipFieldAndBothValues) {
  AvrPart p = *FindAvrPart("ATmega16");
  p.flashBytes = 8192;
  p.fuseDefaults[1] = 0xD9;
  p.eraseNs = 4'000'000;
  Differences d;
  CompareModel(d, p, *RowOf("ATmega16"), true);
  EXPECT_EQ(d.list(), (std::vector<std::string>{"ATmega16: flash_bytes ours=8192 published=16384",
                                                "ATmega16: default fuse 1 ours=0xD9 published=0x99",
                                                "ATmega16: chip_erase_us ours=4000 published=9000"}));
  Differences lines;
  CompareLine(lines, {"ATmega64", "ATMEGA_ALL_ISP 1 #1E 96 03 00 len=65536 fus=2 cfg=17"}, *RowOf("ATmega64"));
  EXPECT_EQ(lines.list(), (std::vector<std::string>{"ATmega64: signature byte 2 ours=0x3 published=0x2",
                                                    "ATmega64: fus= ours=2 published=3"}));
  EXPECT_EQ(NumberIn("-(conf none; avrintel.c uP_table 4)"), 4u);
  EXPECT_EQ(NumberIn("-(none given)"), std::nullopt);
  EXPECT_EQ(Fuses("fuse=n/a"), (std::map<int, uint8_t>{}));
}

}  // namespace
