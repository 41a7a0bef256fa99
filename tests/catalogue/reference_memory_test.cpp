// The memory chips of the shipped device lists and of the simulator's chip
// models against the published facts of tests/fixtures/reference/memory.tsv:
// identification bytes, size, and the page where a device line states one.
//
// A device line is a row's chip when its maker is the row's and its shown name,
// cut at the first '*', '(' or '_' (package and variant markers), is the row's
// part name, or becomes it by dropping "-..." endings from the right
// ("AM29F080B-X-DIP34" is the AM29F080B, "M25P05-A" stays the M25P05-A where
// the table knows it). A chip model is a row's chip when its name is the row's
// part name, or when it carries the row's identification bytes and the row's
// part name holds the model's name: a model named by its size ("27C256") is
// matched that way only (it stands for the M27C256B, whose signature it
// carries, not for every 27C256).
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "catalogue/device_list.h"
#include "ground/shell_state.h"
#include "link/link_state.h"
#include "modules/memory/memory_session.h"
#include "sim/chips/dataflash.h"
#include "sim/chips/eeprom_24c.h"
#include "sim/chips/eeprom_25.h"
#include "sim/chips/eeprom_28c.h"
#include "sim/chips/eeprom_3wire.h"
#include "sim/chips/eeprom_93c.h"
#include "sim/chips/eeprom_x5045.h"
#include "sim/chips/eprom_27.h"
#include "sim/chips/eprom_27e.h"
#include "sim/chips/eprom_27w.h"
#include "sim/chips/flash_25.h"
#include "sim/chips/flash_28f.h"
#include "sim/chips/flash_28sf.h"
#include "sim/chips/flash_29c.h"
#include "sim/chips/flash_29f.h"
#include "sim/chips/flash_29w.h"
#include "sim/chips/flash_and.h"
#include "sim/chips/flash_hub.h"
#include "sim/chips/flash_status.h"
#include "support/reference_table.h"

namespace {

using Bytes = std::vector<uint8_t>;

// One chip of the table, with the value chosen where its sources disagree.
struct Fact {
  std::string maker;
  std::string part;
  std::optional<uint8_t> makerId;
  Bytes deviceId;
  uint64_t size = 0;  // 0: not given
  uint32_t page = 0;
  int line = 0;
};

Bytes HexBytes(const std::string& text) {
  Bytes bytes;
  std::istringstream in(text);
  for (std::string word; in >> word;) bytes.push_back(static_cast<uint8_t>(std::stoul(word, nullptr, 16)));
  return bytes;
}

std::string Hex(const Bytes& bytes) {
  std::string text;
  for (uint8_t b : bytes) {
    char pair[4];
    std::snprintf(pair, sizeof pair, "%s%02X", text.empty() ? "" : " ", b);
    text += pair;
  }
  return text;
}

// The value of a column: the cell itself, or where it holds two sourced values
// ("60 [source] / 65 [source]") the one the chosen column names for it.
std::string Cell(const ReferenceRow& row, const std::string& column) {
  const std::string& cell = row[column];
  if (cell.find('[') == std::string::npos) return cell;
  std::vector<std::string> values;
  std::istringstream parts(cell);
  for (std::string part; std::getline(parts, part, '/');) {
    std::string value = part.substr(0, part.find('['));
    value.erase(value.find_last_not_of(' ') + 1);
    value.erase(0, value.find_first_not_of(' '));
    values.push_back(value);
  }
  // "column=value" entries, separated by ';'.
  std::istringstream chosen(row["chosen"]);
  for (std::string entry; std::getline(chosen, entry, ';');) {
    entry.erase(0, entry.find_first_not_of(' '));
    if (entry.rfind(column + "=", 0) != 0) continue;
    std::string value = entry.substr(column.size() + 1);
    EXPECT_NE(std::find(values.begin(), values.end(), value), values.end())
        << row["name"] << ": the chosen " << column << " " << value << " is none of the table's";
    return value;
  }
  ADD_FAILURE() << row["name"] << " (line " << row.line << "): two values of " << column
                << " and none chosen in the chosen column";
  return values.front();
}

const std::vector<Fact>& Facts() {
  static const std::vector<Fact> facts = [] {
    std::vector<Fact> list;
    for (const ReferenceRow& row : ReadReferenceTable("memory.tsv")) {
      Fact fact;
      const std::string& name = row["name"];
      fact.maker = name.substr(0, name.find(' '));
      fact.part = name.substr(name.find(' ') + 1);
      if (!row["maker_id"].empty()) fact.makerId = HexBytes(row["maker_id"]).at(0);
      fact.deviceId = HexBytes(Cell(row, "device_id_bytes"));
      const std::string size = Cell(row, "size_bytes");
      const std::string page = Cell(row, "page_bytes");
      if (!size.empty()) fact.size = std::stoull(size);
      if (!page.empty()) fact.page = static_cast<uint32_t>(std::stoul(page));
      fact.line = row.line;
      list.push_back(fact);
    }
    return list;
  }();
  return facts;
}

std::string Describe(const Fact& fact) {
  return fact.maker + " " + fact.part + " (memory.tsv line " + std::to_string(fact.line) + ")";
}

// --- Device lines ----------------------------------------------------------

struct ListedLine {
  ListedDevice device;
  std::string list;  // the first shipped list that holds it
};

// The programmer model and list variant that read each shipped list.
std::map<std::string, std::pair<int32_t, int32_t>> ListReaders() {
  std::map<std::string, std::pair<int32_t, int32_t>> readers;
  const int32_t models[] = {853, 2004, 2007, 2008, 2009, 2011, 2048, 2049, 3000, 81, 82, 159, 3100};
  for (int32_t model : models)
    for (int32_t variant : {0, 1}) readers.emplace(DeviceListFileName(model, variant), std::pair{model, variant});
  return readers;
}

// The memory lines of every shipped list, each (name and line) once: the lines
// of the memory categories, and the in-circuit lines of the families those use.
std::vector<ListedLine> MemoryLines() {
  std::vector<ListedLine> all;
  std::set<std::string> seen;
  for (const auto& [list, reader] : ListReaders()) {
    auto lines = ReadDeviceListFile(std::string(QUOLVENDER_PROGRAM_FOLDER) + list);
    EXPECT_TRUE(lines.has_value()) << list;
    for (const std::string& text : lines.value_or(std::vector<std::string>{})) {
      if (KindOfLine(text) != ListLineKind::Device) continue;
      auto device = ParseListedDevice(text);
      if (device && seen.insert(device->maker + " " + device->name + "," + device->tail).second)
        all.push_back({*device, list});
    }
  }
  std::set<std::string> memoryKeys;
  auto key = [](const ListedDevice& d) { return d.tail.substr(0, d.tail.find(' ')); };
  for (const auto& line : all)
    if (line.device.category == "EPR" || line.device.category == "EEP" || line.device.category == "SER")
      memoryKeys.insert(key(line.device));
  std::erase_if(all, [&](const ListedLine& line) { return !memoryKeys.count(key(line.device)); });
  return all;
}

const Fact* FactOfLine(const ListedDevice& device) {
  std::string part = device.name.substr(0, device.name.find_first_of("*(_"));
  for (;;) {
    for (const Fact& fact : Facts())
      if (fact.maker == device.maker && fact.part == part) return &fact;
    size_t dash = part.rfind('-');
    if (dash == std::string::npos) return nullptr;
    part.erase(dash);
  }
}

// A line whose second identification byte is 00 gives two 16-bit words, low
// byte first: maker, then device (the table gives the byte-mode device code,
// the low byte). No maker's device code is 00.
bool WordIdentification(const uint8_t (&id)[4]) { return id[1] == 0x00; }

// DataFlash in its default page mode: 8 more bytes each 256. The table gives
// the binary-page figures, which the lines of the binary-page family use.
bool DataFlashDefaultPages(const std::string& key) { return key == "AT45DB"; }

uint64_t DefaultPages(uint64_t binary) { return binary / 256 * 264; }

// Chips whose buffer holds more than their array, and why.
uint64_t BufferSizeOf(const Fact& fact) {
  // The 3 Mbit firmware hub's array sits at the top of a 4 Mbit address window:
  // buffer offsets are the addresses the chip decodes.
  if (fact.part == "SST49LF003A") return 512 * 1024;
  return fact.size;
}

// What a selected line gives against its fact; each difference names the
// field and both values.
std::vector<std::string> CompareLine(const ListedDevice& device, const Fact& fact) {
  std::vector<std::string> problems;
  const std::string key = device.tail.substr(0, device.tail.find(' '));
  if (device.tail.find('#') != std::string::npos && (fact.makerId || !fact.deviceId.empty())) {
    Bytes line(ExpectedId, ExpectedId + 4);
    Bytes maker = {line[0]}, id(line.begin() + 1, line.end());
    const bool words = WordIdentification(ExpectedId);
    if (words) {
      maker = {line[0], line[1]};
      id = {line[2]};
    }
    Bytes wantMaker = fact.makerId ? Bytes{*fact.makerId} : Bytes{};
    if (words && fact.makerId) wantMaker.push_back(0);
    id.resize(std::min(id.size(), fact.deviceId.size()));
    if (maker != wantMaker || id != fact.deviceId)
      problems.push_back("identification " + Hex(line) + ", the table " + Hex(wantMaker) + " / " + Hex(fact.deviceId));
  }
  const bool defaultPages = DataFlashDefaultPages(key);
  if (fact.size != 0) {
    const uint64_t size = uint64_t(uint32_t(ChipInfo[lastCodeAddress])) + 1;
    const uint64_t want = defaultPages ? DefaultPages(fact.size) : BufferSizeOf(fact);
    if (size != want)
      problems.push_back("size " + std::to_string(size) + " bytes, the table " + std::to_string(want));
  }
  const int32_t page = DeviceParam("pag=");
  if (fact.page != 0 && device.tail.find("pag=") != std::string::npos) {
    const uint64_t want = defaultPages ? DefaultPages(fact.page) : fact.page;
    if (uint64_t(page) != want) problems.push_back("page " + std::to_string(page) + ", the table " + std::to_string(want));
  }
  return problems;
}

TEST(ReferenceMemory, EveryDeviceLineOfAKnownChipHasItsPublishedFacts) {
  const auto readers = ListReaders();
  std::vector<ListedLine> lines = MemoryLines();
  std::stable_sort(lines.begin(), lines.end(),
                   [&](const ListedLine& a, const ListedLine& b) { return readers.at(a.list) < readers.at(b.list); });
  std::vector<std::string> unknown;
  size_t compared = 0;
  std::unique_ptr<MemorySession> session;
  int32_t sessionModel = -1;
  for (const ListedLine& line : lines) {
    const ListedDevice& device = line.device;
    const Fact* fact = FactOfLine(device);
    if (fact == nullptr) {
      unknown.push_back(device.maker + " " + device.name);
      continue;
    }
    const auto [model, variant] = readers.at(line.list);
    if (model != sessionModel) {
      session.reset();
      session = std::make_unique<MemorySession>(model);
      sessionModel = model;
    }
    ListVariant = variant;
    ChipInfo[lastCodeAddress] = 0;
    ASSERT_TRUE(session->Select(device.name, device.tail)) << device.tail;
    ++compared;
    for (const std::string& problem : CompareLine(device, *fact))
      ADD_FAILURE() << device.maker << " " << device.name << " (" << line.list << ": " << device.tail
                    << "): " << problem << " (" << Describe(*fact) << ")";
  }
  EXPECT_GT(compared, 400u);
  std::ostringstream message;
  message << unknown.size() << " memory device lines name chips the reference table does not know:";
  for (const std::string& name : unknown) message << " " << name << ";";
  std::cout << message.str() << "\n";
}

// --- Chip models -----------------------------------------------------------

struct ModelFact {
  std::string source;  // the model's file
  std::string name;
  uint64_t size;
  std::optional<uint8_t> makerId;
  Bytes deviceId;  // first byte first; 16-bit codes low byte first
  bool defaultPages = false;  // a DataFlash in its default page mode
};

Bytes Word(uint16_t code) { return code > 0xFF ? Bytes{uint8_t(code), uint8_t(code >> 8)} : Bytes{uint8_t(code)}; }

ModelFact WithId(std::string source, std::string name, uint64_t size, uint8_t maker, Bytes device) {
  return {std::move(source), std::move(name), size, maker, std::move(device)};
}
ModelFact WithoutId(std::string source, std::string name, uint64_t size) {
  return {std::move(source), std::move(name), size, std::nullopt, {}};
}

// A 25-series part's identification: what 9F answers, else 15 or 90 (maker and
// device), else only the signature of AB.
ModelFact Flash25Fact(const Flash25Part& part) {
  for (uint8_t opcode : {0x9F, 0x15, 0x90})
    for (const Flash25Id& id : part.ids)
      if (id.opcode == opcode)
        return WithId("flash_25", part.name, part.size, id.bytes.at(0), Bytes(id.bytes.begin() + 1, id.bytes.end()));
  for (const Flash25Id& id : part.ids)
    if (id.opcode == 0xAB) return {"flash_25", part.name, part.size, std::nullopt, id.bytes};
  return WithoutId("flash_25", part.name, part.size);
}

std::vector<ModelFact> ModelFacts() {
  std::vector<ModelFact> models;
  auto eprom = [&](const std::string& source, const EpromDescription& d) {
    if (d.hasSignature)
      models.push_back(WithId(source, d.name, d.size, d.manufacturerId, {d.deviceId}));
    else
      models.push_back(WithoutId(source, d.name, d.size));
  };
  for (const EpromDescription& d : {Eprom2716(), Eprom2732(), Eprom2764(), Eprom27128(), Eprom27C256(), Eprom27C512(),
                                    Eprom27C010(), Eprom27C020(), Eprom27C040(), Eprom27C080(), Eprom57C51C(),
                                    Eprom57C71C()})
    eprom("eprom_27", d);
  for (const EeEpromDescription& d : EeEpromParts()) eprom("eprom_27e", d.eprom);
  for (const WordEpromDescription& d : WordEpromParts())
    models.push_back(WithId("eprom_27w", d.name, uint64_t(d.words) * 2, d.manufacturerId, {d.deviceId}));
  for (const Flash25Part& part : Flash25Parts()) models.push_back(Flash25Fact(part));
  for (const DataFlashPart& part : DataFlashParts()) {
    models.push_back(WithId("dataflash", part.name, uint64_t(part.pages) * part.pageSize, 0x1F,
                            {part.deviceId[0], part.deviceId[1]}));
    models.back().defaultPages = part.pageSize % 264 == 0;
  }
  for (const Flash28FDescription& d : {Flash28F256A(), Flash28F512(), Flash28F010(), Flash28F020()})
    models.push_back(WithId("flash_28f", d.name, d.size, d.manufacturerId, {d.deviceId}));
  const Flash28SFDescription sf = Flash28SF040();
  models.push_back(WithId("flash_28sf", sf.name, sf.size, sf.manufacturerId, {sf.deviceId}));
  for (const Flash29CDescription& d : Flash29CParts())
    models.push_back(WithId("flash_29c", d.name, d.size, d.manufacturerId, {d.deviceId}));
  for (const FlashDescription& d : {Flash29F010(), Flash29F040(), Flash39VF010(), Flash39SF040(), Flash29F001(true),
                                    Flash29F001(false), Flash29F002(true), Flash29F002(false), Flash29F004(true),
                                    Flash29F004(false)})
    models.push_back(WithId("flash_29f", d.name, d.size, d.manufacturerId, {d.deviceId}));
  for (const std::string& name : WideFlashPartNames()) {
    const WideFlashDescription d = WideFlashPart(name);
    models.push_back(WithId("flash_29w", d.name, d.size, uint8_t(d.manufacturerId), Word(d.deviceId)));
  }
  const AndFlashDescription hn = FlashHN29V25611();
  models.push_back(WithId("flash_and", hn.name, 0, uint8_t(hn.manufacturerId), Word(hn.deviceId)));
  for (const std::string& name : FirmwareHubPartNames()) {
    if (name.rfind("SST49LF", 0) == 0) {
      const JedecHubDescription d = FlashSst49lf(name);
      models.push_back(WithId("flash_hub", d.name, d.size - d.firstAddress, d.manufacturerId, {d.deviceId}));
      continue;
    }
    const StatusFlashDescription d = name.rfind("AT49LL", 0) == 0 ? FlashAt49ll(name) : Flash82802(name);
    models.push_back(WithId("flash_hub", d.name, d.size, uint8_t(d.manufacturerId), Word(d.deviceId)));
  }
  for (const StatusFlashDescription& d : {Flash28F001BX(true), Flash28F001BX(false), Flash28F002BC(true),
                                          Flash28F002BC(false)})
    models.push_back(WithId("flash_status", d.name, d.size, uint8_t(d.manufacturerId), Word(d.deviceId)));
  for (const std::string& name : BlockEraseFlashPartNames()) {
    const StatusFlashDescription d = BlockEraseFlashPart(name);
    models.push_back(WithId("flash_status", d.name, d.size, uint8_t(d.manufacturerId), Word(d.deviceId)));
  }
  for (const Eeprom24Part& part : Eeprom24Parts()) models.push_back(WithoutId("eeprom_24c", part.name, part.size));
  for (const Eeprom25Part& part : Eeprom25Parts()) models.push_back(WithoutId("eeprom_25", part.name, part.size));
  for (const Eeprom25Part& part : X5045Parts()) models.push_back(WithoutId("eeprom_x5045", part.name, part.size));
  for (const Eeprom28Description& d : Eeprom28Parts()) models.push_back(WithoutId("eeprom_28c", d.name, d.size));
  for (const Eeprom93Part& part : Eeprom93Parts()) models.push_back(WithoutId("eeprom_93c", part.name, part.size));
  for (const ThreeWirePart& part : ThreeWireParts())
    models.push_back(WithoutId("eeprom_3wire", part.name, uint64_t(part.words) * 2));
  return models;
}

bool SameId(const ModelFact& model, const Fact& fact) {
  if (!model.makerId || !fact.makerId || *model.makerId != *fact.makerId || fact.deviceId.empty()) return false;
  return model.deviceId.size() >= fact.deviceId.size() &&
         std::equal(fact.deviceId.begin(), fact.deviceId.end(), model.deviceId.begin());
}

std::vector<std::string> CompareModel(const ModelFact& model, const Fact& fact, bool byName) {
  std::vector<std::string> problems;
  if (byName && (fact.makerId || !fact.deviceId.empty()) && (model.makerId || !model.deviceId.empty())) {
    Bytes id(model.deviceId.begin(), model.deviceId.begin() + std::min(model.deviceId.size(), fact.deviceId.size()));
    if (model.makerId != fact.makerId || id != fact.deviceId) {
      Bytes have = model.makerId ? Bytes{*model.makerId} : Bytes{};
      Bytes want = fact.makerId ? Bytes{*fact.makerId} : Bytes{};
      problems.push_back("identification " + Hex(have) + " / " + Hex(model.deviceId) + ", the table " + Hex(want) +
                         " / " + Hex(fact.deviceId));
    }
  }
  const uint64_t want = model.defaultPages ? DefaultPages(fact.size) : fact.size;
  if (fact.size != 0 && model.size != 0 && model.size != want)
    problems.push_back("size " + std::to_string(model.size) + " bytes, the table " + std::to_string(want));
  return problems;
}

TEST(ReferenceMemory, EveryChipModelOfAKnownChipHasItsPublishedIdentificationAndSize) {
  std::vector<std::string> unknown;
  for (const ModelFact& model : ModelFacts()) {
    const bool sizeName = std::isdigit(static_cast<unsigned char>(model.name[0])) != 0;
    std::vector<const Fact*> byName, byId;
    for (const Fact& fact : Facts()) {
      if (!sizeName && fact.part == model.name) byName.push_back(&fact);
      if (SameId(model, fact) && fact.part.find(model.name) != std::string::npos) byId.push_back(&fact);
    }
    const bool named = !byName.empty();
    const std::vector<const Fact*>& facts = named ? byName : byId;
    if (facts.empty()) unknown.push_back(model.source + " " + model.name);
    for (const Fact* fact : facts)
      for (const std::string& problem : CompareModel(model, *fact, named))
        ADD_FAILURE() << "chip model " << model.name << " (src/sim/chips/" << model.source << "): " << problem << " ("
                      << Describe(*fact) << (named ? "" : ", found by its identification") << ")";
  }
  std::ostringstream message;
  message << unknown.size() << " memory chip models stand for chips the reference table does not know:";
  for (const std::string& name : unknown) message << " " << name << ";";
  std::cout << message.str() << "\n";
}

// The matching itself, on a few names: markers cut, endings dropped only as far
// as a row is found, and the maker must be the row's.
TEST(ReferenceMemory, ALineIsMatchedByItsMakerAndItsPartName) {
  const struct {
    const char* maker;
    const char* name;
    const char* part;  // nullptr: no row
  } cases[] = {
      {"AMD", "AM29F080B-X-DIP34", "AM29F080B"},
      {"AMD", "AM29LV160DB*48TSOP", "AM29LV160DB"},
      {"INTEL", "28F001BX-T-X", "28F001BX-T"},
      {"ATMEL", "AT93C46(x16)", "AT93C46"},
      {"HITACHI", "HN58C256A_32pin", "HN58C256A"},
      {"ST", "M25P05-A", "M25P05-A"},
      {"ST", "M25P05", "M25P05"},
      {"GENERIC", "27C2048", nullptr},
      {"ATMEL", "M25P05", nullptr},
  };
  for (const auto& c : cases) {
    ListedDevice device{"SER", c.maker, c.name, ""};
    const Fact* fact = FactOfLine(device);
    if (c.part == nullptr) {
      EXPECT_EQ(fact, nullptr) << c.name;
      continue;
    }
    ASSERT_NE(fact, nullptr) << c.name;
    EXPECT_EQ(fact->part, c.part) << c.name;
  }
}

}  // namespace
