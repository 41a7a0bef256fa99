#include "sim/sim_configurations.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "ground/shell_state.h"
#include "link/bitstream.h"
#include "link/pin_map.h"
#include "support/sim_link.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

// A decoder that knows one module command: 0xC3 n, two bytes.
class CountingConfiguration : public SimConfiguration {
 public:
  explicit CountingConfiguration(int* executed) : executed_(executed) {}
  std::string Name() const override { return "counting"; }
  size_t CommandLength(const uint8_t* bytes, size_t) const override { return bytes[0] == 0xC3 ? 2 : 0; }
  void Execute(SimProgrammer&, const uint8_t*, size_t) override { ++*executed_; }

 private:
  // The counter lives in the test, so the count can still be read once another configuration has
  // taken over.
  int* executed_;
};

// Starts a load and sends data in 60-byte pieces, as the link does.
void SendBitstream(SimProgrammer& sim, const Bytes& data) {
  Bytes start = {0x0E, 0x21, 0, 0};
  sim.BulkOut(start.data(), start.size());
  for (size_t at = 0; at < data.size(); at += 60) {
    Bytes packet = {0x0E, 0x22, 0, 0};
    for (size_t i = at; i < at + 60; ++i) packet.push_back(i < data.size() ? data[i] : 0);
    sim.BulkOut(packet.data(), packet.size());
  }
}

Bytes StandIn(const std::string& name) {
  Bytes data = {0xFF};
  for (char c : std::string(kStandInTag) + name) data.push_back(uint8_t(c));
  // The zeros also supply the NUL that ends the name, so 0xFF, tag and name together must stay
  // below 100 bytes.
  data.resize(100, 0);
  return data;
}

TEST(SimConfigurations, TheRegisteredDecoderTakesOverWhenItsConfigurationLoads) {
  int executed = 0;
  RegisterSimConfiguration("Counting", [&] { return std::make_unique<CountingConfiguration>(&executed); });
  SimProgrammer sim;
  const Bytes command = {0xC3, 0x01};

  SendBitstream(sim, StandIn("COUNTING"));  // case does not matter
  EXPECT_EQ(sim.ConfigurationName(), "counting");
  sim.BulkOut(command.data(), command.size());
  EXPECT_EQ(executed, 1);
  EXPECT_TRUE(sim.errors.empty());

  // Another configuration without a decoder: known by name, its commands unknown.
  SendBitstream(sim, StandIn("other"));
  EXPECT_EQ(sim.ConfigurationName(), "other");
  sim.BulkOut(command.data(), command.size());
  EXPECT_EQ(executed, 1);
  EXPECT_EQ(sim.errors, (std::vector<std::string>{"unknown command 0xC3"}));

  // A maker's bitstream carries no tag: nothing known is loaded.
  SendBitstream(sim, Bytes(120, 0xFF));
  EXPECT_EQ(sim.ConfigurationName(), "");
  // The registered factory holds a reference to the local counter, so it has to go before the test
  // returns. The checks above are EXPECT, so a failing run reaches this line too.
  UnregisterSimConfiguration("counting");
}

TEST(SimConfigurations, StandInTagNeedsItsEnd) {
  Bytes data = StandIn("vtm2003");
  EXPECT_EQ(StandInName(data), "vtm2003");
  EXPECT_EQ(StandInName(Bytes(data.begin(), data.begin() + 10)), "");  // NUL not yet arrived
  data[0] = 0x00;
  EXPECT_EQ(StandInName(data), "");
}

// Reads a whole file.
Bytes Contents(const fs::path& path) {
  std::ifstream file(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(file), {});
}

std::set<std::string> Names(const fs::path& folder) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.insert(entry.path().filename().string());
  return names;
}

TEST(ShippedStandIns, EveryFolderHoldsEveryConfigurationTaggedWithItsName) {
  const fs::path data = QUOLVENDER_DATA;
  const std::set<std::string> names = Names(data / "BLib4");
  for (const char* folder : {"BLib", "BLib2", "BLib3"}) EXPECT_EQ(Names(data / folder), names) << folder;
  // The table carries no count; an entry named "end" closes it.
  for (const FpgaStringEntry* entry = fpgaString; std::string_view(entry->name) != "end"; ++entry) {
    EXPECT_TRUE(names.count(std::string(entry->name) + ".bit")) << entry->name;
  }
  for (const char* folder : {"BLib", "BLib2", "BLib3", "BLib4"}) {
    for (const std::string& name : names) {
      Bytes file = Contents(data / folder / name);
      // Whatever precedes the first 0xFF is header, and the tag is looked for from that byte on.
      auto ff = std::find(file.begin(), file.end(), 0xFF);
      ASSERT_LT(ff - file.begin(), 100) << folder << "/" << name;  // the header ends in time
      // A name without a dot is kept whole, since find then gives npos.
      EXPECT_EQ(StandInName(Bytes(ff, file.end())), name.substr(0, name.find('.'))) << folder << "/" << name;
    }
  }
}

TEST(ShippedStandIns, TheDefaultProgrammerLearnsEachConfigurationItLoads) {
  SimLinkScope scope(kSimDefaultModel, kSimDefaultFirmware);
  scope.Assume(kSimDefaultModel, kSimDefaultFirmware);
  const std::string saved = ProgramFolder;
  ProgramFolder = std::string(QUOLVENDER_DATA) + "/";
  scope.sim.recording = false;
  for (const std::string& name : Names(fs::path(QUOLVENDER_DATA) / "BLib4")) {
    LoadFpgaBitstream(name);
    EXPECT_EQ(scope.sim.ConfigurationName(), name.substr(0, name.find('.'))) << name;
  }
  ProgramFolder = saved;
  EXPECT_TRUE(scope.ui.messages.empty());
  EXPECT_TRUE(scope.ui.log.empty());
}

}  // namespace
