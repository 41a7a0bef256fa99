// AT90S microcontrollers by serial programming at one fixed speed, on the
// in-circuit cable or in the socket (DIP28, DIP40 with the supply on pin 10 or
// on pin 40): flash byte by byte, EEPROM byte by byte with read-back, the fuse
// bits of the AT90S2333/4433 and the FSTRT bit of the AT90S4434/8535, the lock
// bits in the second byte of their instruction. Family key AT90ISP.
#include <cstdio>
#include <string_view>

#include "catalogue/device_list.h"
#include "ground/contract.h"
#include "ground/texts.h"
#include "ground/ui_services.h"
#include "link/commands.h"
#include "link/link_state.h"
#include "link/power_pins.h"
#include "modules/avr/avr_isp_variant.h"
#include "modules/avr/avr_kit.h"
#include "modules/avr/avr_texts.h"
#include "modules/family_entries.h"
#include "modules/family_frame.h"

namespace {

constexpr AvrVariantRow kAt90IspRows[] = {
    {"Exit", 21, 0, nullptr},  // treated as the cable
    {"1: ISP", 21, 0, nullptr},
    {"2: ATMEGA8L-DIP28", 13, 14, nullptr},
    {"3: ATMEG16L-DIP40", 10, 11, nullptr},
};
constexpr size_t kAt90IspRowCount = sizeof kAt90IspRows / sizeof kAt90IspRows[0];
AvrVariantRow AT90ISP_Table[kAt90IspRowCount];
AvrVariantState AT90ISP_State;

// The socket placements pkg= names.
struct At90Placement {
  int32_t pkg;
  const char* configuration;
  int vccPin;
  int gndPin;
  int xtal1Pin;  // the AT90S have no oscillator of their own: the socket feeds one
};
constexpr At90Placement kPlacements[] = {
    {28, "AtIspdip28.bit", 13, 14, 15},
    {41, "AtIspdip41.bit", 10, 11, 13},
    {40, "AtIspdip40.bit", 40, 20, 19},
};

constexpr DeviceKey kAt90IspKeys[] = {
    {"pkg=", KeyKind::kVariant, 0, 0, 255, false},
    {"len=", KeyKind::kSize, 0, 2, 0x20000, true},
    // The write is byte by byte only: a chip with flash pages would take none of it.
    {"fps=", KeyKind::kVariant, 0, 0, 0, false},
    {"ee=", KeyKind::kVariant, 0, 0, 0x10000, false},
    {"vcc=", KeyKind::kVoltage, 5000, 1800, 5500, false},
    {"cal=", KeyKind::kVariant, 0, 0, kAvrMostCalibrationBytes, false},
    {"cfg=", KeyKind::kVariant, 0, 0, 2, false},
    {"osc=", KeyKind::kVariant, 0, 0, 2, false},
};

constexpr int32_t kFuseWord = 0;
constexpr int32_t kLockWord = 3;
constexpr uint8_t kLockBits = 0x06;   // LB1, LB2 in the second byte
constexpr uint8_t kLockFrame = 0xF9;  // 111x x21x with the others 1
constexpr int32_t kStep = 1;          // the one speed
// Short waits after a flash byte, which gives no status: the slowest of these
// parts' published byte cycles (9 ms; the 1200, 2313 and 8515 take 4 ms).
constexpr int32_t kFlashByteWaits = 9;

const char* const kGoList[] = {"$Fonc:",    "21 Стир.",  "22 Пров.",   "23 Зпс. ", "24 Сверка",
                               "32 ЗпДанн", "25 Зп.Фуз", "26 Защита  ", "$end"};

// Word 0 the fuse bits, word 3 the lock bits.
const char* const kAt90IspGridSets[] = {
    "00", "n=LB1,v=0,a=3,b=1", "n=LB2,v=0,a=3,b=2",
    "01", "n=FSTRT,v=1,a=0,b=0", "n=!SPIEN,v=0,a=0,b=5", "n=LB1,v=0,a=3,b=1", "n=LB2,v=0,a=3,b=2",
    "02", "n=CKSEL0,v=0,a=0,b=0", "n=CKSEL1,v=1,a=0,b=1", "n=CKSEL2,v=0,a=0,b=2", "n=BODEN,v=1,a=0,b=3,l=1",
    "n=BODLEVER,v=1,a=0,b=4", "n=!SPIEN,v=0,a=0,b=5", "n=LB1,v=0,a=3,b=1", "n=LB2,v=0,a=3,b=2",
    "$end"};

// What a grid set's parts take beyond flash and EEPROM: their fuse write (the
// bits in the second byte), and the instruction that reads fuses or lock bits
// back, where their serial set has one.
struct At90Extras {
  uint8_t fuseFrame;  // 0: no fuse instruction
  uint8_t fuseBits;   // of Options [0], into the second byte
  uint8_t fuseRead;   // 0: none
  uint8_t lockRead;   // 0: none
  uint8_t lb1;        // where the lock read puts LB1 and LB2
  uint8_t lb2;
};
// By cfg=: set 0 (AT90S1200/2313/4414/8515) neither; set 1 (AT90S4434/8535)
// FSTRT in 1011 111F, read with the lock bits as 12Sx xxxF; set 2
// (AT90S2333/4433) the five fuse bits in 101B A987, lock read xxxx x21x.
constexpr At90Extras kExtras[] = {
    {0x00, 0x00, 0x00, 0x00, 0x00, 0x00},
    {0xBE, 0x01, 0x58, 0x58, 0x80, 0x40},
    {0xA0, 0x1F, 0x50, 0x58, 0x02, 0x04},
};

const At90Extras& ExtrasOf(const AvrVariantState& s) { return kExtras[s.Key("cfg=")]; }

constexpr const char* kEepromMismatch = "Ошибка сверки ЕЕ    !";
constexpr const char* kReadFailed = "Ошибка чтения!";
constexpr const char* kNotServed = kTextChipNotServed;

const AvrCalibrationCopy kCalibrationCopy{true, "Копир. калибровки  %s в  буфер :0x%05X", kAvrCalibrationNames};

const At90Placement* FindPlacement(int32_t pkg) {
  for (const At90Placement& p : kPlacements)
    if (p.pkg == pkg) return &p;
  return nullptr;
}

// Power with RESET pulsed after SCK went low (the data sheets' answer to an
// SCK that was not low at power-up), then programming enable once. The echo is
// read away at once so that it is not taken for the first byte of the next
// reply; it is not judged: this module has no speed search.
bool AT90ISP_EnterProgramMode(AvrVariantState& s) {
  ErrorFlag = 0;
  s.spi.ports = AvrClocksByPorts();
  s.spi.step = kStep;
  if (s.spi.ports) {
    WritePort(kAvrMosiPort, 0);
    WritePort(kAvrSckDownPort, 0);
  } else {
    PutCmd1(0x64);
    PutCmd1(0x62);
  }
  WritePort(kAvrResetPort, 0);
  SetVccPin(s.vccPin);
  SetClockPin(s.clockPin);
  WritePort(kAvrResetPort, 1);
  WritePort(kAvrResetPort, 0);
  AvrWaits(kAvrLongWait, 2);
  AvrSpiByte(s.spi, kAvrProgramming);
  AvrSpiByte(s.spi, kAvrEnable);
  AvrSpiByte(s.spi, 0xFF);
  PutCmd1(kAvrCapture);
  AvrSpiByte(s.spi, 0xFF);
  ReadReply64(ReplyBuffer);
  return true;
}

// Where the parts have a lock read: LB1 and LB2 both programmed hide flash and
// EEPROM.
bool AT90ISP_Readable(AvrVariantState& s) {
  const At90Extras& extras = ExtrasOf(s);
  AvrQuery(s.spi, extras.lockRead, 0x00, 0x00);
  const uint8_t got = ReadReply64(ReplyBuffer);
  if ((got & (extras.lb1 | extras.lb2)) != 0) return true;
  FailLocked(got);
  return false;
}

bool AT90ISP_Choose(AvrVariantState& s) {
  const AvrVariantRow* row =
      SelectRow<AvrVariantRow, kAt90IspRowCount>(s, AT90ISP_Table, kAt90IspRows, nullptr, RowRule{.firstRow = 0});
  if (row == nullptr) return false;
  const int32_t pkg = s.Key("pkg=");
  s.enter = AT90ISP_EnterProgramMode;
  s.readable = ExtrasOf(s).lockRead != 0 ? AT90ISP_Readable : nullptr;
  s.cableLegend = ChipIndex <= 1 || pkg == 0;
  if (s.cableLegend) {
    s.vccPin = 21;
    s.gndPin = 0;
    s.configuration = "at89s52isp.bit";
    s.clockPin = 0;  // the board's crystal
  } else {
    // Without a placement no configuration would be loaded: the serial lines
    // would reach nothing.
    const At90Placement* placement = FindPlacement(pkg);
    if (placement == nullptr) return Refuse(s, KeyRefusal("pkg=", pkg, "корпус", "封装"));
    s.vccPin = placement->vccPin;
    s.gndPin = placement->gndPin;
    s.configuration = placement->configuration;
    s.clockPin = placement->xtal1Pin;
  }
  return AvrVariantTakeLine(s, kAt90IspGridSets);
}

const char* AT90ISP_Directives[kDirectiveCount];

const char* const* AT90ISP_PickList(const AvrVariantState& s) {
  static const char* const* const kClockLists[] = {kAvrClockList1, kAvrClockList2};
  DirectiveBuilder list(AT90ISP_Directives);
  for (size_t i = 0; std::string_view(kGoList[i]) != "$end"; ++i) {
    const std::string_view item = kGoList[i];
    if (s.selected && s.eepromSize == 0 && item == "32 ЗпДанн") continue;
    if (s.selected && ExtrasOf(s).fuseFrame == 0 && item == "25 Зп.Фуз") continue;
    list.Add(kGoList[i]);
  }
  list.Add("$DisTool:");
  list.Add(" ");
  if (s.selected) {
    const int32_t osc = s.Key("osc=");
    if (osc >= 1) AvrAddClockBox(list, kClockLists[osc - 1]);
    AvrAddCalibrationGrid(list, s.Key("cal="));
    AvrAddGrid(list, s.gridRows);
  }
  list.End();
  return AT90ISP_Directives;
}

// cal= calibration bytes to the word grid's addresses. False when the chip
// did not enter.
bool CopyCalibration(AvrVariantState& s) {
  const int32_t n = s.Key("cal=");
  if (n == 0) return true;
  if (!AvrVariantPowered(s)) return false;
  AvrTakeCalibration(s, s.spi, n, s.flashSize + s.eepromSize, kCalibrationCopy);
  return true;
}

void AT90ISP_Calibration(AvrVariantState& s) {
  if (s.Key("cal=") == 0) {
    FailWith(kNotServed);
    return;
  }
  CopyCalibration(s);
}

// The chip is compared with the line's before its calibration bytes join the
// image.
bool LineChipPlaced(AvrVariantState& s) {
  if (!LineCarriesId()) return true;
  if (!AvrVariantLineChip(s)) return false;
  PowerDown();
  return true;
}

void AT90ISP_Write(AvrVariantState& s) {
  if (!LineChipPlaced(s) || !CopyCalibration(s) || !AvrVariantPowered(s)) return;
  for (uint32_t i = 0; i < s.flashSize; i += 2) {
    if (i % 4 == 0) {
      ShowProgress(static_cast<int32_t>(i));
      FlushCommands();
    }
    const uint32_t word = i >> 1;
    const auto high = static_cast<uint8_t>(word >> 8);
    const auto low = static_cast<uint8_t>(word);
    AvrInstruction(s.spi, kAvrLoadFlashLow, high, low, s.buffer[i]);
    AvrWaits(kAvrShortWait, kFlashByteWaits);
    AvrInstruction(s.spi, kAvrLoadFlashHigh, high, low, s.buffer[i + 1]);
    AvrWaits(kAvrShortWait, kFlashByteWaits);
  }
  FlushCommands();
  if (AvrVariantWriteCheck(s)) AvrVariantEnd();
}

void AT90ISP_WriteData(AvrVariantState& s) { AvrVariantWriteData(s, kEepromMismatch); }


bool HasFuses(const AvrVariantState& s) {
  if (ExtrasOf(s).fuseFrame != 0) return true;
  FailWith(kNotServed);
  return false;
}

// The fuse bits in the second byte, read back.
void AT90ISP_WriteFuse(AvrVariantState& s) {
  const At90Extras& extras = ExtrasOf(s);
  if (!HasFuses(s) || !AvrVariantLineChip(s)) return;
  const auto value = static_cast<uint8_t>(extras.fuseFrame | (s.arg[kFuseWord] & extras.fuseBits));
  AvrInstruction(s.spi, kAvrProgramming, value, 0x00, 0x00);
  AvrWaits(kAvrLongWait, 2);
  AvrQuery(s.spi, extras.fuseRead, 0x00, 0x00);
  ReadReply64(ReplyBuffer);
  PowerDown();
  const auto named = static_cast<uint8_t>(AvrGridBits(s.gridRows, kFuseWord) & extras.fuseBits);
  if (((ReplyBuffer[0] ^ value) & named) != 0) {
    LogLine(kWriteFailed);
    FailAt(0, ReplyBuffer[0]);
  }
}

// The lock bits go in the second byte as 111x x21x (0 programs). The grid's
// rows address bits 1 and 2 of Options [3]; the other bits are sent as 1.
// Where the chip has a lock read they are read back; where it has none the
// log says so rather than pass the write as checked.
void AT90ISP_Lock(AvrVariantState& s) {
  if (!AvrVariantLineChip(s)) return;
  const At90Extras& extras = ExtrasOf(s);
  const auto value = static_cast<uint8_t>(kLockFrame | (s.arg[kLockWord] & kLockBits));
  AvrInstruction(s.spi, kAvrProgramming, value, 0xFF, 0xFF);
  AvrWaits(kAvrLongWait, 1);
  if (extras.lockRead == 0) {
    PowerDown();
    NoteResult(kLockNotChecked);
    return;
  }
  AvrQuery(s.spi, extras.lockRead, 0x00, 0x00);
  ReadReply64(ReplyBuffer);
  PowerDown();
  const uint8_t got = ReplyBuffer[0];
  const auto read = static_cast<uint8_t>(kLockFrame | ((got & extras.lb1) != 0 ? 0x02 : 0) |
                                         ((got & extras.lb2) != 0 ? 0x04 : 0));
  if (((read ^ value) & AvrGridBits(s.gridRows, kLockWord)) != 0) {
    LogLine(kLockNotWritten);
    FailAt(0, got);
  }
}

void AT90ISP_ReadFuse(AvrVariantState& s) {
  const At90Extras& extras = ExtrasOf(s);
  if (!HasFuses(s) || !AvrVariantPowered(s)) return;
  AvrQuery(s.spi, extras.fuseRead, 0x00, 0x00);
  ReadReply64(ReplyBuffer);
  PowerDown();
  char line[32];
  std::snprintf(line, sizeof line, "Fuse =%02X", ReplyBuffer[0]);
  LogLine(line);
}

void AT90ISP_ReadId(AvrVariantState& s) {
  if (AvrVariantReadId(s, kReadFailed)) CopyCalibration(s);
}

constexpr FamilyOp<AvrVariantState> kAt90IspOps[] = {
    {kOpErase, AvrVariantErase},       {kOpBlankCheck, AvrVariantBlankCheck},
    {kOpWrite, AT90ISP_Write},         {kOpVerify, AvrVariantVerify},
    {kOpWriteConfig, AT90ISP_WriteFuse}, {kOpProtect, AT90ISP_Lock},
    {kOpRead, AvrVariantRead},         {kOpReadId, AT90ISP_ReadId},
    {kOpReadConfig, AT90ISP_ReadFuse}, {kOpReadCalibration, AT90ISP_Calibration},
    {kOpReadData, AvrVariantReadData}, {kOpWriteData, AT90ISP_WriteData},
};

constexpr Family<AvrVariantState> kAt90IspFamily{
    .keys = kAt90IspKeys,
    .choose = AT90ISP_Choose,
    .setUp = AvrVariantInit,
    .chip = AvrVariantChip,
    .lists = {},
    .pickList = AT90ISP_PickList,
    .ops = kAt90IspOps,
};

}  // namespace

const FamilyFacts AT90ISP_Facts{0, static_cast<int32_t>(kAt90IspRowCount) - 1, kAt90IspKeys};

int32_t AT90ISP_Entry(int32_t op, uint8_t* buffer, int32_t* arg, const char** directives) {
  return RunFamilyEntry(AT90ISP_State, kAt90IspFamily, op, buffer, arg, directives);
}
