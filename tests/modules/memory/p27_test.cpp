// The UV EPROM module against EPROM models in the simulated socket.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "link/commands.h"
#include "sim/chips/eprom_27.h"
#include "sim/config_vtm2003.h"
#include "sim/sim_configurations.h"
#include "shell/ui_services.h"
#include "support/recording_ui.h"
#include "modules/memory/memory_session.h"

namespace {

struct Part {
  const char* name;  // shown name: "27C" in it picks the short default pulse
  const char* tail;
  std::function<EpromDescription()> model;
  int row;  // socket row of pin 1: 9, 7 and 5 for 24-, 28- and 32-pin chips
};

const Part kParts[] = {
    {"2716_25V", "P27 3", [] { return Eprom2716(25000); }, 9},
    {"2732A", "P27 5", [] { return Eprom2732(21000); }, 9},
    {"2764A", "P27 7 #89 08 00 00", [] { return Eprom2764(12500); }, 7},
    {"AT27C256R", "P27 13 #1E 8C 00 00", [] { return Eprom27C256(); }, 7},
    {"AT27C512R", "P27 14 #1E 0D 00 00", [] { return Eprom27C512(); }, 7},
    {"AT27C010", "P27 16 #1E 05 00 00", [] { return Eprom27C010(); }, 5},
};

// The shortest item of the pulse box that programs the part in one pulse.
int32_t PulseItemFor(const EpromDescription& d) {
  const uint64_t lengths[] = {kWait19, 2 * kWait19, kWait1A, 2 * kWait1A, 5 * kWait1A, 10 * kWait1A, 20 * kWait1A,
                              50 * kWait1A};
  for (int32_t item = 0; item < 8; ++item)
    if (lengths[item] >= d.programPulseNs) return item;
  return 7;
}

class P27Test : public testing::Test {
 protected:
  std::shared_ptr<Eprom27> Insert(const Part& part) {
    auto chip = std::make_shared<Eprom27>(part.model());
    session.sim.InsertChip(chip, part.row);
    return chip;
  }
  void Load(const std::vector<uint8_t>& bytes, uint32_t at = 0) {
    std::copy(bytes.begin(), bytes.end(), CodeBuffer + at);
  }
  std::string ResultLine() {
    session.ui.log.clear();
    ReportResult(ErrorFlag);
    return session.ui.log.empty() ? "" : session.ui.log.back().text;
  }

  MemorySession session;
};

TEST_F(P27Test, RoundTripsThroughChipsOfEverySize) {
  for (const Part& part : kParts) {
    SCOPED_TRACE(part.name);
    auto chip = Insert(part);
    ASSERT_TRUE(session.Select(part.name, part.tail));
    session.sim.recording = false;
    const uint32_t size = static_cast<uint32_t>(chip->memory.size());
    ASSERT_EQ(uint32_t(Options[65]), size - 1);
    Options[128] = PulseItemFor(chip->description());
    const std::vector<uint8_t> data = TestPattern(size, size);
    Load(data);

    EXPECT_EQ(session.Run(kOpBlankCheck), 0);
    EXPECT_EQ(session.Run(kOpWrite), 0);
    EXPECT_EQ(chip->memory, data);
    EXPECT_EQ(session.Run(kOpVerify), 0);

    std::memset(CodeBuffer, 0, size);
    Options[65] = 0;  // read takes whole blocks up to the end it is given and then resets the range
    EXPECT_EQ(session.Run(kOpRead), 0);
    EXPECT_TRUE(std::equal(data.begin(), data.begin() + 0x800, CodeBuffer)) << "the first two blocks";
    Options[65] = int32_t(size - 1);
    EXPECT_EQ(session.Run(kOpRead), 0);
    EXPECT_TRUE(std::equal(data.begin(), data.end(), CodeBuffer));
    EXPECT_EQ(std::vector<int32_t>(Options + 64, Options + 67), (std::vector<int32_t>{0, int32_t(size - 1), 0}));

    // A programmed chip is not blank at its first programmed byte.
    auto first = std::find_if(data.begin(), data.end(), [](uint8_t b) { return b != 0xFF; });
    EXPECT_EQ(session.Run(kOpBlankCheck), 1);
    EXPECT_EQ(ErrorAddress, first - data.begin());
    EXPECT_EQ(ErrorValue, *first);
    EXPECT_TRUE(session.PowerIsOff());
    EXPECT_TRUE(session.sim.errors.empty());
    session.sim.RemoveChip();
  }
}

}  // namespace
