// Boot-block flash with a status register (28F001BX, 28F002BC), VPP at 12 V on
// socket pin 5: erased block by block (20H, then D0H in the block), programmed
// byte by byte (40H and the data). After each erase, and after the programs of
// each 1 KiB block, the status register must say ready and show no error bit
// (VPP low, erase or program error: a locked block sets one too); each is a
// failure with its message. The boot block takes a program or erase only under
// a second high voltage, 12 V on OE on the 28F001BX: the status cannot be read
// while OE is at 12 V, so it stays on for the data sheet's longest time. Where
// no unlock pin is reached (28F002BC) or the programmer cannot route a second
// high voltage, the boot block is left alone with a message and the rest of
// the chip is served.
#include <iterator>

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
// RP# of the 28F001BX (A17 of the 28F002BC): low holds the chip in reset.
constexpr int kResetPin = 34;

constexpr ChipRow kPI28F001Rows[] = {
    JedecRow("", 0, 0, kMaskNone),
    JedecRow("i28f001 BX-T ", 0x1FFFF, kVppPin, kMaskLessPins5And34),
    JedecRow("i28f001 BX-B ", 0x1FFFF, kVppPin, kMaskLessPins5And34),
    JedecRow("i28f002 BC-T ", 0x3FFFF, kVppPin, kMaskLessPins5And34),
    JedecRow("i28f002 BC-B ", 0x3FFFF, kVppPin, kMaskLessPins5And34),
};
constexpr size_t kPI28F001RowCount = sizeof kPI28F001Rows / sizeof kPI28F001Rows[0];

// The blocks of each row, from address 0, and its boot block.
struct BootLayout {
  int unlockPin;  // socket pin of the boot block's second high voltage, 0: none reached
  uint32_t blocksKiB[6];
  uint32_t bootFirst;
  uint32_t bootLast;
};
constexpr BootLayout kLayouts[kPI28F001RowCount] = {
    {0, {0}, 1, 0},
    {kMemOePin, {112, 4, 4, 8}, 0x1E000, 0x1FFFF},
    {kMemOePin, {8, 4, 4, 112}, 0, 0x1FFF},
    {0, {128, 96, 8, 8, 16}, 0x3C000, 0x3FFFF},
    {0, {16, 8, 8, 96, 128}, 0, 0x3FFF},
};

ChipRow PI28F001_Table[kPI28F001RowCount];
MemoryState PI28F001_State;

constexpr DeviceKey kPI28F001Keys[] = {kOneGridSetKey};

const char* const kPI28F001List[] = {"$Fonc:",   "21 Стир.", "22 Пров.", "23 Зпс. ", "24 Сверка",
                                     "$DisTool:", "25,26,29,30,31,", "$end"};

constexpr const char* kBootNotReached = "Загрузочный блок не разблокируется в этой панели: он не изменён!*"
                                        "此插座无法解锁引导块: 未更改!";
constexpr const char* kVppLowText = "Низкое напряжение программирования!*编程电压过低!";

constexpr uint8_t kBlockErase = 0x20;
constexpr uint8_t kEraseConfirm = 0xD0;
constexpr uint8_t kProgram = 0x40;
constexpr uint8_t kClearStatus = 0x50;
constexpr uint8_t kReadArray = 0xFF;

constexpr uint8_t kReady = 0x80;
constexpr uint8_t kEraseError = 0x20;
constexpr uint8_t kProgramError = 0x10;
constexpr uint8_t kVppLow = 0x08;

constexpr int32_t kVccMv = 5000;
// Waits past the data sheets' longest times: a byte program 300 us (0x19 of
// 100 us), a boot-block erase 7 s and a main-block erase 14 s (0x1C of 100 ms).
constexpr int kProgramWaits = 3;
constexpr int kBootEraseWaits = 75;
constexpr int kStatusReads = 20;  // a read after each 0x1C, in one reply
constexpr int kEraseReplies = 8;

bool PI28F001_Choose(MemoryState& s) { return ChooseByteWideRow(s, PI28F001_Table, kPI28F001Rows); }

void PI28F001_Init(MemoryState& s) {
  LoadFpgaBitstream("vtm2003.bit");
  ShowChipByCode(kJedecVccPin);
  SetGndPin(kMemGroundPin);
  SetVccLevel(kVccMv);
  s.writeMode = kWritePortMode;
  s.readMode = kReadPortMode;
}

const BootLayout& LayoutOf(const MemoryState& s) { return kLayouts[s.row - PI28F001_Table]; }

bool InBoot(const BootLayout& layout, uint32_t address) {
  return address >= layout.bootFirst && address <= layout.bootLast;
}

// Why the boot block is left alone here; nullptr when it can be unlocked.
const char* BootRefusal(const BootLayout& layout) {
  if (layout.unlockPin == 0) return kBootNotReached;
  return KeepsSecondVppPin() ? nullptr : kJedecNoSecondHighVoltage;
}

// VPP on only once VCC is on and checked (with RP# high), and the supply
// checked again under it.
bool ProgrammingPower(MemoryState& s) {
  SetPinHigh(kJedecWePin);
  SetPinHigh(kMemCePin);
  SetPinHigh(kMemOePin);
  SetVppLevel(s.row->vppMv);
  if (!PowerUp(kJedecVccPin)) return false;
  CommandFlashBus(s, 0);
  PutCmd1(kCmdWait19);  // out of reset
  SetVppPin(kVppPin);
  return PowerStillGood();
}

void EndProgramming(MemoryState& s) {
  CommandFlashBus(s, 0);
  CommandWrite(kReadArray);
  CommandFlashEnd();
}

// The status register, which the chip shows after a program or erase: read
// after each `wait` until it says ready, up to `replies` replies of `reads`
// reads. -1 after reporting a chip never ready at address.
int AwaitStatus(MemoryState& s, uint32_t address, uint8_t wait, int reads, int replies) {
  SetPortMode(s.readMode);
  SetPinHigh(kMemOePin);
  SetPinLow(kMemCePin);
  for (int reply = 0; reply < replies; ++reply) {
    for (int k = 0; k < reads; ++k) {
      PutCmd1(wait);
      SetPinLow(kMemOePin);
      PutCmd1(kCmdLatchData);
      SetPinHigh(kMemOePin);
    }
    ReadReply64(ReplyBuffer);
    for (int k = 0; k < reads; ++k) {
      if ((ReplyBuffer[k] & kReady) != 0) return ReplyBuffer[k];
    }
  }
  LogLine(kMemChipStillBusy);
  FailAt(address, ReplyBuffer[reads - 1]);
  return -1;
}

// The message of the status's error bits (nullptr: none); VPP low first, as
// it makes the others.
const char* StatusFailure(uint8_t status) {
  if ((status & kVppLow) != 0) return kVppLowText;
  if ((status & kEraseError) != 0) return kJedecEraseFailed;
  if ((status & kProgramError) != 0) return kJedecWriteFailed;
  return nullptr;
}

// Clears the error bits and says the failure; false.
bool ReportStatus(MemoryState& s, uint32_t address, uint8_t status) {
  CommandFlashBus(s, address);
  CommandWrite(kClearStatus);
  LogLine(StatusFailure(status));
  FailAt(address, status);
  return false;
}

bool EraseBlock(MemoryState& s, const BootLayout& layout, uint32_t address) {
  const bool boot = InBoot(layout, address);
  CommandFlashBus(s, address);
  if (boot) SetVppPin(0x80 + layout.unlockPin);
  CommandWrite(kBlockErase);
  CommandWrite(kEraseConfirm);
  if (boot) {
    QueueRun(kCmdPause1C, kBootEraseWaits);
    SetVppPin(kVppPin);
  }
  const int status = AwaitStatus(s, address, kCmdPause1C, kStatusReads, kEraseReplies);
  if (status < 0) return false;
  return StatusFailure(uint8_t(status)) == nullptr || ReportStatus(s, address, uint8_t(status));
}

void PI28F001_Erase(MemoryState& s) {
  if (!JedecCheckId(s.row->vppMv, kResetPin) || !ProgrammingPower(s)) return;
  const BootLayout& layout = LayoutOf(s);
  const char* bootLeft = nullptr;
  uint32_t address = 0;
  for (size_t i = 0; i < std::size(layout.blocksKiB) && layout.blocksKiB[i] != 0; ++i) {
    ShowProgress(static_cast<int32_t>(address));
    const char* refusal = InBoot(layout, address) ? BootRefusal(layout) : nullptr;
    if (refusal != nullptr) {
      bootLeft = refusal;
    } else if (!EraseBlock(s, layout, address) || !PowerStillGood()) {
      return;
    }
    address += layout.blocksKiB[i] * 1024;
  }
  EndProgramming(s);
  if (bootLeft != nullptr) FailWith(bootLeft);
}

// The programs of the block's in-range bytes, its status, its read-back.
bool ProgramBlock(MemoryState& s, const BootLayout& layout, const AddressRange& range, uint32_t block) {
  const bool boot = InBoot(layout, block);
  uint32_t driven = block;
  CommandFlashBus(s, block);
  if (boot) SetVppPin(0x80 + layout.unlockPin);
  bool programmed = false;
  for (uint32_t a = block; a < block + kMemBlock; ++a) {
    // An erased byte needs no program; the read-back checks it.
    if (!range.Holds(a) || RangeByte(s, range, a) == 0xFF) continue;
    CommandFlashStepTo(s, driven, a);
    CommandWrite(kProgram);
    CommandWrite(RangeByte(s, range, a));
    QueueRun(kCmdWait19, kProgramWaits);
    programmed = true;
  }
  if (boot) SetVppPin(kVppPin);
  int status = kReady;
  if (programmed) status = AwaitStatus(s, block, kCmdWait19, 4, 1);
  if (status < 0) return false;
  const char* failure = StatusFailure(uint8_t(status));
  if (failure != nullptr && failure != kJedecWriteFailed) return ReportStatus(s, block, uint8_t(status));
  // A byte that would not program is found by the read-back at its address.
  CommandFlashBus(s, block);
  if (failure != nullptr) {
    CommandWrite(kClearStatus);
    LogLine(failure);
  }
  CommandWrite(kReadArray);
  if (!CommandFlashReadBack(s, range, block)) return false;
  if (failure == nullptr) return true;
  FailAt(block, uint8_t(status));
  return false;
}

void PI28F001_Write(MemoryState& s) {
  AddressRange range;
  if (!TakeAddressRange(s, range) || !JedecCheckId(s.row->vppMv, kResetPin) || !ProgrammingPower(s)) return;
  const BootLayout& layout = LayoutOf(s);
  const char* bootLeft = nullptr;
  for (uint32_t block = 0; block <= s.lastAddress; block += kMemBlock) {
    const BlockStep step = StepOf(range, block);
    if (step == BlockStep::kDone) break;
    if (step == BlockStep::kSkip) continue;
    const char* refusal = InBoot(layout, block) ? BootRefusal(layout) : nullptr;
    if (refusal != nullptr) {
      bootLeft = refusal;
      continue;
    }
    ShowProgress(static_cast<int32_t>(block));
    if (!ProgramBlock(s, layout, range, block)) return;
  }
  EndProgramming(s);
  if (bootLeft != nullptr) FailWith(bootLeft);
}

void PI28F001_Verify(MemoryState& s) { CommandFlashVerify(s, true); }
void PI28F001_BlankCheck(MemoryState& s) { CommandFlashBlankCheck(s); }
void PI28F001_Read(MemoryState& s) { CommandFlashRead(s); }
// RP# high, or the chip answers nothing.
void PI28F001_ReadId(MemoryState&) { ReadDeviceIdBytes(kJedecVccPin, kResetPin); }

constexpr FamilyOp<MemoryState> kPI28F001Ops[] = {
    {kOpErase, PI28F001_Erase},   {kOpBlankCheck, PI28F001_BlankCheck}, {kOpWrite, PI28F001_Write},
    {kOpVerify, PI28F001_Verify}, {kOpRead, PI28F001_Read},             {kOpReadId, PI28F001_ReadId},
};
constexpr Family<MemoryState> kPI28F001Family{
    .keys = kPI28F001Keys,
    .choose = PI28F001_Choose,
    .setUp = PI28F001_Init,
    .chip = ByteWideChip,
    .lists = {.fixedList = kPI28F001List, .addressRange = true, .configSets = kOneEmptyGridSet},
    .ops = kPI28F001Ops,
};

}  // namespace

const FamilyFacts PI28F001_Facts{1, static_cast<int32_t>(kPI28F001RowCount - 1), kPI28F001Keys};

int32_t PI28F001_Entry(int32_t op, uint8_t* buffer, int32_t* arg, const char** directives) {
  return RunFamilyEntry(PI28F001_State, kPI28F001Family, op, buffer, arg, directives);
}
