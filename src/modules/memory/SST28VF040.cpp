// 28F-type flash with software data protection (28SF040 and its rows): the
// protection released by seven reads before every erase and write, erase of
// the whole chip or sector by sector (option box 1), byte program by command
// register, every block read back.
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

constexpr uint64_t kLessPin5 = SocketPins(6, 33) | SocketPins(35, 36);

constexpr ChipRow kSST28VF040Rows[] = {
    MemoryRow("", 0, kJedecVccPin, 0, kJedecWePin, 0, kMaskNone),
    MemoryRow("28f256A", 0x7FFF, kJedecVccPin, 0, kJedecWePin, 0, kMaskNone),
    MemoryRow("28f257A", 0x7FFF, kJedecVccPin, 0, kJedecWePin, 0, kMaskNone),
    MemoryRow("28f512A", 0xFFFF, kJedecVccPin, 0, kJedecWePin, 0, kMaskNone),
    MemoryRow("28f010A", 0x1FFFF, kJedecVccPin, 0, kJedecWePin, 0, kLessPin5),
    MemoryRow("28f020A", 0x3FFFF, kJedecVccPin, 0, kJedecWePin, 0, kLessPin5),
    MemoryRow("28f040A", 0x7FFFF, kJedecVccPin, 0, kJedecWePin, 0, kLessPin5),
};
constexpr size_t kSST28VF040RowCount = sizeof kSST28VF040Rows / sizeof kSST28VF040Rows[0];

ChipRow SST28VF040_Table[kSST28VF040RowCount];
MemoryState SST28VF040_State;

constexpr DeviceKey kSST28VF040Keys[] = {kOneGridSetKey, kParallelVccKey};

const char* const kSST28VF040List[] = {"$Fonc:",    "21 Стир.",           "22 Пров.",
                                       "23 Зпс. ",  "24 Сверка",          "$DisTool:",
                                       "25,26,28,29,30,31,", "$Radio1:00,Стирание", "Всей ИМС",
                                       "Посекторно", "$end"};

// The chip's commands; the program command is 10H (the data sheet's byte program).
constexpr uint8_t kSectorErase = 0x20;
constexpr uint8_t kEraseConfirm = 0xD0;
constexpr uint8_t kChipErase = 0x30;
constexpr uint8_t kByteProgram = 0x10;
constexpr uint8_t kReadId = 0x90;  // address bit 0 picks the maker's or the device's byte
constexpr uint8_t kReadArray = 0xFF;

constexpr uint32_t kSector = 256;
constexpr int kEraseItems = 2;  // whole chip, by sector
constexpr int kBySector = 1;
// Waits past the data sheet's longest times: sector erase 4 ms (short waits of
// 1 ms), chip erase 40 ms (long waits of 10 ms), byte program 50 us (0x00 of 10 us).
constexpr int kSectorEraseWaits = 5;
constexpr int kChipEraseWaits = 5;
constexpr int kProgramNoOps = 6;

// Read cycles at these addresses, in this order, release the protection.
constexpr uint32_t kReleaseReads[] = {0x1823, 0x1820, 0x1822, 0x0418, 0x041B, 0x0419, 0x041A};

bool SST28VF040_Choose(MemoryState& s) { return ChooseByteWideRow(s, SST28VF040_Table, kSST28VF040Rows); }

void SST28VF040_Init(MemoryState& s) {
  LoadFpgaBitstream("vtm2003.bit");
  ShowChipByCode(kJedecVccPin);
  SetGndPin(kMemGroundPin);
  SetVccLevel(s.Key("vcc="));
  s.writeMode = kWritePortMode;
  s.readMode = kReadPortMode;
}

void SST28VF040_ReleaseProtection(MemoryState& s) {
  SetPinHigh(kJedecWePin);
  SetPortMode(s.readMode);
  SetPinLow(kMemOePin);
  SetPinHigh(kMemCePin);
  for (uint32_t address : kReleaseReads) {
    JedecSetAddress(s, address);
    SetPinLow(kMemCePin);
    SetPinHigh(kMemCePin);
  }
  FlushCommands();
}

// One command write: CE low, the byte strobed by WE, CE high.
void SST28VF040_Command(uint8_t command) {
  SetPinLow(kMemCePin);
  CommandWrite(command);
  SetPinHigh(kMemCePin);
}

// The chip must have ended its erase: a chip still erasing toggles DQ6.
bool EraseEnded(MemoryState& s) {
  const EmbeddedState state = JedecStatus(s);
  if (state == EmbeddedState::kReady) return true;
  ShowProgress(-1);
  PowerDown();
  FailWith(state == EmbeddedState::kFailed ? kJedecEraseFailed : kJedecStillBusy);
  return false;
}

// Leaves the bus ready for a command write: write mode, OE and CE high.
void CommandSetup(MemoryState& s, uint32_t address) {
  SetPortMode(s.writeMode);
  JedecSetAddress(s, address);
  SetPinHigh(kMemOePin);
  SetPinHigh(kMemCePin);
}

// Before erase and write (and so Go): the chip's two identification bytes, by
// its read-ID command, against the device line's. A line without them is not
// checked. Power is off after the read.
bool SST28VF040_IdAccepted(MemoryState& s) {
  if (!LineCarriesId()) return true;
  // WE high before the supply: the command's strobe must be a whole pulse.
  SetPinHigh(kJedecWePin);
  SetPinHigh(kMemCePin);
  if (!PowerUp(kJedecVccPin)) return false;
  CommandSetup(s, 0);
  SST28VF040_Command(kReadId);
  SetPortMode(s.readMode);
  for (uint32_t a = 0; a < 2; ++a) {
    JedecSetAddress(s, a);
    SetPinLow(kMemCePin);
    SetPinLow(kMemOePin);
    PutCmd1(kCmdLatchData);
    SetPinHigh(kMemOePin);
    SetPinHigh(kMemCePin);
  }
  ReadReply64(ReplyBuffer);
  const uint8_t id[2] = {ReplyBuffer[0], ReplyBuffer[1]};
  CommandSetup(s, 0);
  SST28VF040_Command(kReadArray);
  PowerDown();
  FlushCommands();
  return IdAccepted(id, 2);
}

void SST28VF040_Erase(MemoryState& s) {
  int32_t form;
  if (!ItemChosen(s, 1, kEraseItems, form) || !SST28VF040_IdAccepted(s)) return;
  if (!PowerUp(kJedecVccPin)) return;
  SST28VF040_ReleaseProtection(s);
  if (form == kBySector) {
    for (uint32_t sector = 0; sector < s.lastAddress; sector += kSector) {
      CommandSetup(s, sector);
      SST28VF040_Command(kSectorErase);
      SST28VF040_Command(kEraseConfirm);
      QueueRun(kCmdShortWait, kSectorEraseWaits);
      if (!EraseEnded(s)) return;
      ShowProgress(static_cast<int32_t>(sector));
    }
    ShowProgress(-1);
  } else {
    CommandSetup(s, 0);
    SST28VF040_Command(kChipErase);
    SST28VF040_Command(kChipErase);
    QueueRun(kCmdLongWait, kChipEraseWaits);
    if (!EraseEnded(s)) return;
  }
  PowerDown();
  FlushCommands();
}

// Program of every in-range byte of the block; 0x28 moves the programmer's
// address on at every position, so the counter stays with the chip address.
void QueueBlockPrograms(MemoryState& s, const AddressRange& range, uint32_t block) {
  CommandSetup(s, block);
  SetPinLow(kMemCePin);
  for (uint32_t a = block; a < block + kMemBlock; ++a) {
    if (range.Holds(a)) {
      CommandWrite(kByteProgram);
      CommandWrite(RangeByte(s, range, a));
      QueueRun(kCmdNoOp, kProgramNoOps);
    }
    // The counter's step past the chip's middle drives WE (its A18) low: CE
    // must be high by then, or the step starts a write cycle.
    if (a + 1 == block + kMemBlock) SetPinHigh(kMemCePin);
    PutCmd1(kCmdNextAddress);
  }
  FlushCommands();
}

void SST28VF040_Write(MemoryState& s) {
  AddressRange range;
  if (!TakeAddressRange(s, range) || !SST28VF040_IdAccepted(s)) return;
  if (!PowerUp(kJedecVccPin)) return;
  SST28VF040_ReleaseProtection(s);
  ErrorFlag = 0;
  for (uint32_t block = 0; block <= s.lastAddress; block += kMemBlock) {
    const BlockStep step = StepOf(range, block);
    if (step == BlockStep::kDone) break;
    if (step == BlockStep::kSkip) continue;
    ShowProgress(static_cast<int32_t>(block));
    QueueBlockPrograms(s, range, block);
    if (!CommandFlashReadBack(s, range, block)) return;
  }
  CommandFlashEnd();
}

void SST28VF040_Verify(MemoryState& s) { CommandFlashVerify(s, false); }
void SST28VF040_BlankCheck(MemoryState& s) { CommandFlashBlankCheck(s); }
void SST28VF040_Read(MemoryState& s) { CommandFlashRead(s); }

constexpr FamilyOp<MemoryState> kSST28VF040Ops[] = {
    {kOpErase, SST28VF040_Erase},   {kOpBlankCheck, SST28VF040_BlankCheck}, {kOpWrite, SST28VF040_Write},
    {kOpVerify, SST28VF040_Verify}, {kOpRead, SST28VF040_Read},
};
constexpr Family<MemoryState> kSST28VF040Family{
    .keys = kSST28VF040Keys,
    .choose = SST28VF040_Choose,
    .setUp = SST28VF040_Init,
    .chip = ByteWideChip,
    .lists = {.fixedList = kSST28VF040List, .addressRange = true, .configSets = kOneEmptyGridSet},
    .ops = kSST28VF040Ops,
};

}  // namespace

const FamilyFacts SST28VF040_Facts{1, static_cast<int32_t>(kSST28VF040RowCount - 1), kSST28VF040Keys};

int32_t SST28VF040_Entry(int32_t op, uint8_t* buffer, int32_t* arg, const char** directives) {
  return RunFamilyEntry(SST28VF040_State, kSST28VF040Family, op, buffer, arg, directives);
}
