// The two routines modules of several families share: the counted pause and the
// UART byte.
#include "modules/shared_routines.h"

#include <gtest/gtest.h>

#include <vector>

#include "link/commands.h"
#include "support/sim_link.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Each count's waits leave in one write with what was queued before them; a
// pause of nothing only flushes; and nothing queued, no wait, sends nothing.
TEST(WaitSteps, ShortWaitsBelowTenLongWaitsByTensFromTen) {
  const struct {
    int32_t count;
    Bytes waits;
  } cases[] = {
      {-1, {}},
      {0, {}},
      {9, Bytes(9, 0x1A)},
      {10, {0x1B}},
      {15, {0x1B}},
      {19, {0x1B}},
      {29, {0x1B, 0x1B}},
  };
  SimLinkScope scope(3000, "6.00");
  scope.Assume(3000, "6.00");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.count);
    scope.sim.ClearRecord();
    PutCmd2(0x08, 3);
    WaitSteps(c.count);
    Bytes expected{0x08, 3};
    expected.insert(expected.end(), c.waits.begin(), c.waits.end());
    EXPECT_EQ(scope.sim.writes, std::vector<Bytes>{expected});
    EXPECT_EQ(CommandLength, 0u);
  }
  scope.sim.ClearRecord();
  WaitSteps(0);
  EXPECT_TRUE(scope.sim.writes.empty());
  EXPECT_TRUE(scope.sim.errors.empty());
}

// A two-byte command never straddles a packet: one byte short of the boundary
// it gets one pad byte; nothing is sent.
TEST(UartSendByte, QueuedWithOnePadByteOneShortOfAPacket) {
  for (uint32_t before : {63u, 127u, 0u, 62u}) {
    SCOPED_TRACE(before);
    ResetCommandQueue();
    for (uint32_t i = 0; i < before; ++i) PutCmd1(0x1A);
    UartSendByte(0x5A);
    const uint32_t pad = before % 64 == 63 ? 1 : 0;
    ASSERT_EQ(CommandLength, before + pad + 2);
    if (pad != 0) {
      EXPECT_EQ(CommandBuffer[before], 0x00);
    }
    EXPECT_EQ(CommandBuffer[before + pad], 0x68);
    EXPECT_EQ(CommandBuffer[before + pad + 1], 0x5A);
  }
  ResetCommandQueue();
}

}  // namespace
