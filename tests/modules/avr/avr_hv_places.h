// Where the high-voltage parallel tests put an AVR model (the socket, turned
// round on older programmers, the adapters) and what they ask of the log and
// the data, shared by the tests of the parallel modules.
#pragma once

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ground/contract.h"
#include "ground/shell_state.h"
#include "link/link_state.h"

#include "modules/avr/avr_session.h"
#include "sim/chips/avr_parallel.h"
#include "sim/config_avr_parallel.h"

// kTqfp64: ATmega64/128 on the TQFP64 adapter for the at90s8535dip40std wiring
// (model 3100 on); kTurnedTqfp64 for the turned at90s8535dip40.
enum class HvPlace { kDip, kTurnedDip40, kLqfp32, kPlcc44, kTqfp64, kTurnedTqfp64 };

inline std::shared_ptr<AvrParallel> InsertParallel(AvrSession& session, const char* part, HvPlace place) {
  auto chip = std::make_shared<AvrParallel>(*FindAvrPart(part));
  switch (place) {
    case HvPlace::kDip:
      session.sim.InsertChip(chip, StandardSocketRow(chip->PinCount()));
      break;
    case HvPlace::kTurnedDip40:
      session.sim.InsertChip(chip, StandardSocketRow(40), 0, true);
      break;
    case HvPlace::kLqfp32:
      session.sim.InsertChipAt(chip, AvrLqfp32Placement(*chip));
      break;
    case HvPlace::kPlcc44:
      session.sim.InsertChipAt(chip, AvrPlcc44Placement(*chip));
      break;
    case HvPlace::kTqfp64:
      session.sim.InsertChip(AvrTqfp64Adapter(chip, "at90s8535dip40std"), 1);
      break;
    case HvPlace::kTurnedTqfp64:
      session.sim.InsertChip(AvrTqfp64Adapter(chip, "at90s8535dip40"), 1);
      break;
  }
  return chip;
}

// The listed line of a name, with a smaller len= to keep a test short (nullptr:
// the line's own).
inline std::string TailWithLength(const char* name, const char* list, const char* len) {
  std::string tail = ListedTail(name, list);
  if (len != nullptr && !tail.empty()) {
    const size_t at = tail.find("len=") + 4;
    tail.replace(at, tail.find(' ', at) - at, len);
  }
  return tail;
}

inline bool Logged(const AvrSession& session, const std::string& text) {
  const std::vector<std::string> log = session.ui.LogTexts();
  return std::find(log.begin(), log.end(), text) != log.end();
}

// A byte of `data` whose bit 2 the data wants at 0, from `from` down, that is
// not the first programmed byte of its page (the write reads that one back).
inline uint32_t StuckCandidate(const std::vector<uint8_t>& data, uint32_t from, uint32_t page) {
  for (uint32_t a = from;; --a) {
    if ((data[a] & 0x04) != 0) continue;
    uint32_t first = a - a % page;
    while (data[first] == 0xFF) ++first;
    if (first != a) return a;
  }
}

// On a chip filled with 0x00: erase, blank check, write, verify, and read back
// into a cleared buffer; blank check of the written chip fails at its first
// written address with that byte; the data area after the flash untouched.
// Returns the bytes written.
inline std::vector<uint8_t> ExpectFlashRoundTrip(AvrSession& session, AvrParallel& chip, uint32_t size) {
  std::fill(chip.core.flash.begin(), chip.core.flash.end(), 0x00);
  std::vector<uint8_t> data = TestPattern(size, size + 5);
  data[0] = 0xFF;  // the first written address is not the first byte
  data[1] = 0x5A;
  std::copy(data.begin(), data.end(), CodeBuffer);
  ErrorFlag = 1;  // a failure of before is no failure of this operation
  EXPECT_EQ(session.Run(kOpErase), 0) << session.LastLog();
  EXPECT_EQ(session.Run(kOpBlankCheck), 0) << session.LastLog();
  EXPECT_EQ(session.Run(kOpWrite), 0) << session.LastLog();
  EXPECT_TRUE(std::equal(data.begin(), data.end(), chip.core.flash.begin()));
  EXPECT_EQ(session.Run(kOpVerify), 0) << session.LastLog();
  EXPECT_EQ(session.Run(kOpBlankCheck), 1);
  EXPECT_EQ(ErrorAddress, 1);
  EXPECT_EQ(ErrorValue, 0x5A);
  std::fill(CodeBuffer, CodeBuffer + size, 0);
  CodeBuffer[size] = 0x77;
  EXPECT_EQ(session.Run(kOpRead), 0) << session.LastLog();
  EXPECT_TRUE(std::equal(data.begin(), data.end(), CodeBuffer));
  EXPECT_EQ(CodeBuffer[size], 0x77);
  return data;
}
