// Another chip in the socket than the device line names: what erase and write
// must do with it, for every memory module that reads the identification first.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "link/contact_check.h"
#include "modules/memory/memory_session.h"

// The chip is selected and `untouched` holds. Each of `ops` (erase and write;
// write alone where a chip has no erase) logs `said` alone, asks once (no
// answer: Cancel), leaves the chip untouched and every pin unpowered; in
// continuous mode the first stops without asking; Yes goes on, and it reaches
// the chip.
inline void ExpectAnotherChipRefused(MemorySession& session, const std::string& said,
                                     const std::function<bool()>& untouched,
                                     const std::vector<int32_t>& ops = {kOpErase, kOpWrite}) {
  for (int32_t op : ops) {
    SCOPED_TRACE(op);
    session.ui.log.clear();
    session.ui.questions.clear();
    EXPECT_EQ(session.Run(op), 1);
    EXPECT_EQ(session.ui.LogTexts(), std::vector<std::string>{said});
    EXPECT_EQ(session.ui.questions.size(), 1u);
    EXPECT_TRUE(untouched()) << "nothing erased or written";
    EXPECT_TRUE(session.PowerIsOff());
  }

  AutoMode = 1;
  session.ui.questions.clear();
  session.ui.answers = {true};
  EXPECT_EQ(session.Run(ops.front()), 1);
  EXPECT_TRUE(session.ui.questions.empty()) << "continuous mode asks nothing";
  EXPECT_TRUE(untouched());
  AutoMode = 0;

  session.ui.log.clear();
  session.ui.answers = {true};
  session.Run(ops.front());
  EXPECT_EQ(session.ui.LogTexts().at(0), said);
  EXPECT_FALSE(untouched()) << "Yes goes on";
  session.ui.answers.clear();
}
