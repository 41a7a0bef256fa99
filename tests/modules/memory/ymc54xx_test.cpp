// The byte-writing 24-series module against 24C models in the simulated socket.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "link/commands.h"
#include "modules/memory/i2c_session.h"
#include "shell/shell_state.h"
#include "shell/ui_services.h"

namespace {

class Ymc54xxTest : public testing::Test {
 protected:
  I2cSession session;
};

TEST_F(Ymc54xxTest, RoundTrips) {
  const struct {
    const char* model;
    const char* tail;
  } parts[] = {{"24C02", "YMC54XX 2"}, {"24C04", "YMC54XX 3"}, {"24C16", "YMC54XX 5"}, {"24C32", "YMC54XX 6"}, {"X24C01", "YMC54XX 12"}};
  for (const auto& part : parts) {
    SCOPED_TRACE(part.model);
    auto chip = session.Insert(part.model);
    ASSERT_TRUE(session.Select(part.model, part.tail));
    session.sim.recording = false;
    const uint32_t size = chip->part().size;
    const std::vector<uint8_t> data = TestPattern(size, size + 1);
    session.Load(data);
    EXPECT_EQ(session.Run(kOpWrite), 0);
    EXPECT_TRUE(chip->memory == data);
    EXPECT_EQ(session.Run(kOpVerify), 0) << std::hex << ErrorAddress << " " << ErrorValue;
    std::memset(CodeBuffer, 0, size);
    EXPECT_EQ(session.Run(kOpRead), 0);
    EXPECT_TRUE(session.BufferHolds(data));
    EXPECT_TRUE(session.PowerIsOff());
    EXPECT_TRUE(session.sim.errors.empty());
    session.sim.RemoveChip();
  }
}

}  // namespace
