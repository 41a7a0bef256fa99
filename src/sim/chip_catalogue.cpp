#include "sim/chip_catalogue.h"

#include <cctype>
#include <functional>
#include <utility>

#include "sim/chips/eeprom_24c.h"
#include "sim/chips/eeprom_25.h"
#include "sim/chips/eprom_27.h"
#include "sim/chips/flash_25.h"
#include "sim/chips/flash_28f.h"
#include "sim/chips/flash_28sf.h"
#include "sim/chips/flash_29c.h"
#include "sim/chips/flash_29f.h"
#include "sim/chips/flash_status.h"
#include "sim/chips/logic_chip.h"

namespace {

std::string Upper(std::string text) {
  for (char& c : text) c = char(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

using Factory = std::function<std::shared_ptr<SimChip>()>;

template <typename Model, typename Description>
Factory Of(Description (*describe)()) {
  return [describe] { return std::make_shared<Model>(describe()); };
}

template <typename Model, typename Description>
Factory Of(Description (*describe)(bool), bool top) {
  return [describe, top] { return std::make_shared<Model>(describe(top)); };
}

const std::vector<std::pair<std::string, Factory>>& Parallel() {
  static const std::vector<std::pair<std::string, Factory>> table = {
      {"2716", [] { return std::make_shared<Eprom27>(Eprom2716()); }},
      {"2732", [] { return std::make_shared<Eprom27>(Eprom2732()); }},
      {"2764", [] { return std::make_shared<Eprom27>(Eprom2764()); }},
      {"27128", [] { return std::make_shared<Eprom27>(Eprom27128()); }},
      {"27C256", Of<Eprom27>(Eprom27C256)},
      {"27C512", Of<Eprom27>(Eprom27C512)},
      {"27C010", Of<Eprom27>(Eprom27C010)},
      {"27C020", Of<Eprom27>(Eprom27C020)},
      {"27C040", Of<Eprom27>(Eprom27C040)},
      {"27C080", Of<Eprom27>(Eprom27C080)},
      {"29F010", Of<Flash29f>(Flash29F010)},
      {"29F040", Of<Flash29f>(Flash29F040)},
      {"29F001T", Of<Flash29f>(Flash29F001, true)},
      {"29F001B", Of<Flash29f>(Flash29F001, false)},
      {"29F002T", Of<Flash29f>(Flash29F002, true)},
      {"29F002B", Of<Flash29f>(Flash29F002, false)},
      {"29F004T", Of<Flash29f>(Flash29F004, true)},
      {"29F004B", Of<Flash29f>(Flash29F004, false)},
      {"28F256A", Of<Flash28F>(Flash28F256A)},
      {"28F512", Of<Flash28F>(Flash28F512)},
      {"28F010", Of<Flash28F>(Flash28F010)},
      {"28F020", Of<Flash28F>(Flash28F020)},
      {"28F001BX-T", Of<BootBlockFlash>(Flash28F001BX, true)},
      {"28F001BX-B", Of<BootBlockFlash>(Flash28F001BX, false)},
      {"28F002BC-T", Of<BootBlockFlash>(Flash28F002BC, true)},
      {"28F002BC-B", Of<BootBlockFlash>(Flash28F002BC, false)},
      {"28SF040", Of<Flash28SF>(Flash28SF040)},
  };
  return table;
}

}  // namespace

std::shared_ptr<SimChip> MakeSimChipByName(const std::string& name) {
  const std::string wanted = Upper(name);
  for (const auto& [known, make] : Parallel()) {
    if (known == wanted) return make();
  }
  for (const auto& part : Flash29CParts()) {
    if (Upper(part.name) == wanted) return std::make_shared<Flash29C>(part);
  }
  for (const auto& part : Eeprom24Parts()) {
    if (Upper(part.name) == wanted) return std::make_shared<Eeprom24C>(part);
  }
  for (const auto& part : Flash25Parts()) {
    if (Upper(part.name) == wanted) return std::make_shared<Flash25>(part);
  }
  for (const auto& part : Eeprom25Parts()) {
    if (Upper(part.name) == wanted) return std::make_shared<Eeprom25>(part);
  }
  for (const auto& type : LogicChipTypes()) {
    if (Upper(type) == wanted) return MakeLogicChip(type);
  }
  return nullptr;
}

int StandardSocketRow(int pinCount) { return 21 - pinCount / 2; }
