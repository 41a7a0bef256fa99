// 5 V JEDEC-command flash 29F256 to 29F040 and the 29F001/002/004 boot-block
// parts: erase within the time of option box 1, blank check, byte-program write
// with the program time of option box 2, verify, read, the high-voltage
// identification, and sector 0 protect where the programmer has a second
// high-voltage pin.
#include <cstdio>
#include <span>

#include "catalogue/device_list.h"
#include "ground/contract.h"
#include "ground/ui_services.h"
#include "link/bitstream.h"
#include "link/commands.h"
#include "link/link_state.h"
#include "link/power_pins.h"
#include "modules/family_entries.h"
#include "modules/memory/id_check.h"
#include "modules/memory/jedec_flash.h"
#include "modules/memory/memory_frame.h"
#include "shell/pictures.h"

namespace {

constexpr int kEraseItems = 5;    // 10 to 50 seconds
constexpr int kProgramItems = 6;  // 30 to 80 us
constexpr int kEraseSteps = 1000;

constexpr ChipRow kAMD29f040Rows[] = {
    JedecRow("???", 0, 0, kMaskNone),
    JedecRow("AM29f256", 0x7FFF, 0, kMaskNone),
    JedecRow("AM29f512", 0xFFFF, 0, kMaskNone),
    JedecRow("AM29f010", 0x1FFFF, 0, kMaskLessPins5And34),
    JedecRow("AM29f020", 0x3FFFF, 0, kMaskLessPins5And34),
    JedecRow("AM29f040", 0x7FFFF, 0, kMaskAll32),
    JedecRow("29f001 BX-T ", 0x1FFFF, 5, kMaskLessPins5And34),
    JedecRow("29f001 BX-B ", 0x1FFFF, 5, kMaskLessPins5And34),
    JedecRow("29f002 Bx-T ", 0x3FFFF, 5, kMaskLessPins5And34),
    JedecRow("29f002 Bx-B ", 0x3FFFF, 5, kMaskLessPins5And34),
    JedecRow("29f004 Bx-T ", 0x7FFFF, 5, kMaskLessPins5And34),
    JedecRow("29f004 Bx-B ", 0x7FFFF, 5, kMaskAll32),
};
constexpr size_t kAMD29f040RowCount = sizeof kAMD29f040Rows / sizeof kAMD29f040Rows[0];

ChipRow AMD29f040_Table[kAMD29f040RowCount];
MemoryState AMD29f040_State;

constexpr const char* kProtectFailed = "Ошибка защиты!*失败!";

// upr= the protect method: 1 the high-voltage one; 2 and 3 name unprotect
// methods only (0 none).
constexpr DeviceKey kAMD29f040Keys[] = {
    kOneGridSetKey,
    kParallelVccKey,
    {"upr=", KeyKind::kVariant, 0, 0, 3, false},
};

const char* const kAMD29f040List[] = {"$Fonc:",
                                      "21 Стир.",
                                      "22 Пров.",
                                      "23 Зпс. ",
                                      "24 Сверка",
                                      "$DisTool:",
                                      "20,25,29,30,31,",
                                      "$Radio1:01,Задержка очистки",
                                      "10 секунд",
                                      "20 секунд",
                                      "30 секунд",
                                      "40 секунд",
                                      "50 секунд",
                                      "$Radio2:02,Задержка прогр-я",
                                      "30 µс",
                                      "40 µс",
                                      "50 µс",
                                      "60 µс",
                                      "70 µс",
                                      "80 µс",
                                      "$end"};
void AMD29f040_SetAddress(MemoryState& s, uint32_t address) { JedecSetAddress(s, address); }

void AMD29f040_ResetPins() { JedecResetPins(); }

bool AMD29f040_Choose(MemoryState& s) { return ChooseByteWideRow(s, AMD29f040_Table, kAMD29f040Rows); }

void AMD29f040_Init(MemoryState& s) {
  LoadFpgaBitstream("vtm2003.bit");
  ShowChipPins(32);
  SetGndPin(kMemGroundPin);
  SetVccLevel(s.Key("vcc="));
  SetVppLevel(kJedecVppMv);
  s.writeMode = kWritePortMode;
  s.readMode = kReadPortMode;
}

// A9 at the identification voltage: bytes 0, 1 and 2 of ReplyBuffer are the
// maker, the device and the protection of sector 0. False at a weak supply or
// a lost link (power off).
bool AMD29f040_FetchId(MemoryState& s) {
  AMD29f040_SetAddress(s, 0);
  if (!PowerUp(kJedecVccPin)) return false;
  SetVppPin(kJedecA9Pin);
  SetPortMode(s.readMode);
  SetPinHigh(kJedecWePin);
  SetPinLow(kMemOePin);
  SetPinLow(kMemCePin);
  FlushCommands();
  if (!FetchBlock(0, ReplyBuffer)) return false;
  PowerDown();
  return true;
}

// Before erase and write (and so Go): the maker and device bytes against the
// device line's; a line without them is not checked.
bool AMD29f040_CheckId(MemoryState& s) {
  if (ExpectedId[0] == 0) return true;
  if (!AMD29f040_FetchId(s)) return false;
  FlushCommands();
  return IdAccepted(ReplyBuffer, 2);
}

// The erase waits for the chip, polling it after each tenth of the time the
// first option box allows, and fails a chip that is still busy at its end or
// gave up. upr= names an unprotect method (1 to 3) this program does not
// serve: no published algorithm of the parts confirms those sequences, so none
// is sent, and a protected sector stays as it is: the erase fails at its first byte.
void AMD29f040_Erase(MemoryState& s) {
  int32_t item;
  if (!ItemChosen(s, 1, kEraseItems, item) || !AMD29f040_CheckId(s)) return;
  ErrorFlag = 0;
  ShowProgress(0);
  AMD29f040_ResetPins();
  if (!PowerUp(kJedecVccPin)) return;
  SetPinHigh(kJedecWePin);
  SetPortMode(s.writeMode);
  AMD29f040_SetAddress(s, 0);
  SetPortMode(s.writeMode);
  SetPinHigh(kMemOePin);
  SetPinLow(kMemCePin);
  QueueChipErase();
  if (!JedecAwaitErase(s, {.polls = kEraseSteps,
                           .wait = kCmdShortWait,
                           .waits = (item + 1) * 10,
                           .step = s.lastAddress / kEraseSteps}))
    return;
  if (!JedecConfirmErased(s)) return;
  ShowProgress(-1);
  SetVccPin(0);
}

void AMD29f040_Write(MemoryState& s) {
  AddressRange range;
  int32_t item;
  if (!TakeAddressRange(s, range) || !ItemChosen(s, 2, kProgramItems, item) || !AMD29f040_CheckId(s)) return;
  if (!PowerUp(kJedecVccPin)) return;
  ErrorFlag = 0;
  SetPortMode(s.writeMode);
  SetPinHigh(kJedecWePin);
  SetPinLow(kMemCePin);
  SetPinHigh(kMemOePin);
  for (uint32_t block = 0; block < s.lastAddress; block += kMemBlock) {
    BlockStep step = StepOf(range, block);
    if (step == BlockStep::kDone) break;
    if (step == BlockStep::kSkip) continue;
    JedecBlockAddress(s, block);
    ShowProgress(static_cast<int32_t>(block));
    QueueBlockBytes(s, range, block, kCmdNoOp, item + 3);
    FlushCommands();
    if (!FinishBlock(s, range, block)) return;
  }
  ShowProgress(-1);
  SetVccPin(0);
  SetVccPin(0);
  SetPinLow(kMemOePin);
  SetPinLow(kMemCePin);
  FlushCommands();
}

void AMD29f040_Verify(MemoryState& s) {
  AddressRange range;
  if (!TakeAddressRange(s, range)) return;
  JedecVerify(s, range, false);
}

void AMD29f040_BlankCheck(MemoryState& s) { JedecBlankCheck(s, false); }

void AMD29f040_Read(MemoryState& s) { JedecRead(s, s.lastAddress); }

void AMD29f040_ReadId(MemoryState& s) {
  if (!AMD29f040_FetchId(s)) return;
  char text[48];
  std::snprintf(text, sizeof text, "MFG:%02x, Device:%02x, Protect:%02x", ReplyBuffer[0], ReplyBuffer[1],
                ReplyBuffer[2]);
  LogLine(text);
}

// Whether the sector at address 0 reads as protected: A9 at 12 V, OE low,
// address 2 (A1 high, A0 and A6 low).
bool SectorZeroProtected(MemoryState& s) {
  SetVppPin(kJedecA9Pin);
  SetPortMode(s.readMode);
  SetPinHigh(kJedecWePin);
  SetPinLow(kMemCePin);
  SetPinLow(kMemOePin);
  // A chip that answers nothing reads all ones, the protect bit too: the
  // maker's code beside it must show a chip.
  for (uint32_t a : {0u, 2u}) {
    AMD29f040_SetAddress(s, a);
    PutCmd1(kCmdLatchData);
  }
  ReadReply64(ReplyBuffer);
  const uint8_t maker = ReplyBuffer[0];
  const bool answered = LineCarriesId() ? maker == ExpectedId[0] : maker != 0xFF;
  return answered && (ReplyBuffer[1] & 0x01) != 0;
}

// High-voltage protect of the sector at address 0 (upr= 1): A9 and OE at 12 V,
// which needs the second high-voltage pin; then the protection is read back.
// Another upr= has no protect method, and a protect that did nothing must not
// pass.
void AMD29f040_Lock(MemoryState& s) {
  if (s.Key("upr=") != 1) {
    LogLine(kProtectFailed);
    ErrorFlag = 1;
    return;
  }
  if (!KeepsSecondVppPin()) {
    FailWith(kJedecNoSecondHighVoltage);
    return;
  }
  AMD29f040_SetAddress(s, 0);
  if (!PowerUp(kJedecVccPin)) return;
  SetPinHigh(kJedecWePin);
  SetPinLow(kMemCePin);
  SetVppPin(kJedecA9Pin);
  SetVppPin(0x80 + kMemOePin);
  // The protect pulse is 100 us: back-to-back pin commands would make it too short to take.
  SetPinLow(kJedecWePin);
  PutCmd1(kCmdWait19);
  SetPinHigh(kJedecWePin);
  PutCmd1(kCmdLongWait);
  const bool taken = SectorZeroProtected(s);
  PowerDown();
  FlushCommands();
  if (!taken) FailWith(kProtectFailed);
}

constexpr FamilyOp<MemoryState> kAMD29f040Ops[] = {
    {kOpErase, AMD29f040_Erase},         {kOpBlankCheck, AMD29f040_BlankCheck},
    {kOpWrite, AMD29f040_Write},         {kOpVerify, AMD29f040_Verify}, {kOpProtect, AMD29f040_Lock},
    {kOpRead, AMD29f040_Read},           {kOpReadId, AMD29f040_ReadId},
};
constexpr Family<MemoryState> kAMD29f040Family{
    .keys = kAMD29f040Keys,
    .choose = AMD29f040_Choose,
    .setUp = AMD29f040_Init,
    .chip = ByteWideChip,
    .lists = {.fixedList = kAMD29f040List, .addressRange = true, .configSets = kOneEmptyGridSet},
    .ops = kAMD29f040Ops,
};

}  // namespace

const FamilyFacts AMD29f040_Facts{1, static_cast<int32_t>(kAMD29f040RowCount - 1), kAMD29f040Keys};

int32_t AMD29f040_Entry(int32_t op, uint8_t* buffer, int32_t* arg, const char** directives) {
  return RunFamilyEntry(AMD29f040_State, kAMD29f040Family, op, buffer, arg, directives);
}
