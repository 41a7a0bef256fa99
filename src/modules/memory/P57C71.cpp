// The CMOS EPROMs 57C51C and 57C71C: whole-chip blank check, write, verify and
// read, 64 bytes per reply, with their own address wiring.
#include <iterator>
#include <span>

#include "ground/contract.h"
#include "ground/ui_services.h"
#include "link/bitstream.h"
#include "link/commands.h"
#include "link/power_pins.h"
#include "modules/family_entries.h"
#include "modules/memory/memory_frame.h"
#include "shell/pictures.h"

namespace {

// A8..A14, driven once per 64-byte block; the low byte goes to port 1 for every byte.
constexpr int8_t kP57C71HighPins[7] = {8, 7, 33, 32, 31, 30, 29};
constexpr int kPin27 = 27;
constexpr int kVccPin = 34;
constexpr int32_t kVppMv = 12700;
constexpr uint32_t kReplyBlock = 64;

constexpr ChipRow Row(const char* name, uint32_t last, int vpp) {
  return MemoryRow(name, last, kVccPin, vpp, 0, kVppMv, last ? SocketPins(8, 34) : 0);
}

constexpr ChipRow kP57C71Rows[] = {
    Row("???", 0, 0),
    Row("57C51C   12.7v", 0x3FFF, 29),
    Row("57C71C   12.7v", 0x7FFF, 26),
};
constexpr size_t kP57C71RowCount = sizeof kP57C71Rows / sizeof kP57C71Rows[0];

ChipRow P57C71_Table[kP57C71RowCount];
MemoryState P57C71_State;

const char* const kP57C71List[] = {"$Fonc:", "22 Пров.", "23 Зпс. ", "24 Сверка", "$DisTool:", "21,25,26,28,29,30,31,",
                                   "$end"};

void P57C71_SetBlock(MemoryState& s, uint32_t block) {
  for (size_t k = 0; k < std::size(kP57C71HighPins); ++k)
    SetPin(static_cast<int>((block >> (8 + k)) & 1), kP57C71HighPins[k]);
}

void P57C71_SetLow(MemoryState& s, uint32_t address) {
  s.port1 = ReverseBits(static_cast<uint8_t>(address));
  WritePort(1, s.port1);
}

void IdleLevels() {
  SetPinLow(kMemCePin);
  SetPinHigh(kPin27);
  SetPinLow(kMemOePin);
}

bool P57C71_Choose(MemoryState& s) { return ChooseByteWideRow(s, P57C71_Table, kP57C71Rows); }

void P57C71_Init(MemoryState& s) {
  LoadFpgaBitstream("vtm2003.bit");
  ShowChipByCode(kVccPin);
  s.writeMode = kWritePortMode;
  s.readMode = kReadPortMode;
  ResetProgrammerPins();
  SetGndPin(kMemGroundPin);
  SetVppLevel(kVppMv);
  SetVccLevel(5000);
}

// The 64 bytes of a block, each latched at its own low address, into dest.
void ReadReplyBlock(MemoryState& s, uint32_t block, uint8_t* dest) {
  P57C71_SetBlock(s, block);
  ShowProgress(static_cast<int32_t>(block));
  for (uint32_t i = 0; i < kReplyBlock; ++i) {
    P57C71_SetLow(s, block + i);
    PutCmd1(kCmdLatchData);
  }
  FlushCommands();
  ReadReply64(dest);
}

// Read, verify and blank check share the set-up; false after a weak supply.
bool StartReading(MemoryState& s) {
  if (!PowerUp(kVccPin)) return false;
  SetPortMode(s.readMode);
  IdleLevels();
  return true;
}

void FinishReading() {
  ShowProgress(-1);
  SetAllPins(0);
  SetVccPin(0);
}

void P57C71_Read(MemoryState& s) {
  if (!PowerUp(kVccPin)) return;
  PutCmd1(kCmdLongWait);
  SetPortMode(s.readMode);
  IdleLevels();
  for (uint32_t block = 0; block <= s.lastAddress; block += kReplyBlock) ReadReplyBlock(s, block, s.buffer + block);
  FinishReading();
}

// Expected byte of an address: the buffer's, or 0xFF for a blank chip.
void CompareChip(MemoryState& s, bool blank) {
  if (!StartReading(s)) return;
  for (uint32_t block = 0; block <= s.lastAddress; block += kReplyBlock) {
    ReadReplyBlock(s, block, ReplyBuffer);
    for (uint32_t i = 0; i < kReplyBlock; ++i) {
      uint8_t expected = blank ? 0xFF : s.buffer[block + i];
      if (ReplyBuffer[i] != expected) {
        ReportMismatch(block + i, ReplyBuffer[i]);
        return;
      }
    }
  }
  FinishReading();
}

void P57C71_Verify(MemoryState& s) { CompareChip(s, false); }
void P57C71_BlankCheck(MemoryState& s) { CompareChip(s, true); }

void P57C71_Write(MemoryState& s) {
  if (!PowerUp(kVccPin)) return;
  SetPortMode(s.writeMode);
  IdleLevels();
  SetVppPin(s.row->vppPin);
  for (uint32_t block = 0; block <= s.lastAddress; block += kReplyBlock) {
    P57C71_SetBlock(s, block);
    ShowProgress(static_cast<int32_t>(block));
    for (uint32_t a = block; a < block + kReplyBlock; ++a) {
      P57C71_SetLow(s, a);
      WritePort(2, s.buffer[a]);
      SetPinHigh(kMemCePin);
      SetPinHigh(kMemOePin);
      PutCmd1(kCmdWait19);
      PutCmd1(kCmdWait19);
      SetPinLow(kMemOePin);
      SetPinLow(kMemCePin);
    }
    FlushCommands();
  }
  PowerDown();
  ShowProgress(-1);
  // Two pulses a byte and no check between them: the whole chip is read back.
  CompareChip(s, false);
}

// Identification is not read from these parts: no handler, so op 28 fails as
// not supported (and its tool is disabled).
constexpr FamilyOp<MemoryState> kP57C71Ops[] = {
    {kOpBlankCheck, P57C71_BlankCheck},
    {kOpWrite, P57C71_Write},
    {kOpVerify, P57C71_Verify},
    {kOpRead, P57C71_Read},
};
// It reads no key of the device line.
constexpr Family<MemoryState> kP57C71Family{
    .keys = {},
    .choose = P57C71_Choose,
    .setUp = P57C71_Init,
    .chip = ByteWideChip,
    .lists = {.fixedList = kP57C71List},
    .ops = kP57C71Ops,
};

}  // namespace

const FamilyFacts P57C71_Facts{1, static_cast<int32_t>(kP57C71RowCount - 1), {}};

int32_t P57C71_Entry(int32_t op, uint8_t* buffer, int32_t* arg, const char** directives) {
  return RunFamilyEntry(P57C71_State, kP57C71Family, op, buffer, arg, directives);
}
