// The page-writing 24-series module against 24C models in the simulated socket.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "link/commands.h"
#include "modules/memory/i2c_session.h"
#include "shell/shell_state.h"
#include "shell/ui_services.h"

namespace {

struct Part {
  const char* model;
  const char* tail;
};

// One-byte addresses with and without block bits, two-byte addresses, the block
// bit of the 24C1024, and the X24C01's address in its device byte.
const Part kParts[] = {
    {"24C01A", "P24 1"}, {"24C02", "P24 2"},  {"24C04", "P24 3"},   {"24C08", "P24 4"},
    {"24C16", "P24 5"},  {"24C32", "P24 6"},  {"24C256", "P24 9"},  {"24C1024", "P24 11"},
    {"X24C01", "P24 12"},
};

class P24Test : public testing::Test {
 protected:
  I2cSession session;
};

TEST_F(P24Test, RoundTripsThroughChipsOfEveryAddressForm) {
  for (const Part& part : kParts) {
    SCOPED_TRACE(part.model);
    auto chip = session.Insert(part.model);
    ASSERT_TRUE(chip);
    ASSERT_TRUE(session.Select(part.model, part.tail));
    session.sim.recording = false;
    const uint32_t size = chip->part().size;
    EXPECT_EQ(uint32_t(ChipInfo[0]), size - 1);
    const std::vector<uint8_t> data = TestPattern(size, size);
    session.Load(data);

    auto t0 = std::chrono::steady_clock::now();
    ErrorFlag = 1;
    EXPECT_EQ(session.Run(kOpWrite), 0);
    auto t1 = std::chrono::steady_clock::now();
    EXPECT_TRUE(chip->memory == data);
    EXPECT_EQ(session.Run(kOpVerify), 0);
    auto t2 = std::chrono::steady_clock::now();
    for (int32_t mode : {0, 1}) {  // byte by byte, sequential
      SCOPED_TRACE(mode);
      Options[130] = mode;
      std::memset(CodeBuffer, 0, size);
      EXPECT_EQ(session.Run(kOpRead), 0);
      EXPECT_TRUE(session.BufferHolds(data));
    }
    auto t3 = std::chrono::steady_clock::now();
    std::printf("%s w %lld v %lld r %lld\n", part.model, (long long)std::chrono::duration_cast<std::chrono::milliseconds>(t1-t0).count(),(long long)std::chrono::duration_cast<std::chrono::milliseconds>(t2-t1).count(),(long long)std::chrono::duration_cast<std::chrono::milliseconds>(t3-t2).count());
    EXPECT_TRUE(session.PowerIsOff());
    EXPECT_TRUE(session.sim.errors.empty());
    session.sim.RemoveChip();
  }
}

}  // namespace
