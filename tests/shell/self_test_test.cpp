#include "shell/self_test.h"

#include <gtest/gtest.h>

#include "link/link_state.h"
#include "support/sim_link.h"

namespace {

TEST(CheckProgrammerState, JudgesTheStateReplyByModelAndFirmware) {
  const struct {
    int32_t model;
    const char* firmware;
    const char* reply;  // nullptr: the programmer is not asked
    int32_t result;
  } cases[] = {
      {853, "4.00", nullptr, 0},    // cannot tell
      {2004, "5.00", nullptr, 0},   // firmware 5 before model 2009
      {3000, "6.00", "4", 0},
      {3000, "6.00", "l", 11},
      {2009, "5.00", "3", 11},
      {2049, "2.00", "lh", 0},
      {2049, "2.00", "x", 11},
      {3000, "2.00", "3", 0},
      {3100, "1.00", "3", 0},
      {2006, "2.00", "3", 11},
      {2006, "2.00", "l", 0},
  };
  for (const auto& c : cases) {
    SimLinkScope link(c.model, c.firmware);
    link.Assume(c.model, c.firmware);
    if (c.reply) link.sim.stateReply = c.reply;
    ErrorFlag = 1;
    EXPECT_EQ(CheckProgrammerState(), c.result) << c.model << " " << c.firmware << " " << (c.reply ? c.reply : "");
    EXPECT_EQ(SelfTestError, c.result);
    EXPECT_EQ(ErrorFlag, 0);
    EXPECT_EQ(link.sim.TraceWith("param 0x25").size(), c.reply ? 1u : 0u) << c.model;
  }
}

}  // namespace
