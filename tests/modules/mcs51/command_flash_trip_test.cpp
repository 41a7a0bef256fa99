// Round trips of IS89C52, MSU2958, MSU2964, TP2804 and TP2808 through the
// simulator's models of the ISSI, MSU29 and PT28xx parts, in the socket and
// on the 44-pin adapter, on firmware 4 (stand-in files) and 6 (pin maps):
// erase, blank check, write, verify, read back into a cleared buffer, and a
// stuck bit found at its address with the chip's byte.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ground/contract.h"
#include "ground/shell_state.h"
#include "link/link_state.h"
#include "modules/mcs51/mcs51_session.h"
#include "sim/adapter_mcs51.h"
#include "sim/chips/is89c5x.h"
#include "sim/chips/msu29.h"
#include "sim/chips/pt280x.h"

namespace {

enum class Kind { kIssi, kMsu2958, kMsu2964, kPt };

// The model's array and fault list, whatever its kind.
struct Placed {
  std::shared_ptr<SimChip> chip;
  std::vector<uint8_t>* code = nullptr;
  ChipFaults* faults = nullptr;
  Flash29f* flash = nullptr;  // the MSU2964's array, with its own faults

  // A bit that stays 1 at `address`.
  void StickBit(uint32_t address, uint8_t bit) {
    if (faults != nullptr) faults->stuck.push_back({address, bit, bit});
    if (flash != nullptr) flash->faults.StickBits(address, bit);
  }
};

template <class Model, class Part>
Placed Build(const Part* part, bool adapter) {
  if (part == nullptr) return {};
  auto model = std::make_shared<Model>(*part, adapter ? Mcs51Plcc44() : Mcs51Dip40());
  return {model, &model->code, &model->faults};
}

Placed BuildMsu2964(const Msu29Part* part, bool adapter) {
  if (part == nullptr) return {};
  auto model = std::make_shared<Msu2964>(*part, adapter ? Mcs51Plcc44() : Mcs51Dip40());
  return {model, &model->code(), nullptr, &model->Flash()};
}

Placed Put(Mcs51Session& session, Kind kind, const std::string& part, bool adapter) {
  Placed placed;
  switch (kind) {
    case Kind::kIssi: placed = Build<Is89c5x>(FindIs89Part(part), adapter); break;
    case Kind::kMsu2958: placed = Build<Msu2958>(FindMsu29Part(part), adapter); break;
    case Kind::kMsu2964: placed = BuildMsu2964(FindMsu29Part(part), adapter); break;
    case Kind::kPt: placed = Build<Pt280x>(FindPt280xPart(part), adapter); break;
  }
  if (placed.chip == nullptr) return placed;
  if (adapter) {
    InsertOnMcs51Adapter(session.sim, placed.chip);
  } else {
    session.sim.InsertChip(placed.chip, 1);
  }
  return placed;
}

struct Trip {
  const char* what;
  const char* name;
  const char* tail;
  Kind kind;
  const char* part;
  bool adapter;
  const char* firmware;
  uint32_t last;
  uint32_t planted;
};

const Trip kTrips[] = {
    {"IS89C52A", "IS89C52A", "IS89C52 2", Kind::kIssi, "IS89C52A", false, "4.00", 0x1FFF, 0x1A37},
    {"IS89C52A adapter", "IS89C52A*P44", "IS89C52 2", Kind::kIssi, "IS89C52A", true, "6.00", 0x1FFF, 0x0100},
    {"IS89LV51A", "IS89LV51A", "IS89C52 3", Kind::kIssi, "IS89LV51A", false, "6.00", 0x0FFF, 0x0FFF},
    {"MSU2958", "MSU2958", "MSU2958 8", Kind::kMsu2958, "MSU2958", false, "4.00", 0x7FFF, 0x5432},
    {"MSU2951 adapter", "MSU2951*P44", "MSU2958 1", Kind::kMsu2958, "MSU2951", true, "6.00", 0x0FFF, 0x0801},
    {"MSU2964 4K", "MSU2964(4K)", "MSU2964 5", Kind::kMsu2964, "MSU2964", false, "6.00", 0x0FFF, 0x0ABC},
    {"MSU2964 64K", "MSU2964", "MSU2964 1", Kind::kMsu2964, "MSU2964", false, "6.00", 0xFFFF, 0xF00D},
    {"MSU2964 8K adapter", "MSU2964(8K)*P44", "MSU2964 4", Kind::kMsu2964, "MSU2964", true, "4.00", 0x1FFF, 0x1F0D},
    {"PT2804", "PT2804", "TP2804 5 vcc=5000", Kind::kPt, "PT2804", false, "4.00", 0xFFFF, 0x8123},
    {"PT2804 adapter", "PT2804*P44", "TP2804 5 vcc=5000", Kind::kPt, "PT2804", true, "6.00", 0xFFFF, 0x0040},
    {"PT2808 row 6", "PT2808", "TP2808 6 vcc=5000", Kind::kPt, "PT2808", false, "6.00", 0x1FFFF, 0x1C0DE},
};

class CommandFlashTrip : public testing::TestWithParam<Trip> {};

TEST_P(CommandFlashTrip, RoundTrip) {
  const Trip& t = GetParam();
  Mcs51Session session(t.firmware);
  Placed chip = Put(session, t.kind, t.part, t.adapter);
  ASSERT_NE(chip.chip, nullptr) << t.part;
  ASSERT_TRUE(session.Select(t.name, t.tail));
  ASSERT_TRUE(session.ui.messages.empty()) << session.ui.messages.front();
  const auto clean = [&](const char* op) {
    EXPECT_TRUE(session.PowerIsOff()) << op;
    EXPECT_TRUE(session.sim.errors.empty()) << op << ": " << session.sim.errors.front();
    session.sim.errors.clear();
  };
  const std::vector<uint8_t> data = TestPattern(t.last + 1, t.last + t.planted);
  Load(data);

  ErrorFlag = 1;  // an earlier failure is none of this operation's
  EXPECT_EQ(session.Run(kOpErase), 0);
  clean("erase");
  EXPECT_EQ(session.Run(kOpBlankCheck), 0);
  clean("blank check");
  EXPECT_EQ(session.Run(kOpWrite), 0);
  clean("write");
  // What the write put in the buffer (the PT28xx's top bytes) is what the chip holds.
  const std::vector<uint8_t> image(CodeBuffer, CodeBuffer + t.last + 1);
  for (uint32_t a = 0; a <= t.last; ++a) ASSERT_EQ((*chip.code)[a], image[a]) << std::hex << a;
  EXPECT_EQ(session.Run(kOpVerify), 0);
  clean("verify");
  std::memset(CodeBuffer, 0, t.last + 2);
  EXPECT_EQ(session.Run(kOpRead), 0);
  clean("read");
  for (uint32_t a = 0; a <= t.last; ++a) ASSERT_EQ(CodeBuffer[a], image[a]) << std::hex << a;
  EXPECT_EQ(CodeBuffer[t.last + 1], 0) << "nothing past the chip";

  const uint32_t first = uint32_t(std::find_if(image.begin(), image.end(), [](uint8_t b) { return b != 0xFF; }) -
                                  image.begin());
  EXPECT_EQ(session.Run(kOpBlankCheck), 1);
  EXPECT_EQ(ErrorAddress, int32_t(first));
  EXPECT_EQ(ErrorValue, image[first]);
  clean("blank check of a written chip");

  // A bit stuck at 1: the write's read-back and verify find it with the chip's byte.
  EXPECT_EQ(session.Run(kOpErase), 0);
  Load(image);
  CodeBuffer[t.planted] = 0x58;
  chip.StickBit(t.planted, 0x02);
  EXPECT_EQ(session.Run(kOpWrite), 1);
  EXPECT_EQ(ErrorAddress, int32_t(t.planted));
  EXPECT_EQ(ErrorValue, 0x5A);
  EXPECT_EQ(session.Run(kOpVerify), 1);
  EXPECT_EQ(ErrorAddress, int32_t(t.planted));
  EXPECT_EQ(ErrorValue, 0x5A);
  clean("stuck bit");
}

INSTANTIATE_TEST_SUITE_P(Parts, CommandFlashTrip, testing::ValuesIn(kTrips), [](const auto& info) {
  std::string name = info.param.what;
  for (char& c : name)
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
  return name;
});

// The 8 KB ISSI part keeps its upper 4 KB apart from the lower.
TEST(CommandFlashModels, Is89c52aUpperHalfIsItsOwn) {
  Mcs51Session session;
  Placed chip = Put(session, Kind::kIssi, "IS89C52A", false);
  ASSERT_TRUE(session.Select("IS89C52A", "IS89C52 2"));
  std::memset(CodeBuffer, 0x11, 0x1000);
  std::memset(CodeBuffer + 0x1000, 0x22, 0x1000);
  EXPECT_EQ(session.Run(kOpErase), 0);
  EXPECT_EQ(session.Run(kOpWrite), 0);
  EXPECT_EQ((*chip.code)[0x0000], 0x11);
  EXPECT_EQ((*chip.code)[0x0FFF], 0x11);
  EXPECT_EQ((*chip.code)[0x1000], 0x22);
  EXPECT_EQ((*chip.code)[0x1FFF], 0x22);
  EXPECT_TRUE(session.sim.errors.empty()) << session.sim.errors.front();
}

// The security bits the grid asks for reach the chip; none asked changes
// nothing and is refused, as a protect that did nothing.
TEST(CommandFlashModels, Is89c52SecurityBits) {
  for (int32_t bits : {0, 0b001, 0b111}) {
    SCOPED_TRACE(bits);
    Mcs51Session session;
    auto model = std::make_shared<Is89c5x>(*FindIs89Part("IS89C51A"), Mcs51Dip40());
    session.sim.InsertChip(model, 1);
    ASSERT_TRUE(session.Select("IS89C51A", "IS89C52 1"));
    Options[0] = bits;
    EXPECT_EQ(session.Run(kOpProtect), bits == 0 ? 1 : 0);
    EXPECT_EQ(model->securityBits, bits);
    EXPECT_TRUE(session.PowerIsOff());
    EXPECT_TRUE(session.sim.errors.empty()) << session.sim.errors.front();
  }
}

// The MSU lock cycles reach the chip.
TEST(CommandFlashModels, MsuLock) {
  for (const char* tail : {"MSU2958 8", "MSU2964 1"}) {
    SCOPED_TRACE(tail);
    Mcs51Session session;
    const bool jedec = std::string(tail).starts_with("MSU2964");
    const Msu29Part* part = FindMsu29Part(jedec ? "MSU2964" : "MSU2958");
    ASSERT_NE(part, nullptr);
    std::shared_ptr<SimChip> chip;
    std::function<bool()> locked;
    if (jedec) {
      auto m = std::make_shared<Msu2964>(*part, Mcs51Dip40());
      locked = [m] { return m->Locked(); };
      chip = m;
    } else {
      auto m = std::make_shared<Msu2958>(*part, Mcs51Dip40());
      locked = [m] { return m->Locked(); };
      chip = m;
    }
    session.sim.InsertChip(chip, 1);
    ASSERT_TRUE(session.Select("MSU", tail));
    EXPECT_EQ(session.Run(kOpProtect), 0);
    EXPECT_TRUE(locked());
    EXPECT_TRUE(session.PowerIsOff());
    EXPECT_TRUE(session.sim.errors.empty()) << session.sim.errors.front();
  }
}

}  // namespace
