// Another AVR than the device line's in the socket, through each way the AVR
// modules reach a chip (high-voltage parallel, its classic and named-pin forms,
// high-voltage serial, serial): erase and write read the signature first and
// ask, naming both; answered no, nothing reaches the chip's memory and the step
// says it was cancelled; answered yes, the operator's choice goes on.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "ground/contract.h"
#include "ground/shell_state.h"
#include "link/link_state.h"
#include "modules/avr/avr_session.h"
#include "sim/chips/avr_hvsp.h"
#include "sim/chips/avr_parallel.h"

namespace {

// Picks the chip model that Insert builds and the socket row it goes to, so each Case reaches its
// chip by the programming method under test.
enum class Seat { kSerialSocket, kParallel, kHvspRow17 };

struct Case {
  const char* name;  // the line's shown name
  const char* list;
  const char* part;  // the chip in the socket: another one
  Seat seat;
  int32_t model;
  const char* firmware;
  // The full log line, compared for equality: first the ID expected for the selected line, then
  // the one read from the chip in the socket.
  const char* question;  // what the log names
};

// GoogleTest finds this overload by argument-dependent lookup and uses it to name the failing
// case; without it the struct would print as raw bytes.
void PrintTo(const Case& c, std::ostream* os) { *os << c.name << " with " << c.part << " in the socket"; }

// The reference returned points into a chip whose local shared_ptr ends here, so it relies on the
// simulator holding the chip and must not be used after the session is gone.
AvrCore& Insert(AvrSession& session, const Case& c) {
  if (c.seat == Seat::kSerialSocket) return session.Insert(c.part, AvrPlace::kSocket)->core;
  if (c.seat == Seat::kHvspRow17) {
    auto chip = std::make_shared<AvrHvsp>(*FindAvrPart(c.part));
    session.sim.InsertChip(chip, 17);
    return chip->core;
  }
  // A part with no classic entry gives null here and falls back to FindAvrPart, whose result is
  // dereferenced unchecked, so a new Case must name a part the catalogue knows.
  const AvrPart* classic = FindAvrClassicPart(c.part);
  auto chip = std::make_shared<AvrParallel>(classic != nullptr ? *classic : *FindAvrPart(c.part));
  session.sim.InsertChip(chip, StandardSocketRow(chip->PinCount()));
  return chip->core;
}

bool Logged(const AvrSession& session, const std::string& text) {
  const auto log = session.ui.LogTexts();
  return std::find(log.begin(), log.end(), text) != log.end();
}

class AvrSignatureCheck : public testing::TestWithParam<Case> {};

TEST_P(AvrSignatureCheck, AnotherChipIsNamedAndLeftAloneUnlessTheOperatorGoesOn) {
  const Case& c = GetParam();
  AvrSession session(c.model, c.firmware);
  AvrCore& core = Insert(session, c);
  ASSERT_TRUE(session.Select(c.name, ListedTail(c.name, c.list)));
  ASSERT_TRUE(session.ui.messages.empty());
  // Select fills ChipInfo, so this must follow it. The entry is the last address, not a length:
  // 0x3FFF gives 16384 bytes.
  const uint32_t size = uint32_t(ChipInfo[lastCodeAddress]) + 1;
  // Erased flash reads 0xFF, so starting from all zeros makes even an erase of an unwritten chip
  // show.
  std::fill(core.flash.begin(), core.flash.end(), 0x00);
  const std::vector<uint8_t> before = core.flash;
  const std::vector<uint8_t> data = TestPattern(size, 3);
  std::copy(data.begin(), data.end(), CodeBuffer);

  for (int32_t op : {kOpErase, kOpWrite}) {
    SCOPED_TRACE(op);
    session.ui.log.clear();
    // One refusal is queued per run, and exactly one question is expected below.
    session.ui.answers.assign(1, false);
    EXPECT_EQ(session.Run(op), 1);
    EXPECT_TRUE(Logged(session, c.question)) << testing::PrintToString(session.ui.LogTexts());
    // Run returns 1 for other failures too; the kind is what tells a cancelled step from a broken
    // one.
    EXPECT_EQ(ErrorKind, kFailureCancelled);
    EXPECT_EQ(session.ui.questions.size(), 1u);
    // Without this the write pass would count the erase pass's question as well and see 2.
    session.ui.questions.clear();
    EXPECT_EQ(core.flash, before) << "nothing erased or written";
    EXPECT_TRUE(session.PowerIsOff());
  }

  // The flash still holds zeros after both refusals, so the 0xFF bytes checked below can only come
  // from this erase.
  session.ui.answers.assign(1, true);
  EXPECT_EQ(session.Run(kOpErase), 0) << session.LastLog();
  EXPECT_TRUE(std::all_of(core.flash.begin(), core.flash.end(), [](uint8_t b) { return b == 0xFF; }));
  EXPECT_TRUE(session.PowerIsOff());
  EXPECT_TRUE(session.sim.errors.empty()) << testing::PrintToString(session.sim.errors);
}

// The ATtiny12 and ATtiny11 pair differs only in the last ID byte, 05 against 04, so comparing the
// first two bytes would not pass.
INSTANTIATE_TEST_SUITE_P(
    Modules, AvrSignatureCheck,
    testing::Values(
        Case{"ATmega16-HVX", "device77c.lst", "ATmega32", Seat::kParallel, 3100, "4.00",
             "Не та микросхема: ожидается ID 1E 94 03, прочитано 1E 95 02"},
        Case{"ATmega168-HV", "device3000.lst", "ATmega88", Seat::kParallel, 3000, "4.00",
             "Не та микросхема: ожидается ID 1E 94 06, прочитано 1E 93 0A"},
        Case{"AT90S8515-HV", "device3000.lst", "AT90S4414", Seat::kParallel, 3000, "4.00",
             "Не та микросхема: ожидается ID 1E 93 01, прочитано 1E 92 01"},
        Case{"AT90S8515-HVN", "device3000.lst", "AT90S4414", Seat::kParallel, 3000, "4.00",
             "Не та микросхема: ожидается ID 1E 93 01, прочитано 1E 92 01"},
        Case{"ATtiny12-HV", "device77c.lst", "ATtiny11", Seat::kHvspRow17, 3100, "6.00",
             "Не та микросхема: ожидается ID 1E 90 05, прочитано 1E 90 04"},
        Case{"ATmega16(ISP2)", "device3000.lst", "ATmega32", Seat::kSerialSocket, 3000, "6.00",
             "Не та микросхема: ожидается ID 1E 94 03, прочитано 1E 95 02"},
        Case{"ATmega168", "device3000.lst", "ATmega88", Seat::kSerialSocket, 3000, "6.00",
             "Не та микросхема: ожидается ID 1E 94 06, прочитано 1E 93 0A"}),
    [](const testing::TestParamInfo<Case>& info) {
      // Test names may hold only letters, digits and underscores, so "ATmega16(ISP2)" at index 5
      // becomes ATmega16ISP2_5; the index keeps names unique.
      std::string name;
      for (char ch : std::string(info.param.name))
        if (std::isalnum(static_cast<unsigned char>(ch))) name += ch;
      return name + "_" + std::to_string(info.index);
    });

}  // namespace
