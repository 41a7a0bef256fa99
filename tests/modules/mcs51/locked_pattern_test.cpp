// A verify against what a locked 8051 read left in the buffer: nothing but the
// lock's pattern, so the compare passes. One module of each way the frame
// tells a locked chip from a blank one: the signature (hidden by the lock
// too), the lock read, and neither.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ground/contract.h"
#include "ground/shell_state.h"
#include "ground/ui_services.h"
#include "modules/mcs51/mcs51_session.h"
#include "shell/operations.h"
#include "sim/chip_catalogue.h"
#include "sim/chips/at89c2051.h"
#include "sim/chips/w79e_core.h"

namespace {

constexpr const char* kLocked = "ИМС защищена!";
constexpr const char* kMaybeLocked = "Возможно не снята защита ИМС!";

// A part in the socket, chosen by its line; `lock` hides its code as its lock
// bits do.
struct Part {
  std::function<bool()> lock;
  size_t size = 0;
};

Part PutAt89c52(Mcs51Session& session) {
  auto chip = session.Insert("AT89C52");
  if (chip == nullptr || !session.SelectListed("AT89C52")) return {};
  return {[chip] { return (chip->lockBits = 0b011) != 0; }, chip->code.size()};
}

Part PutAt89c2051(Mcs51Session& session) {
  auto chip = std::make_shared<At89cX051>(*FindAt89cX051Part("AT89C2051"));
  session.sim.InsertChip(chip, StandardSocketRow(20));
  if (!session.Select("89C2051", "P2051 2")) return {};
  return {[chip] { return (chip->lockBits = 0b11) != 0; }, chip->code.size()};
}

Part PutW79e2051(Mcs51Session& session) {
  auto chip = MakeW79eChip("W79E2051");
  const W79ePart& p = chip->part();
  session.sim.InsertChip(chip, p.rowBelow3100 != 0 ? p.rowBelow3100 : p.row);
  if (!session.Select("W79E2051", "W79E2051 1 len=2048 vcc=5000")) return {};
  return {[chip] {
            // The code lock bit of its configuration byte, programmed (0).
            auto& config = chip->Cells(W79eSpace::Config);
            config[size_t(chip->part().lockByte)] &= uint8_t(~chip->part().lockMask);
            return true;
          },
          chip->Cells(W79eSpace::Code).size()};
}

// One operation with the result line the shell would write after it.
struct Outcome {
  int32_t error;
  std::vector<std::string> log;
};
Outcome RunReported(Mcs51Session& session, int32_t op) {
  session.ui.log.clear();
  ClearResultNote();
  ErrorFlag = 0;
  const int32_t error = session.Run(op);
  ReportResult(error);
  return {error, session.ui.LogTexts()};
}

bool Has(const std::vector<std::string>& log, const std::string& line) {
  return std::find(log.begin(), log.end(), line) != log.end();
}

struct Case {
  const char* what;
  Part (*put)(Mcs51Session&);
  // The verify over the locked pattern: fails (true) or ends done saying so.
  bool fails;
  const char* said;
  // A blank chip verified against an erased buffer: its result line.
  const char* blankLine;
};

const Case kCases[] = {
    {"AT89C52: the lock hides the signature", PutAt89c52, true, kMaybeLocked, "Сделано."},
    {"AT89C2051: no lock read", PutAt89c2051, false, kMaybeLocked, "Сделано. Возможно не снята защита ИМС!"},
    {"W79E2051: the lock is read", PutW79e2051, true, kLocked, "Сделано."},
};

// A written chip, locked, read into a cleared buffer (which takes the lock's
// 0xFF), then verified against it: the verify says the chip is or may be
// locked. A blank chip verified against an erased buffer passes; where no lock
// read tells it from a locked one, its result line says it may be protected.
TEST(Mcs51LockedPattern, AVerifyOverTheLockedPatternSaysSo) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    {
      Mcs51Session session;
      const Part part = c.put(session);
      ASSERT_GT(part.size, 0u);
      std::memset(CodeBuffer, 0xFF, part.size);
      const Outcome blank = RunReported(session, kOpVerify);
      EXPECT_EQ(blank.error, 0);
      EXPECT_EQ(blank.log.back(), c.blankLine) << testing::PrintToString(blank.log);
    }
    Mcs51Session session;
    const Part part = c.put(session);
    ASSERT_GT(part.size, 0u);
    const std::vector<uint8_t> image = TestPattern(part.size, 7);
    Load(image);
    ASSERT_EQ(RunReported(session, kOpWrite).error, 0);
    ASSERT_EQ(RunReported(session, kOpVerify).log.back(), "Сделано.") << "unlocked, the image verifies plainly";
    ASSERT_TRUE(part.lock());

    std::memset(CodeBuffer, 0x00, part.size);
    const Outcome read = RunReported(session, kOpRead);
    EXPECT_TRUE(Has(read.log, c.said)) << testing::PrintToString(read.log);

    std::memset(CodeBuffer, 0xFF, part.size);
    const Outcome verify = RunReported(session, kOpVerify);
    EXPECT_TRUE(Has(verify.log, c.said)) << testing::PrintToString(verify.log);
    if (c.fails) {
      EXPECT_EQ(verify.error, 1);
    } else {
      EXPECT_EQ(verify.error, 0);
      EXPECT_EQ(verify.log.back(), "Сделано. Возможно не снята защита ИМС!");
    }
    EXPECT_TRUE(session.PowerIsOff());
  }
}

}  // namespace
