// Command-register flash of the 28F256A to 28F020 kind: commands are taken only
// under 12 V on VPP (socket pin 5), and program and erase follow the makers'
// published algorithms. Each byte gets 10 us program pulses, each checked by
// the program-verify command, up to 25. The erase first brings every byte to
// 00H that way (an erase pulse on cells not at 00H over-erases them), then
// gives 10 ms erase pulses, each followed by an erase verify of every address
// from the first one not yet erased, for at most 10 s of erase. The boot-block
// rows (28F004, 28F008) take neither algorithm: their operations are refused.
#include <algorithm>
#include <vector>

#include "catalogue/device_list.h"
#include "ground/contract.h"
#include "ground/ui_services.h"
#include "link/bitstream.h"
#include "link/commands.h"
#include "link/link_state.h"
#include "link/power_pins.h"
#include "modules/family_entries.h"
#include "modules/memory/command_flash.h"
#include "modules/memory/jedec_flash.h"
#include "shell/pictures.h"

namespace {

constexpr int kVppPin = kJedecPin1;
constexpr uint64_t kMaskLessPin6 = SocketPins(5, 5) | SocketPins(7, 33) | SocketPins(35, 36);
constexpr int kFirstBootRow = 11;

constexpr ChipRow kPI28FRows[] = {
    JedecRow("", 0, 0, kMaskNone),
    JedecRow("i28f256", 0x7FFF, kVppPin, kMaskNone),
    JedecRow("i28f257", 0x7FFF, kVppPin, kMaskNone),
    JedecRow("i28f512", 0xFFFF, kVppPin, kMaskLessPin6),
    JedecRow("i28f010", 0x1FFFF, kVppPin, kMaskLessPins5And34),
    JedecRow("i28f020", 0x3FFFF, kVppPin, kMaskLessPins5And34),
    JedecRow("i28f040", 0x7FFFF, kVppPin, kMaskNone),
    JedecRow("", 0, 0, kMaskNone),
    JedecRow("", 0, 0, kMaskNone),
    JedecRow("", 0, 0, kMaskNone),
    JedecRow("", 0, 0, kMaskNone),
    JedecRow("28f004 BX-T", 0x7FFFF, kVppPin, kMaskNone),
    JedecRow("28f004 Bx-B", 0x7FFFF, kVppPin, kMaskNone),
    JedecRow("28f008 Bx-T ", 0xFFFFF, kVppPin, kMaskNone),
    JedecRow("28f008 Bx-B ", 0xFFFFF, kVppPin, kMaskNone),
    JedecRow("28f008SA", 0xFFFFF, kVppPin, kMaskNone),
};
constexpr size_t kPI28FRowCount = sizeof kPI28FRows / sizeof kPI28FRows[0];

ChipRow PI28F_Table[kPI28FRowCount];
MemoryState PI28F_State;

constexpr DeviceKey kPI28FKeys[] = {kOneGridSetKey, kParallelVccKey};

const char* const kPI28FList[] = {"$Fonc:",   "21 Стир.", "22 Пров.", "23 Зпс. ", "24 Сверка",
                                  "$DisTool:", "25,26,29,30,31,", "$end"};

constexpr uint8_t kReadArray = 0x00;
constexpr uint8_t kEraseSetup = 0x20;  // twice: set-up, then the erase pulse
constexpr uint8_t kEraseVerify = 0xA0;
constexpr uint8_t kProgramSetup = 0x40;
constexpr uint8_t kProgramVerify = 0xC0;

constexpr int kProgramPulses = 25;
// The algorithm's erase ends at 1000 pulses of 10 ms; each pulse here runs
// 10 ms and the microseconds of the write cycles around it, so a 1000th would
// take the cells past those 10 s.
constexpr int kErasePulses = 999;
constexpr uint32_t kReadsPerReply = 64;

bool PI28F_Choose(MemoryState& s) { return ChooseByteWideRow(s, PI28F_Table, kPI28FRows); }

void PI28F_Init(MemoryState& s) {
  LoadFpgaBitstream("vtm2003.bit");
  ShowChipByCode(kJedecVccPin);
  SetGndPin(kMemGroundPin);
  SetVppLevel(kJedecVppMv);
  SetVccLevel(s.Key("vcc="));
  s.writeMode = kWritePortMode;
  s.readMode = kReadPortMode;
}

// The boot-block rows have a status register instead of the verify commands.
bool Served(const MemoryState& s) {
  if (s.row < &PI28F_Table[kFirstBootRow]) return true;
  FailNotSupported();
  return false;
}

// The byte a verify command latched. The strobe command ends 9 us after WE
// rises, past the chip's 6 us before a read.
void LatchVerifyRead(MemoryState& s) {
  SetPortMode(s.readMode);
  SetPinLow(kMemOePin);
  PutCmd1(kCmdLatchData);
  SetPinHigh(kMemOePin);
  SetPortMode(s.writeMode);
}

// VPP on only once VCC is on and checked, and the supply checked again under it.
bool ProgrammingPower() {
  SetPinHigh(kJedecWePin);
  SetPinHigh(kMemCePin);
  SetVppLevel(kJedecVppMv);
  if (!PowerUp(kJedecVccPin)) return false;
  SetVppPin(kVppPin);
  return PowerStillGood();
}

struct Target {
  uint32_t address;
  uint8_t want;
  uint8_t got;  // the last verify read
};

// One program pulse and program verify for each target (ascending addresses);
// the targets whose verify still differs.
std::vector<Target> PulsePass(MemoryState& s, const std::vector<Target>& targets) {
  std::vector<Target> left;
  uint32_t driven = targets.front().address;
  CommandFlashBus(s, driven);
  for (size_t i = 0; i < targets.size(); i += kReadsPerReply) {
    const size_t n = std::min<size_t>(targets.size() - i, kReadsPerReply);
    for (size_t k = 0; k < n; ++k) {
      CommandFlashStepTo(s, driven, targets[i + k].address);
      CommandWrite(kProgramSetup);
      CommandWrite(targets[i + k].want);
      PutCmd1(kCmdNoOp);  // the pulse: it ends with the verify command's write cycle
      CommandWrite(kProgramVerify);
      LatchVerifyRead(s);
    }
    ReadReply64(ReplyBuffer);
    for (size_t k = 0; k < n; ++k) {
      if (ReplyBuffer[k] != targets[i + k].want) left.push_back({targets[i + k].address, targets[i + k].want, ReplyBuffer[k]});
    }
  }
  return left;
}

// Programs every target; a byte still wrong after the last pulse fails the
// operation at its address (with `failure` in the log when given).
bool ProgramTargets(MemoryState& s, std::vector<Target> targets, const char* failure) {
  for (int pulse = 0; pulse < kProgramPulses && !targets.empty(); ++pulse) targets = PulsePass(s, targets);
  if (targets.empty()) return true;
  if (failure != nullptr) LogLine(failure);
  FailAt(targets.front().address, targets.front().got);
  return false;
}

// Back to reading the array, then the block into ReplyBuffer (OE high after).
bool ReadArrayBlock(MemoryState& s, uint32_t block) {
  CommandFlashBus(s, block);
  CommandWrite(kReadArray);
  SetPortMode(s.readMode);
  SetPinLow(kMemOePin);
  if (!FetchBlock(block, ReplyBuffer)) return false;
  SetPinHigh(kMemOePin);
  return true;
}

// Every byte of the block not yet at 00H is programmed to it.
bool ProgramBlockToZero(MemoryState& s, uint32_t block) {
  if (!ReadArrayBlock(s, block)) return false;
  std::vector<Target> targets;
  for (uint32_t i = 0; i < kMemBlock; ++i) {
    if (ReplyBuffer[i] != 0x00) targets.push_back({block + i, 0x00, ReplyBuffer[i]});
  }
  return targets.empty() || ProgramTargets(s, std::move(targets), kJedecEraseFailed);
}

// Erase verify of every address from `from` on, the bus at `from`: true when
// all read FFH; else `from` is the first that does not, `got` its byte.
bool VerifiedErased(MemoryState& s, uint32_t& from, uint8_t& got) {
  uint32_t driven = from;
  for (uint32_t chunk = from; chunk <= s.lastAddress; chunk += kReadsPerReply) {
    const uint32_t n = std::min(kReadsPerReply, s.lastAddress - chunk + 1);
    if (chunk % kMemBlock == 0) ShowProgress(static_cast<int32_t>(chunk));
    for (uint32_t a = chunk; a < chunk + n; ++a) {
      CommandFlashStepTo(s, driven, a);
      CommandWrite(kEraseVerify);
      LatchVerifyRead(s);
    }
    ReadReply64(ReplyBuffer);
    for (uint32_t k = 0; k < n; ++k) {
      if (ReplyBuffer[k] == 0xFF) continue;
      from = chunk + k;
      got = ReplyBuffer[k];
      return false;
    }
  }
  return true;
}

// Erase pulses of 10 ms until every address verifies erased.
bool ErasePulses(MemoryState& s) {
  uint32_t from = 0;
  uint8_t got = 0;
  for (int pulse = 0; pulse < kErasePulses; ++pulse) {
    CommandFlashBus(s, from);
    CommandWrite(kEraseSetup);
    CommandWrite(kEraseSetup);
    PutCmd1(kCmdLongWait);  // ended by the first verify command's write cycle
    if (VerifiedErased(s, from, got)) {
      CommandWrite(kReadArray);
      return true;
    }
  }
  LogLine(kJedecEraseFailed);
  FailAt(from, got);
  return false;
}

void PI28F_Erase(MemoryState& s) {
  if (!Served(s) || !JedecCheckId(kJedecVppMv) || !ProgrammingPower()) return;
  for (uint32_t block = 0; block <= s.lastAddress; block += kMemBlock) {
    ShowProgress(static_cast<int32_t>(block));
    if (!ProgramBlockToZero(s, block)) return;
  }
  if (!ErasePulses(s)) return;
  CommandFlashEnd();
}

void PI28F_Write(MemoryState& s) {
  AddressRange range;
  if (!Served(s) || !TakeAddressRange(s, range) || !JedecCheckId(kJedecVppMv) || !ProgrammingPower()) return;
  for (uint32_t block = 0; block <= s.lastAddress; block += kMemBlock) {
    const BlockStep step = StepOf(range, block);
    if (step == BlockStep::kDone) break;
    if (step == BlockStep::kSkip) continue;
    ShowProgress(static_cast<int32_t>(block));
    std::vector<Target> targets;
    for (uint32_t a = block; a < block + kMemBlock; ++a) {
      // An erased byte needs no pulse; the read-back checks it.
      if (range.Holds(a) && RangeByte(s, range, a) != 0xFF) targets.push_back({a, RangeByte(s, range, a), 0xFF});
    }
    if (!targets.empty() && !ProgramTargets(s, std::move(targets), nullptr)) return;
    CommandFlashBus(s, block);
    CommandWrite(kReadArray);
    if (!CommandFlashReadBack(s, range, block)) return;
  }
  CommandFlashEnd();
}

void PI28F_Verify(MemoryState& s) {
  if (Served(s)) CommandFlashVerify(s, true);
}
void PI28F_BlankCheck(MemoryState& s) {
  if (Served(s)) CommandFlashBlankCheck(s);
}
void PI28F_Read(MemoryState& s) {
  if (Served(s)) CommandFlashRead(s);
}
void PI28F_ReadId(MemoryState& s) {
  if (Served(s)) ReadDeviceIdBytes(kJedecVccPin);
}

constexpr FamilyOp<MemoryState> kPI28FOps[] = {
    {kOpErase, PI28F_Erase},   {kOpBlankCheck, PI28F_BlankCheck}, {kOpWrite, PI28F_Write},
    {kOpVerify, PI28F_Verify}, {kOpRead, PI28F_Read},             {kOpReadId, PI28F_ReadId},
};
constexpr Family<MemoryState> kPI28FFamily{
    .keys = kPI28FKeys,
    .choose = PI28F_Choose,
    .setUp = PI28F_Init,
    .chip = ByteWideChip,
    .lists = {.fixedList = kPI28FList, .addressRange = true, .configSets = kOneEmptyGridSet},
    .ops = kPI28FOps,
};

}  // namespace

const FamilyFacts PI28F_Facts{1, static_cast<int32_t>(kPI28FRowCount - 1), kPI28FKeys};

int32_t PI28F_Entry(int32_t op, uint8_t* buffer, int32_t* arg, const char** directives) {
  return RunFamilyEntry(PI28F_State, kPI28FFamily, op, buffer, arg, directives);
}
