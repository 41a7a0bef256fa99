// Write, then Verify, as the operator does it: detection, the chip chosen from
// the shipped list, the buffer from a file or typed in the fuse view, Write,
// Verify. On an intact chip a write that says done verifies, a fault planted
// after it is found at its address, nothing in the socket never verifies, and
// the lock or security goes on as the Go list or the option box says.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <initializer_list>
#include <memory>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "ground/contract.h"
#include "ground/shell_state.h"
#include "shell/buffer_files.h"
#include "shell/jedec.h"
#include "shell/operations.h"
#include "sim/chips/atf22v10.h"
#include "sim/chips/sn8p1.h"
#include "support/end_to_end.h"
#include "support/recording_ui.h"
#include "support/temp_folder.h"

namespace {

constexpr const char* kWriteDone = "Запись..Сделано.";
constexpr const char* kVerifyDone = "Сверка...Сделано.";
constexpr const char* kMaybeLocked = "Возможно не снята защита ИМС!";
constexpr const char* kLockFromBox = "Бит защиты взят из опций, не из буфера";

using MakeFile = std::function<std::string(const TempFolder&)>;

struct Case {
  const char* label;
  int32_t model;
  const char* firmware;
  const char* maker;
  const char* name;  // in the model's list
  const char* chip;  // the simulator's chip model
  MakeFile file;
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.label << " on " << c.model << " " << c.firmware; }

std::string NameOf(const testing::TestParamInfo<Case>& info) {
  return CaseName(info.param.label, info.param.model, info.param.firmware);
}

// The log lines a command of the main window added.
std::vector<std::string> Command(EndToEnd& e, void (*command)()) {
  const size_t from = e.ui.log.size();
  command();
  return e.LogSince(from);
}

std::string LastOf(const std::vector<std::string>& log) { return log.empty() ? std::string() : log.back(); }

bool Has(const std::vector<std::string>& log, const std::string& line) {
  return std::find(log.begin(), log.end(), line) != log.end();
}

std::vector<Case> On(Case c, std::initializer_list<std::pair<int32_t, const char*>> programmers) {
  std::vector<Case> cases;
  for (const auto& [model, firmware] : programmers) {
    c.model = model;
    c.firmware = firmware;
    cases.push_back(c);
  }
  return cases;
}

// --- SN8P1 ---------------------------------------------------------------------

constexpr uint32_t kSonixBytes = 2048;
constexpr uint8_t kFileLockByte = 0x51;  // the last byte as the file has it: lock bit (bit 3) clear

// A program of every bit pattern whose last byte says locked, as a file
// built for the part may.
std::string SonixImage() {
  std::string bytes(kSonixBytes, '\0');
  for (uint32_t i = 0; i < kSonixBytes; ++i) bytes[i] = char((i * 37 + 11) ^ (i >> 3));
  bytes.back() = char(kFileLockByte);
  return bytes;
}

MakeFile SonixFile() {
  return [](const TempFolder& folder) { return folder.Write("program.bin", SonixImage()); };
}

class Sn8p1WriteVerify : public testing::TestWithParam<Case> {};

// The option box, shown open, decides the lock bit at every write: the chip
// stays readable, and a verify of the file loaded again compares the bit the
// write put there, saying so. A locked write through Go leaves a chip that
// verify says may be locked.
TEST_P(Sn8p1WriteVerify, ADoneWriteVerifiesAgainstTheFileLoadedAgain) {
  const Case& c = GetParam();
  TempFolder folder;
  EndToEnd e(c.model, c.firmware);
  ASSERT_TRUE(e.detected);
  ASSERT_TRUE(e.Select(c.maker, c.name));
  auto chip = std::dynamic_pointer_cast<Sn8p1Otp>(e.Place(c.chip));
  ASSERT_NE(chip, nullptr);
  const std::string path = c.file(folder);
  ASSERT_TRUE(e.Load(path));
  ASSERT_EQ(Options[128], 0) << "the box shows its first choice, open";

  EXPECT_EQ(LastOf(Command(e, ToolWriteExecute)), std::string(kWriteDone) + " " + kLockFromBox);
  EXPECT_FALSE(chip->Locked());
  EXPECT_EQ(LastOf(Command(e, ToolVerifyExecute)), kVerifyDone) << "the buffer as the write left it";
  ASSERT_TRUE(e.Load(path));
  ASSERT_EQ(CodeBuffer[kSonixBytes - 1], kFileLockByte);
  EXPECT_EQ(LastOf(Command(e, ToolVerifyExecute)), std::string(kVerifyDone) + " " + kLockFromBox);

  // A bit of a word's low byte reads 0 where the file has 1.
  const std::string image = SonixImage();
  uint32_t word = 700;
  while ((image[2 * word] & 0x10) == 0) ++word;
  chip->faults.stuck.push_back({word, 0x0010, 0x0000});
  char failed[96];
  std::snprintf(failed, sizeof failed, "Сверка...Ошибка в:%05X:(%02X)", 2 * word, uint8_t(image[2 * word]) & ~0x10);
  EXPECT_EQ(LastOf(Command(e, ToolVerifyExecute)), failed);

  // Locked by the box through Go (blank check, write): the part then hides
  // everything, and verify says it may be locked.
  chip = std::dynamic_pointer_cast<Sn8p1Otp>(e.Place(c.chip));
  ASSERT_NE(chip, nullptr);
  Options[128] = 1;
  const std::vector<std::string> go = e.Go();
  EXPECT_TRUE(GoSucceeded(go)) << testing::PrintToString(go);
  EXPECT_TRUE(chip->Locked());
  const std::vector<std::string> verify = Command(e, ToolVerifyExecute);
  EXPECT_TRUE(Has(verify, kMaybeLocked)) << testing::PrintToString(verify);
  EXPECT_EQ(LastOf(verify).rfind("Сверка...Ошибка в:", 0), 0u) << LastOf(verify);

  EXPECT_TRUE(e.ui.messages.empty()) << testing::PrintToString(e.ui.messages);
  EXPECT_TRUE(e.sim.errors.empty()) << testing::PrintToString(e.sim.errors);
}

std::vector<Case> SonixCases() {
  std::vector<Case> cases;
  const Case parts[] = {
      {"SN8P1602", 0, "", "SONIX", "SN8P1602 18Pin", "SN8P1602", SonixFile()},
      {"SN8P1702", 0, "", "SONIX", "SN8P1702 18Pin", "SN8P1702", SonixFile()},
      {"SN8P1702A", 0, "", "SONIX", "SN8P1702A 18Pin", "SN8P1702A", SonixFile()},
  };
  // 2004 is the oldest model whose list offers them.
  for (const Case& c : parts)
    for (const Case& on : On(c, {{3000, "4.00"}, {3000, "6.00"}, {2004, "4.00"}})) cases.push_back(on);
  return cases;
}

INSTANTIATE_TEST_SUITE_P(Chips, Sn8p1WriteVerify, testing::ValuesIn(SonixCases()), NameOf);

// --- ATF22V10B -----------------------------------------------------------------

constexpr int kFuses = 5828;        // array and architecture
constexpr int kJedecFuses = 5892;   // with the user signature
constexpr int kFusesPerLine = 44;

std::string FusePattern() {
  std::string fuses(kJedecFuses, '1');
  uint32_t x = 11;
  for (char& f : fuses) {
    x = x * 1664525u + 1013904223u;
    f = (x >> 27) % 3 == 0 ? '0' : '1';
  }
  return fuses;
}

std::string JedecText(const std::string& fuses) {
  std::string text = "\x02" "design*\r\nQP24*\r\nQF" + std::to_string(fuses.size()) + "*\r\nF0*\r\n";
  for (size_t f = 0; f < fuses.size(); f += kFusesPerLine) {
    char label[32];
    std::snprintf(label, sizeof label, "L%04zu ", f);
    text += label + fuses.substr(f, kFusesPerLine) + "*\r\n";
  }
  unsigned sum = 0;
  for (size_t i = 0; i < fuses.size(); ++i)
    if (fuses[i] == '1') sum += 1u << (i % 8);
  char checksum[16];
  std::snprintf(checksum, sizeof checksum, "C%04X*\r\n", sum & 0xFFFF);
  return text + checksum + "\x03" "0000\r\n";
}

MakeFile Jedec() {
  return [](const TempFolder& folder) { return folder.Write("design.jed", JedecText(FusePattern())); };
}

// Fuse `fuse` typed as `key` in the fuse view, as the buffer page does with a key.
void TypeFuse(int fuse, char16_t key) {
  const size_t line = size_t(fuse / kFusesPerLine);
  ASSERT_LT(line, FuseViewLines.size());
  int32_t caret = 0;
  for (size_t l = 0; l < line; ++l) caret += int32_t(FuseViewLines[l].size()) + 1;
  caret += int32_t(FuseViewLines[line].find(' ')) + 1 + fuse % kFusesPerLine;
  FuseAtCaret(FuseMap, FuseViewLines, caret);
  ASSERT_TRUE(EditFuseKey(FuseMap, FuseViewLines, key).changed) << fuse;
}

class Atf22v10WriteVerify : public testing::TestWithParam<Case> {};

// The fuse view of a buffer no file has filled shows every fuse intact; the
// fuses typed there are what the write programs, what verify then finds, and
// what the map saved as .JED holds when it is loaded again.
TEST_P(Atf22v10WriteVerify, TheChipTakesTheFusesTheViewShows) {
  const Case& c = GetParam();
  TempFolder folder;
  EndToEnd e(c.model, c.firmware);
  ASSERT_TRUE(e.detected);
  ASSERT_TRUE(e.Select(c.maker, c.name));
  auto chip = std::dynamic_pointer_cast<Atf22v10>(e.Place(c.chip));
  ASSERT_NE(chip, nullptr);
  ShowFuseMap(FuseMap, FuseViewLines);
  std::string shown(kJedecFuses, '1');
  for (int fuse : {0, 45, 1000, 5807, 5808, 5827}) {
    TypeFuse(fuse, u'0');
    shown[size_t(fuse)] = '0';
  }
  ASSERT_EQ(FuseViewLines.front().substr(0, 8), "L0000 01");

  EXPECT_EQ(LastOf(Command(e, ToolWriteExecute)), kWriteDone);
  EXPECT_EQ(chip->fuses.Fuses().substr(0, kJedecFuses), shown);
  EXPECT_EQ(LastOf(Command(e, ToolVerifyExecute)), kVerifyDone);

  const std::string saved = folder.File("typed.jed");
  ASSERT_TRUE(SaveBufferFile(saved, SaveFilterIndex(saved)));
  ASSERT_TRUE(e.Load(saved)) << testing::PrintToString(e.ui.log.back().text);
  EXPECT_EQ(std::string(CodeBuffer, CodeBuffer + kFuses), shown.substr(0, kFuses));
  EXPECT_EQ(LastOf(Command(e, ToolVerifyExecute)), kVerifyDone);
  EXPECT_TRUE(e.sim.errors.empty()) << testing::PrintToString(e.sim.errors);
}

// A .JED through Go with the shipped list (protect unticked), then Verify; a
// cell stuck afterwards is found at its fuse; Go with protect ticked secures.
TEST_P(Atf22v10WriteVerify, AJedecMapThroughGoVerifiesAndThenSecures) {
  const Case& c = GetParam();
  TempFolder folder;
  EndToEnd e(c.model, c.firmware);
  ASSERT_TRUE(e.detected);
  ASSERT_TRUE(e.Select(c.maker, c.name));
  auto chip = std::dynamic_pointer_cast<Atf22v10>(e.Place(c.chip));
  ASSERT_NE(chip, nullptr);
  ASSERT_TRUE(e.Load(c.file(folder)));
  ASSERT_TRUE(e.Tick(kOpProtect, false));
  const std::vector<std::string> go = e.Go();
  EXPECT_TRUE(GoSucceeded(go)) << testing::PrintToString(go);
  const std::string fuses = FusePattern();
  EXPECT_EQ(chip->fuses.Fuses().substr(0, kJedecFuses), fuses);
  EXPECT_EQ(LastOf(Command(e, ToolVerifyExecute)), kVerifyDone);

  int stuck = 2000;
  while (fuses[size_t(stuck)] != '0') ++stuck;
  chip->fuses.StickCell(stuck, 1);
  const std::vector<std::string> verify = Command(e, ToolVerifyExecute);
  char at[96];
  std::snprintf(at, sizeof at, "Ошиб. на: L%04d", stuck);
  EXPECT_TRUE(Has(verify, at)) << testing::PrintToString(verify);
  std::snprintf(at, sizeof at, "Сверка...Ошибка в:%05X:(01)", stuck);
  EXPECT_EQ(LastOf(verify), at);

  chip = std::dynamic_pointer_cast<Atf22v10>(e.Place(c.chip));
  ASSERT_NE(chip, nullptr);
  ASSERT_TRUE(e.Tick(kOpProtect, true));
  const std::vector<std::string> secured = e.Go();
  EXPECT_TRUE(GoSucceeded(secured)) << testing::PrintToString(secured);
  EXPECT_TRUE(chip->fuses.Secured());
  EXPECT_TRUE(e.ui.messages.empty()) << testing::PrintToString(e.ui.messages);
  EXPECT_TRUE(e.sim.errors.empty()) << testing::PrintToString(e.sim.errors);
}

std::vector<Case> AtfCases() {
  // The module serves firmware 5 and later; 2004 is the oldest model whose
  // list offers the part.
  return On({"ATF22V10B", 0, "", "ATMEL", "ATF22V10B", "ATF22V10B", Jedec()},
            {{3000, "5.00"}, {3000, "6.00"}, {2004, "6.00"}});
}

INSTANTIATE_TEST_SUITE_P(Chips, Atf22v10WriteVerify, testing::ValuesIn(AtfCases()), NameOf);

// --- Nothing in the socket -------------------------------------------------------

class EmptySocketWriteVerify : public testing::TestWithParam<Case> {};

TEST_P(EmptySocketWriteVerify, NeitherWriteNorVerifyIsDone) {
  const Case& c = GetParam();
  TempFolder folder;
  EndToEnd e(c.model, c.firmware);
  ASSERT_TRUE(e.detected);
  ASSERT_TRUE(e.Select(c.maker, c.name));
  ASSERT_TRUE(e.Load(c.file(folder)));
  ContactCheckEnabled = 0;  // as an operator who unticked it: the module's own compare must tell
  for (void (*command)() : {ToolWriteExecute, ToolVerifyExecute}) {
    const std::string last = LastOf(Command(e, command));
    EXPECT_EQ(last.find("Сделано."), std::string::npos) << last;
  }
  EXPECT_TRUE(e.sim.errors.empty()) << testing::PrintToString(e.sim.errors);
}

std::vector<Case> EmptySocketCases() {
  std::vector<Case> cases;
  for (const Case& c : SonixCases())
    if (c.model == 2004) cases.push_back(c);
  for (const Case& c : AtfCases())
    if (c.model == 2004) cases.push_back(c);
  return cases;
}

INSTANTIATE_TEST_SUITE_P(Chips, EmptySocketWriteVerify, testing::ValuesIn(EmptySocketCases()), NameOf);

}  // namespace
