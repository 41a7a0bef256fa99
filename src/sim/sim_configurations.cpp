#include "sim/sim_configurations.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <string_view>

#include "link/pin_map.h"
#include "sim/config_i2c24c.h"
#include "sim/config_at25spi.h"
#include "sim/config_ictest.h"
#include "sim/config_pld.h"
#include "sim/config_vtm2003.h"

namespace {

constexpr size_t kLongestName = 200;

std::string Lower(std::string text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  }
  return text;
}

// Decoders the simulator always knows; named here so that the linker keeps them
// (tests may replace them).
std::map<std::string, SimConfigurationFactory> BuiltInDecoders() {
  std::map<std::string, SimConfigurationFactory> decoders = {
      {"i2c24c", MakeI2c24cConfiguration},
      {"i2c24isp", MakeI2c24IspConfiguration},
      {"at25spi", MakeAt25SpiConfiguration},
      {"ac25dip8", MakeAc25Dip8Configuration},
      {"at25isp", MakeAt25IspConfiguration},
      {"ictest", MakeIcTestConfiguration},
      {"vtm2003", MakeVtm2003Configuration},
  };
  for (const PldWiring& wiring : PldWirings()) {
    decoders[Lower(wiring.name)] = [&wiring] { return MakePldConfiguration(wiring); };
  }
  return decoders;
}

std::map<std::string, SimConfigurationFactory>& Registry() {
  static std::map<std::string, SimConfigurationFactory> registry = BuiltInDecoders();
  return registry;
}

// A configuration nobody has written a decoder for yet: it is known by name only.
class UndecodedConfiguration : public SimConfiguration {
 public:
  explicit UndecodedConfiguration(std::string name) : name_(std::move(name)) {}
  std::string Name() const override { return name_; }

 private:
  std::string name_;
};

}  // namespace

void RegisterSimConfiguration(const std::string& name, SimConfigurationFactory factory) {
  Registry()[Lower(name)] = std::move(factory);
}

void UnregisterSimConfiguration(const std::string& name) { Registry().erase(Lower(name)); }

std::unique_ptr<SimConfiguration> MakeSimConfiguration(const std::string& name) {
  auto it = Registry().find(Lower(name));
  if (it != Registry().end() && it->second) {
    if (std::unique_ptr<SimConfiguration> decoder = it->second()) return decoder;
  }
  return std::make_unique<UndecodedConfiguration>(name);
}

std::string StandInName(const std::vector<uint8_t>& data) {
  const size_t tag = std::strlen(kStandInTag);
  if (data.size() < 1 + tag || data[0] != 0xFF) return "";
  if (std::memcmp(data.data() + 1, kStandInTag, tag) != 0) return "";
  const size_t first = 1 + tag;
  const size_t last = std::min(data.size(), first + kLongestName + 1);
  for (size_t i = first; i < last; ++i) {
    if (data[i] == 0) return std::string(data.begin() + std::ptrdiff_t(first), data.begin() + std::ptrdiff_t(i));
  }
  return "";
}

std::string PinMapName(const std::vector<uint8_t>& blocks) {
  if (blocks.size() != kPinMapBytes) return "";
  for (const FpgaStringEntry* entry = fpgaString; std::string_view(entry->name) != "end"; ++entry) {
    PinMapRecord map;
    if (!ParsePinMap(entry->text, map)) continue;
    const auto expected = PinMapBlocks(map);
    if (std::equal(expected.begin(), expected.end(), blocks.begin())) return entry->name;
  }
  return "";
}
