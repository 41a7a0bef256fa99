// SAMSUNG3X against the simulator's Samsung S3 model: round trips in the
// socket rows, on the adapters and on the in-circuit cable, on firmware 4
// (stand-in files) and 6 (pin maps); a stuck bit; the protections; a weak
// supply; the frames and flushes the wire shows.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "catalogue/device_list.h"
#include "ground/contract.h"
#include "ground/shell_state.h"
#include "ground/ui_services.h"
#include "link/link_state.h"
#include "modules/memory/memory_session.h"
#include "shell/operations.h"
#include "sim/chips/samsung_s3.h"
#include "sim/config_samsung3.h"

namespace {

class S3Session : public MemorySession {
 public:
  // Below firmware 5 the module loads configuration files, which the simulator
  // recognises by our stand-ins beside the program; from 5 on, pin maps.
  S3Session(int32_t model, const std::string& firmware) : MemorySession(model) {
    scope.Assume(model, firmware);
    savedFolder_ = ProgramFolder;
    ProgramFolder = QUOLVENDER_PROGRAM_FOLDER;
  }
  ~S3Session() { ProgramFolder = savedFolder_; }

  std::shared_ptr<SamsungS3> Put(const std::string& part, const std::string& configuration) {
    const SamsungS3Part* found = FindSamsungS3Part(part);
    EXPECT_NE(found, nullptr) << part;
    if (found == nullptr) return nullptr;
    auto chip = std::make_shared<SamsungS3>(*found);
    EXPECT_TRUE(PlaceSamsungS3(sim, chip, configuration)) << part << " under " << configuration;
    return chip;
  }

  bool Logged(const std::string& text) const {
    return std::any_of(ui.log.begin(), ui.log.end(), [&](const LoggedLine& l) { return l.text.starts_with(text); });
  }

 private:
  std::string savedFolder_;
};

// --- What the wire shows --------------------------------------------------------

// One programmer command of a bulk write, with its argument bytes.
using Command = std::vector<uint8_t>;

size_t CommandLength(const std::vector<uint8_t>& w, size_t i) {
  switch (w[i]) {
    case 0x0A: return 3;
    case 0x0E: return 4;
    case 0x4A: case 0x4B: return 2;
    default: return 1;
  }
}

std::vector<std::vector<Command>> CommandsOfWrites(const std::vector<std::vector<uint8_t>>& writes) {
  std::vector<std::vector<Command>> out;
  for (const auto& w : writes) {
    std::vector<Command>& commands = out.emplace_back();
    for (size_t i = 0; i < w.size();) {
      const size_t n = std::min(CommandLength(w, i), w.size() - i);
      commands.emplace_back(w.begin() + long(i), w.begin() + long(i + n));
      i += n;
    }
  }
  return out;
}

bool IsVppOn(const Command& c) { return c.size() == 4 && c[0] == 0x0E && c[1] == 0x14 && c[2] != 0; }

// The frames the programmer clocked out in each entry (from 12 V on TEST): the
// two clocks of the entry key skipped, then eight bits taken at the clock's
// rises and a ninth clock. Control line 1 is the data line (0x12 1 drives it
// low, 0x12 0x81 releases it), line 2 the clock (0x12 0x82 raises it).
std::vector<std::vector<uint8_t>> FramesOfEntries(const std::vector<std::vector<uint8_t>>& writes) {
  std::vector<std::vector<uint8_t>> entries;
  int data = 1;
  int clock = 0;
  int keyLeft = 0;
  int bits = 0;
  uint8_t byte = 0;
  for (const auto& commands : CommandsOfWrites(writes)) {
    for (const Command& c : commands) {
      if (IsVppOn(c)) {
        entries.emplace_back();
        keyLeft = 2;
        bits = 0;
        continue;
      }
      if (c.size() != 3 || c[0] != 0x0A || c[1] != 0x12) continue;
      const int line = c[2] & 0x7F;
      const int level = (c[2] & 0x80) != 0 ? 1 : 0;
      if (line == 1) data = level;
      if (line != 2) continue;
      const bool rise = clock == 0 && level == 1;
      clock = level;
      if (!rise || entries.empty()) continue;
      if (keyLeft > 0) {
        --keyLeft;
        continue;
      }
      if (bits < 8) byte = uint8_t(byte << 1 | data);
      if (++bits == 9) {
        entries.back().push_back(byte);
        bits = 0;
      }
    }
  }
  return entries;
}

// Commands of a bulk write that are `first`.
size_t CountOf(const std::vector<Command>& commands, uint8_t first) {
  return size_t(std::count_if(commands.begin(), commands.end(),
                              [&](const Command& c) { return c.size() == 1 && c[0] == first; }));
}

// --- Round trips ------------------------------------------------------------------

struct Trip {
  const char* what;
  const char* name;  // as listed
  const char* list;
  int32_t model;
  const char* firmware;
  const char* part;
  const char* configuration;
};

const Trip kTrips[] = {
    {"row 1, 20 pins from socket row 11", "S3F9454", "device3000.lst", 3000, "4.00", "S3F9454", "Samsung3f20pin"},
    {"row 2, 16 pins in the 20-pin wiring", "S3F9454 16DIP", "device3000.lst", 3000, "6.00", "S3F9454-16PIN",
     "Samsung3f20pin"},
    {"row 4, QFP44 adapter", "S3F8275*Q44", "device77c.lst", 3100, "6.00", "S3F8275", "Samsung3f44pin"},
    {"row 5, 8 pins centred", "S3F94C4", "device77c.lst", 3100, "4.00", "S3F94C4", "Samsung3f8pin"},
    {"row 10, 24 pins centred", "S3F84K4", "device77c.lst", 3100, "6.00", "S3F84K4", "Samsung3f24pin"},
    {"row 0, in circuit", "S3F9454", "device3100isp.lst", 3000, "6.00", "S3F9454", "Samsung3isp"},
    {"row 0, in circuit, firmware 4", "S3F94C4", "device3100isp.lst", 3000, "4.00", "S3F94C4", "Samsung3isp"},
};

class Samsung3xTrip : public testing::TestWithParam<Trip> {};

// Erase, blank check, write, verify, read back into a cleared buffer; a blank
// check of the written chip fails at its first written byte; a stuck bit is
// found by write's read-back and by verify at its offset with the chip's byte.
// Nothing stays on (the session's checks).
TEST_P(Samsung3xTrip, RoundTrip) {
  const Trip& t = GetParam();
  S3Session session(t.model, t.firmware);
  auto chip = session.Put(t.part, t.configuration);
  ASSERT_NE(chip, nullptr);
  const uint32_t size = chip->part().flashBytes;
  std::fill(chip->Flash().begin(), chip->Flash().begin() + 0x80, 0x00);  // not erased
  const std::string tail = ListedTail(t.name, t.list);
  ASSERT_FALSE(tail.empty()) << t.name << " in " << t.list;
  ASSERT_TRUE(session.Select(t.name, tail));
  ASSERT_TRUE(session.ui.messages.empty());
  EXPECT_EQ(ChipInfo[lastCodeAddress], int32_t(size - 1));

  EXPECT_EQ(session.Run(kOpErase), 0);
  EXPECT_TRUE(std::all_of(chip->Flash().begin(), chip->Flash().end(), [](uint8_t b) { return b == 0xFF; }));
  EXPECT_EQ(session.Run(kOpBlankCheck), 0);

  std::vector<uint8_t> data = TestPattern(size, size + t.model);
  const uint32_t first = 5;
  std::fill(data.begin(), data.begin() + first, 0xFF);
  if (data[first] == 0xFF) data[first] = 0x5A;
  std::copy(data.begin(), data.end(), CodeBuffer);
  EXPECT_EQ(session.Run(kOpWrite), 0);
  EXPECT_TRUE(chip->Flash() == data);
  EXPECT_EQ(session.Run(kOpVerify), 0);

  std::fill(CodeBuffer, CodeBuffer + size, 0);
  EXPECT_EQ(session.Run(kOpRead), 0);
  EXPECT_TRUE(std::equal(data.begin(), data.end(), CodeBuffer));

  EXPECT_EQ(session.Run(kOpBlankCheck), 1);
  EXPECT_EQ(ErrorAddress, int32_t(first));
  EXPECT_EQ(ErrorValue, data[first]);

  // A bit stuck at 0 in a byte near the end: the erase's read-back, the
  // write's and verify find it.
  const uint32_t stuckAt = size - 3;
  chip->faults.stuck.push_back({stuckAt, 0x10, 0x00});
  std::copy(data.begin(), data.end(), CodeBuffer);
  CodeBuffer[stuckAt] = 0xFF;
  EXPECT_EQ(session.Run(kOpErase), 1);
  EXPECT_EQ(ErrorAddress, int32_t(stuckAt));
  EXPECT_EQ(ErrorValue, 0xEF);
  EXPECT_TRUE(session.Logged("Ошибка очистки!"));
  EXPECT_EQ(session.Run(kOpWrite), 1);
  EXPECT_EQ(ErrorAddress, int32_t(stuckAt));
  EXPECT_EQ(ErrorValue, 0xEF);
  EXPECT_TRUE(session.Logged("Ошибка записи!"));
  EXPECT_EQ(session.Run(kOpVerify), 1);
  EXPECT_EQ(ErrorAddress, int32_t(stuckAt));
  EXPECT_EQ(ErrorValue, 0xEF);
}

INSTANTIATE_TEST_SUITE_P(Places, Samsung3xTrip, testing::ValuesIn(kTrips), [](const auto& info) {
  std::string name = info.param.what;
  for (char& c : name)
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
  return name;
});

// --- Protections ------------------------------------------------------------------

// Bits 0 and 2: two entries, each with its own frame E0 0E p 00 (no read, then
// the LCD lock), the chip read before and after: the no-read protection shows
// as zeros, the LCD lock in nothing, which the result line says. The chip then
// reads as zeros, which read and verify say may be the protection; erase
// clears both.
TEST(Samsung3x, ProtectSetsEachChosenProtectionInAPowerCycleOfItsOwn) {
  S3Session session(3000, "6.00");
  auto chip = session.Put("S3F9454", "Samsung3f20pin");
  ASSERT_TRUE(session.Select("S3F9454", ListedTail("S3F9454", "device3000.lst")));
  const uint32_t size = chip->part().flashBytes;
  const std::vector<uint8_t> data = TestPattern(size, 77);
  std::copy(data.begin(), data.end(), chip->Flash().begin());
  std::copy(data.begin(), data.end(), CodeBuffer);

  // The grid's three rows start set, and Go protects after verify: a Go
  // protects with all three.
  ASSERT_EQ(session.described.rows.size(), 3u);
  for (int bit = 0; bit < 3; ++bit) {
    EXPECT_EQ(session.described.rows[size_t(bit)].value, 1);
    EXPECT_EQ(session.described.rows[size_t(bit)].word, 0);
    EXPECT_EQ(session.described.rows[size_t(bit)].bit, bit);
  }
  std::vector<int32_t> go;
  for (const GoItem& item : session.described.go) go.push_back(item.op);
  EXPECT_EQ(go, (std::vector<int32_t>{kOpErase, kOpBlankCheck, kOpWrite, kOpVerify, kOpProtect}));
  Options[0] = 0b101;
  session.sim.ClearRecord();
  EXPECT_EQ(session.Run(kOpProtect), 0);
  const std::vector<std::vector<uint8_t>> frames = FramesOfEntries(session.sim.writes);
  ASSERT_EQ(frames.size(), 4u);
  EXPECT_EQ(frames[0][0], 0x61);  // the read before
  EXPECT_EQ(std::vector<std::vector<uint8_t>>(frames.begin() + 1, frames.begin() + 3),
            (std::vector<std::vector<uint8_t>>{{0xE0, 0x0E, 0x3F, 0x00}, {0xE0, 0x0E, 0x3D, 0x00}}));
  EXPECT_EQ(frames[3][0], 0x61);  // and after
  ReportResult(ErrorFlag);
  EXPECT_EQ(session.ui.LogTexts().back(), "Сделано. Защита не проверена: прочитать её нельзя");
  EXPECT_TRUE(chip->ReadProtected());
  EXPECT_FALSE(chip->WriteProtected());
  EXPECT_TRUE(chip->LcdLocked());

  std::fill(CodeBuffer, CodeBuffer + size, 0x55);
  EXPECT_EQ(session.Run(kOpRead), 1);
  EXPECT_EQ(session.ui.LogTexts().back(), "Возможно не снята защита ИМС!");
  EXPECT_TRUE(std::all_of(CodeBuffer, CodeBuffer + size, [](uint8_t b) { return b == 0x00; }));
  std::copy(data.begin(), data.end(), CodeBuffer);
  const auto firstSet = std::find_if(data.begin(), data.end(), [](uint8_t b) { return b != 0; });
  EXPECT_EQ(session.Run(kOpVerify), 1);
  EXPECT_EQ(ErrorAddress, int32_t(firstSet - data.begin()));
  EXPECT_EQ(ErrorValue, 0x00);

  // Protected again: the chip already reads as zeros, so the no-read
  // protection could not show; refused.
  EXPECT_EQ(session.Run(kOpProtect), 1);
  EXPECT_EQ(session.ui.LogTexts().back(), "Защиту не проверить: ИМС уже читается как защищённая!");

  EXPECT_EQ(session.Run(kOpErase), 0);
  EXPECT_FALSE(chip->ReadProtected());
  EXPECT_FALSE(chip->LcdLocked());
  EXPECT_EQ(session.Run(kOpBlankCheck), 0);

  // Write protection: a later write leaves the chip as it was, and the write's
  // read-back says so.
  Options[0] = 0b010;
  EXPECT_EQ(session.Run(kOpProtect), 0);
  EXPECT_TRUE(chip->WriteProtected());
  EXPECT_EQ(session.Run(kOpWrite), 1);
  EXPECT_TRUE(session.Logged("Ошибка записи!"));
  EXPECT_EQ(ErrorValue, 0xFF);
}

// --- Streams ------------------------------------------------------------------------

// 2048 bytes: one frame per byte, the queue sent before every 16th byte, so
// 128 bulk writes of 16 frames; the frames carry the buffer in order. Blank
// check reads 32 replies of 64 captures each.
TEST(Samsung3x, WriteFlushesEvery16BytesAndReadsGoBy64) {
  S3Session session(3000, "6.00");
  auto chip = session.Put("S3F9454", "Samsung3f20pin");
  ASSERT_TRUE(session.Select("S3F9454", "SAMSUNG3X 1 len=2048 vpp=12000 pkg=20"));
  EXPECT_EQ(ChipInfo[lastCodeAddress], 2047);
  std::vector<uint8_t> data = TestPattern(2048, 3);
  std::copy(data.begin(), data.end(), CodeBuffer);

  session.sim.ClearRecord();
  EXPECT_EQ(session.Run(kOpBlankCheck), 0);
  std::vector<size_t> captures;
  for (const auto& commands : CommandsOfWrites(session.sim.writes))
    if (size_t n = CountOf(commands, 0x01); n != 0) captures.push_back(n);
  EXPECT_EQ(captures, std::vector<size_t>(32, 64));

  session.sim.ClearRecord();
  EXPECT_EQ(session.Run(kOpWrite), 0);
  const std::vector<std::vector<uint8_t>> frames = FramesOfEntries(session.sim.writes);
  ASSERT_EQ(frames.size(), 2u);  // the write, then its read-back
  ASSERT_EQ(frames[0].size(), 3u + 2048u);
  EXPECT_EQ((std::vector<uint8_t>(frames[0].begin(), frames[0].begin() + 3)), (std::vector<uint8_t>{0x60, 0, 0}));
  EXPECT_TRUE(std::equal(data.begin(), data.end(), frames[0].begin() + 3));
  EXPECT_EQ((std::vector<uint8_t>(frames[1].begin(), frames[1].begin() + 3)), (std::vector<uint8_t>{0x61, 0, 0}));
  // A byte ends with four pauses.
  std::vector<size_t> bytesPerWrite;
  for (const auto& commands : CommandsOfWrites(session.sim.writes)) {
    size_t run = 0;
    size_t bytes = 0;
    for (const Command& c : commands) {
      run = c.size() == 1 && c[0] == 0x19 ? run + 1 : 0;
      if (run == 4) ++bytes;
    }
    if (bytes != 0) bytesPerWrite.push_back(bytes);
  }
  EXPECT_EQ(bytesPerWrite, std::vector<size_t>(128, 16));
  EXPECT_TRUE(std::equal(data.begin(), data.end(), chip->Flash().begin()));
}

// A size that ends inside a block: the last reply is read whole, only the code
// bytes reach the buffer or are compared, and the byte at the size is read.
TEST(Samsung3x, ASizeEndingInsideABlockReadsItsLastByteAndNoMore) {
  S3Session session(3000, "6.00");
  auto chip = session.Put("S3F9454", "Samsung3f20pin");
  ASSERT_TRUE(session.Select("S3F9454", "SAMSUNG3X 1 len=65 vpp=12000 pkg=20"));
  for (uint32_t a = 0; a < chip->Flash().size(); ++a) chip->Flash()[a] = uint8_t(a * 7 + 1);
  std::fill(CodeBuffer, CodeBuffer + 256, 0xAA);
  EXPECT_EQ(session.Run(kOpRead), 0);
  EXPECT_TRUE(std::equal(chip->Flash().begin(), chip->Flash().begin() + 65, CodeBuffer));
  EXPECT_TRUE(std::all_of(CodeBuffer + 65, CodeBuffer + 256, [](uint8_t b) { return b == 0xAA; }));

  // Byte 64 is the chip's; byte 65 lies outside it.
  std::fill(chip->Flash().begin(), chip->Flash().end(), 0xFF);
  chip->Flash()[65] = 0x00;
  EXPECT_EQ(session.Run(kOpBlankCheck), 0);
  chip->Flash()[64] = 0x7F;
  EXPECT_EQ(session.Run(kOpBlankCheck), 1);
  EXPECT_EQ(ErrorAddress, 64);
  EXPECT_EQ(ErrorValue, 0x7F);
}

// A chip at its slowest: the erase is given time for the worst case before
// the programming voltage goes, and the write's pauses outlast every byte.
TEST(Samsung3x, ASlowChipIsErasedAndWritten) {
  S3Session session(3100, "6.00");
  auto chip = session.Put("S3F84K4", "Samsung3f24pin");
  chip->busy = BusyTime::Worst;
  std::fill(chip->Flash().begin(), chip->Flash().end(), 0x00);
  ASSERT_TRUE(session.Select("S3F84K4", ListedTail("S3F84K4", "device77c.lst")));
  EXPECT_EQ(session.Run(kOpErase), 0);
  const std::vector<uint8_t> data = TestPattern(chip->part().flashBytes, 11);
  std::copy(data.begin(), data.end(), CodeBuffer);
  EXPECT_EQ(session.Run(kOpWrite), 0);
  EXPECT_TRUE(chip->Flash() == data);
}

// --- Supply and pictures --------------------------------------------------------------

// A weak supply at entry: ErrorFlag 1, "Питание слабое!", nothing on, and the
// programming voltage never routed; the chip is not touched.
TEST(Samsung3x, AWeakSupplyEndsEveryOperationWithNothingOn) {
  S3Session session(3000, "6.00");
  auto chip = session.Put("S3F9454", "Samsung3f20pin");
  ASSERT_TRUE(session.Select("S3F9454", ListedTail("S3F9454", "device3000.lst")));
  std::fill(CodeBuffer, CodeBuffer + chip->part().flashBytes, 0x00);
  Options[0] = 7;
  session.sim.weakSupply = true;
  for (int32_t op : {kOpErase, kOpBlankCheck, kOpWrite, kOpVerify, kOpProtect, kOpRead}) {
    SCOPED_TRACE(op);
    session.ui.log.clear();
    session.sim.ClearRecord();
    EXPECT_EQ(session.Run(op), 1);
    EXPECT_TRUE(session.Logged("Питание слабое!"));
    EXPECT_TRUE(session.PowerIsOff());
    for (const auto& commands : CommandsOfWrites(session.sim.writes))
      for (const Command& c : commands) EXPECT_FALSE(IsVppOn(c));
  }
  EXPECT_TRUE(std::all_of(chip->Flash().begin(), chip->Flash().end(), [](uint8_t b) { return b == 0xFF; }));
  EXPECT_FALSE(chip->ReadProtected());
}

TEST(Samsung3x, PicturesFollowPkgAndTheRow) {
  const struct {
    const char* tail;
    int firstRow;
    int pins;
  } cases[] = {
      {"SAMSUNG3X 2 len=4096 pkg=20", 11, 16},  // the 16-pin row draws its own chip
      {"SAMSUNG3X 3 len=4096 pkg=20", 11, 8},
      {"SAMSUNG3X 1 len=4096 pkg=20", 11, 20},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.tail);
    S3Session session(3000, "6.00");
    ASSERT_TRUE(session.Select("X", c.tail));
    EXPECT_TRUE(session.ui.messages.empty());
    EXPECT_EQ(session.Socket().firstRow, c.firstRow);
    EXPECT_EQ(session.Socket().pinCount, c.pins);
  }
}

}  // namespace
