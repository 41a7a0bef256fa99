#include "modules/memory/dataflash.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "ground/contract.h"
#include "ground/ui_services.h"
#include "link/bitstream.h"
#include "link/commands.h"
#include "link/link_state.h"
#include "link/power_pins.h"
#include "modules/memory/id_check.h"
#include "shell/pictures.h"

// The cable's header as a DataFlash takes it: the chip's own pin numbers.
const char* const kDataFlashIspLegend[] = {"1----SCK(2)", "3----SO(8)",  "5----CS(4)", "9----SI(1)",
                                           "4----VCC(6)", "2----GND(7)", "end"};

namespace {

constexpr int32_t kSupplyMv = 3300;
constexpr uint8_t kResetLine = 3;
constexpr uint8_t kWriteProtectLine = 2;  // set: WP# high
constexpr int32_t kErasePolls = 35;
constexpr int32_t kSettingPolls = 10;  // long waits for the one-time page-size setting (up to 40 ms)
// A program or erase sent sooner after power-up than the chip allows is ignored.
constexpr int kWriteAllowedWaits = 2;
constexpr uint8_t kCmdPause = 0x1C;
constexpr uint32_t kAddressBits = 24;
constexpr uint32_t kPageReadDummies = 4;
constexpr uint32_t kGridSets = 4;
constexpr uint32_t kFewestGridSectors = 4;  // set v shows 4 << v sectors

// Protection register: sector 0a in bits 7..6 of byte 0, 0b in bits 5..4; a
// whole byte for every other sector.
constexpr uint8_t kSector0a = 0xC0;
constexpr uint8_t kSector0b = 0x30;
constexpr uint8_t kSectorProtected = 0xFF;
// 0x3D 0x2A then these: erase and program the protection register, set
// power-of-two pages.
constexpr uint8_t kExtended[2] = {0x3D, 0x2A};
constexpr uint8_t kProtectionErase[2] = {0x7F, 0xCF};
constexpr uint8_t kProtectionProgram[2] = {0x7F, 0xFC};
constexpr uint8_t kPowerOfTwoSetting[2] = {0x80, 0xA6};

constexpr const char* kFirmwareTooOld = "Устр-во не поддерживается!*设备不支持!";
constexpr const char* kWrongPageSize = "Не могу записать страницу этого размера!*无法写入此大小的页!";
constexpr const char* kWriteFailed = "Ошибка записи!*出错！";
constexpr const char* kEraseFailed = "Ошибка очистки!*擦除失败！";
constexpr const char* kUnprotectFailed = "Ошибка снятия защиты!*解除保护失败!";
constexpr const char* kSectorProtectedText = "Сектор защищен, не могу очистить!*扇区受保护，无法擦除!";
constexpr const char* kSectorLockedText = "Сектор защищен, не могу записать!*扇区受保护，无法写入!";

struct PlaceFacts {
  const char* configuration;
  int32_t vccPin;
  int32_t gndPin;
  uint64_t contactMask;
};
// By DataFlashPlace: model 2011's rows 15 to 18 and 23 to 26; the cable; the
// 8-pin rows at the socket's foot turned round; the same rows the right way.
constexpr PlaceFacts kPlaces[] = {
    {"at45Vtm2011.bit", 24, 25, SocketPins(15, 18) | SocketPins(23, 26)},
    {"at25isp.bit", kSpiIspVccPin, 0, 0},
    {"at45dip8rote.bit", 18, 19, kSpiDip8Mask},
    {"at45dip8.bit", 22, 23, kSpiDip8Mask},
};

const PlaceFacts& Place(const DataFlashState& s) { return kPlaces[static_cast<size_t>(s.place)]; }

uint32_t PageAddress(const DataFlashState& s, uint32_t page) { return page << s.pageShift; }

// "264, 528, 1056": the page sizes a member has shifts for.
std::string SizeList(const DataFlashShift* shifts) {
  std::string text;
  for (const DataFlashShift* p = shifts; p->size != 0; ++p) {
    if (!text.empty()) text += ", ";
    text += std::to_string(p->size);
  }
  return text;
}

// The in-circuit cables, which have no socket.
bool CableModel() { return Model() < 800; }

bool ChoosePlace(DataFlashState& s) {
  const int32_t model = Model();
  if (s.traits->hasVtm2011 && model == 2011) {
    s.place = DataFlashPlace::kVtm2011;
  } else if (CableModel()) {
    s.place = DataFlashPlace::kInCircuit;
  } else if (s.Key("pkg=") == 8) {
    s.place = FirmwareVersion[3] == '1' ? DataFlashPlace::kTurned : DataFlashPlace::kFoot;
  } else if (!s.Given("pkg=")) {
    return Refuse(s, Refusal("нет pkg=", "缺少 pkg="));
  } else {
    return Refuse(s, KeyRefusal("pkg=", s.Key("pkg="), "в панели только 8", "插座只支持 8"));
  }
  const PlaceFacts& place = Place(s);
  SpiChipRow& row = *s.chip;
  row.vccPin = place.vccPin;
  row.gndPin = place.gndPin;
  row.contactMask = place.contactMask;
  s.pins = place.gndPin == 0 ? ChipPins{} : ChipPins{place.contactMask, place.gndPin, place.vccPin};
  return true;
}

bool ChooseGeometry(DataFlashState& s, const DataFlashShift* shifts) {
  const int32_t page = s.Key("pag=");
  const DataFlashShift* found = nullptr;
  for (const DataFlashShift* p = shifts; p->size != 0; ++p) {
    if (static_cast<int32_t>(p->size) == page) found = p;
  }
  if (found == nullptr) {
    const std::string sizes = SizeList(shifts);
    return Refuse(s, KeyRefusal("pag=", page, sizes, sizes));
  }
  const int32_t size = s.Key("len=");
  if (size % page != 0) return Refuse(s, KeyRefusal("len=", size, "не кратно pag=", "不是 pag= 的整数倍"));
  s.pageSize = found->size;
  s.pageShift = found->shift;
  s.pages = static_cast<uint32_t>(size) / s.pageSize;
  // Page numbers beyond the three address bytes would land on pages from the first on.
  if (s.pages > (1u << (kAddressBits - s.pageShift)))
    return Refuse(s, KeyRefusal("len=", size, "больше адресов ИМС", "超出芯片地址"));
  s.dataStart = static_cast<uint32_t>(size);
  s.chip->lastAddress = size - 1;
  s.lastAddress = static_cast<uint32_t>(size - 1);
  return true;
}

// The grid shows 4 << cfg sectors: none beyond the chip's.
bool ChooseSectors(DataFlashState& s) {
  s.sectors = static_cast<uint32_t>(s.Key("sec="));
  const int32_t set = s.Key("cfg=");
  if ((kFewestGridSectors << set) > s.sectors)
    return Refuse(s, KeyRefusal("cfg=", set, "больше sec=", "大于 sec="));
  return true;
}

// --- The wire ------------------------------------------------------------------

void Instruction(uint8_t opcode, uint32_t address) {
  SpiSelect();
  SpiSendAddress3(opcode, address);
}

void Extended(const uint8_t (&last)[2]) {
  SpiSelect();
  for (uint8_t b : kExtended) SpiOut(b);
  for (uint8_t b : last) SpiOut(b);
}

uint8_t StatusByte() {
  SpiSelect();
  SpiOut(kDfStatus);
  SpiIn(1);
  SpiRelease();
  return ReadReply64(ReplyBuffer);
}

// Up to `polls` waits, each followed by the status; true once ready. `status`
// is the last status read.
bool WaitReady(int32_t polls, uint8_t& status, uint8_t wait = kCmdShortWait) {
  status = 0;
  for (int32_t i = 0; i < polls; ++i) {
    PutCmd1(wait);
    status = StatusByte();
    if (status & kDfReady) return true;
  }
  return false;
}

// A register of a byte per sector (0x32, 0x35) into ReplyBuffer.
void ReadRegister(const DataFlashState& s, uint8_t opcode) {
  Instruction(opcode, 0);
  SpiIn(s.sectors);
  SpiRelease();
  ReadReply64(ReplyBuffer);
}

// Lines at rest (CS# and RESET# high, WP# high), then VCC on.
void SupplyOn(const DataFlashState& s) {
  LeavePinTestMode();
  SpiSelect();
  SetControlLine(kResetLine);
  SetControlLine(kWriteProtectLine);
  SpiRelease();
  ClearControlLine(kResetLine);
  SetVccPin(s.chip->vccPin);
}

// Supply on and good, and the chip set to the page size the member works with.
bool PowerUp(const DataFlashState& s) {
  SupplyOn(s);
  if (!PowerStillGood()) return false;
  const DataFlashPages wanted = s.traits->pages;
  if (wanted == DataFlashPages::kUnchecked) return true;
  const bool powerOfTwo = (StatusByte() & kDfPowerOfTwo) != 0;
  if (powerOfTwo == (wanted == DataFlashPages::kPowerOfTwo)) return true;
  PowerDown();
  FailWith(kWrongPageSize);
  return false;
}

// The identification (0x9F): four bytes into ReplyBuffer, VCC off; false at a
// weak supply.
bool FetchId(const DataFlashState& s) {
  SupplyOn(s);
  if (!PowerStillGood()) return false;
  SpiSelect();
  SpiOut(kDfJedecId);
  SpiIn(4);
  SpiRelease();
  ReadReply64(ReplyBuffer);
  SetVccPin(0);
  return true;
}

// Before erase and write (and so Go), and before a chip is set to power-of-two
// pages for good: the maker's byte and the two device bytes against the device
// line's, the bytes that name the part; the byte after them is not compared. A
// line without identification bytes is not checked.
bool CheckId(const DataFlashState& s) {
  if (!s.traits->seriesD || ExpectedId[0] == 0) return true;
  if (!FetchId(s)) return false;
  FlushCommands();
  return IdAccepted(ReplyBuffer, 3);
}

void AwaitWriteAllowed() {
  for (int i = 0; i < kWriteAllowedWaits; ++i) PutCmd1(kCmdLongWait);
}

void PowerOffAtEnd() {
  ShowProgress(-1);
  SetVccPin(0);
}

// A busy chip that ran out of polls: the message, then the failure at the
// buffer offset of what it was doing, with its status.
void FailBusy(const char* text, uint32_t offset, uint8_t status) {
  LogLine(text);
  FailAt(offset, status);
}

bool AllErased(const uint8_t* bytes, uint32_t count) {
  return std::all_of(bytes, bytes + count, [](uint8_t b) { return b == 0xFF; });
}

// --- Reading and comparing ---------------------------------------------------------

// A page of the B-series by the main-memory page read, reply by reply: each
// reply's bytes (at most what is left of the page) handed to `take` with their
// offset in the page; false when `take` says stop.
template <class Take>
bool ReadPage(const DataFlashState& s, uint32_t page, Take take) {
  Instruction(kDfPageRead, PageAddress(s, page));
  for (uint32_t i = 0; i < kPageReadDummies; ++i) SpiOut(0x00);
  for (uint32_t offset = 0; offset < s.pageSize; offset += kSpiReply) {
    const uint32_t count = std::min(kSpiReply, s.pageSize - offset);
    SpiIn(count);
    ReadReply64(ReplyBuffer);
    if (!take(offset, count)) return false;
  }
  SpiRelease();
  return true;
}

// The first of count reply bytes that is not what the buffer (or a blank chip)
// holds at `at`; false after reporting it.
bool ReplyMatches(const DataFlashState& s, uint32_t at, uint32_t count, bool blank) {
  for (uint32_t i = 0; i < count; ++i) {
    if (ReplyBuffer[i] != (blank ? 0xFF : s.buffer[at + i])) {
      SpiFail(at + i, ReplyBuffer[i]);
      return false;
    }
  }
  return true;
}

bool ComparePages(const DataFlashState& s, bool blank) {
  for (uint32_t page = 0; page < s.pages; ++page) {
    const uint32_t base = page * s.pageSize;
    ShowProgress(static_cast<int32_t>(base));
    if (!ReadPage(s, page, [&](uint32_t offset, uint32_t count) {
          return ReplyMatches(s, base + offset, count, blank);
        }))
      return false;
  }
  return true;
}

// The chip from address 0 with one continuous read: compared, or into the buffer.
bool CompareStream(const DataFlashState& s, bool blank) {
  Instruction(kDfContinuousRead, 0);
  if (!SpiStreamCompare(s, blank)) return false;
  SpiRelease();
  return true;
}

// The security register's user half, where the buffer gives it (not all 0xFF),
// as the write programmed it.
bool SecurityMatches(const DataFlashState& s) {
  if (AllErased(s.buffer + s.dataStart, kDfSecurityUser)) return true;
  Instruction(kDfSecurityRead, 0);
  SpiIn(kDfSecurityUser);
  SpiRelease();
  ReadReply64(ReplyBuffer);
  return ReplyMatches(s, s.dataStart, kDfSecurityUser, false);
}

void Compare(DataFlashState& s, bool blank) {
  if (!PowerUp(s)) return;
  if (s.traits->seriesD) {
    if (!CompareStream(s, blank)) return;
    if (!blank && !SecurityMatches(s)) return;
  } else if (!ComparePages(s, blank)) {
    return;
  }
  PowerOffAtEnd();
}

// --- Writing and erasing -----------------------------------------------------------

// Buffer 1 takes the page's bytes, then goes into the erased page.
bool ProgramPage(const DataFlashState& s, uint32_t page) {
  const uint8_t* bytes = s.buffer + page * s.pageSize;
  Instruction(kDfBufferWrite, 0);
  for (uint32_t i = 0; i < s.pageSize; ++i) SpiOut(bytes[i]);
  SpiRelease();
  Instruction(kDfBufferToPage, PageAddress(s, page));
  SpiRelease();
  uint8_t status = 0;
  if (WaitReady(s.traits->writePolls, status)) return true;
  FailBusy(kWriteFailed, page * s.pageSize, status);
  return false;
}

// The user half of the security register, which takes one programming for good:
// only when the data area holds something.
bool ProgramSecurity(const DataFlashState& s) {
  const uint8_t* bytes = s.buffer + s.dataStart;
  if (AllErased(bytes, kDfSecurityUser)) return true;
  Instruction(kDfSecurityProgram, 0);
  for (uint32_t i = 0; i < kDfSecurityUser; ++i) SpiOut(bytes[i]);
  SpiRelease();
  PutCmd1(kCmdPause);
  uint8_t status = 0;
  if (WaitReady(s.traits->writePolls, status)) return true;
  FailBusy(kWriteFailed, s.dataStart, status);
  return false;
}

// A register of a byte per sector with any sector set refuses the operation:
// `text`, then the register's bytes go to the log. (0x32 protected, 0x35 locked
// down for good.)
bool NoSectorSet(const DataFlashState& s, uint8_t opcode, const char* text = kSectorProtectedText) {
  ReadRegister(s, opcode);
  if (std::all_of(ReplyBuffer, ReplyBuffer + s.sectors, [](uint8_t b) { return b == 0; })) return true;
  LogLine(text);
  LogHexDump(ReplyBuffer, s.sectors);
  PowerDown();
  ErrorFlag = 1;
  return false;
}

bool ErasePage(const DataFlashState& s, uint32_t page) {
  Instruction(kDfPageErase, PageAddress(s, page));
  SpiRelease();
  uint8_t status = 0;
  if (WaitReady(kErasePolls, status)) return true;
  FailBusy(kEraseFailed, page * s.pageSize, status);
  return false;
}

// The grid words as protection-register bytes: sector 0a and 0b in byte 0 from
// bits 0 and 1 of Options [0], sector k from bit 0 of Options [k].
std::vector<uint8_t> ProtectionBytes(const DataFlashState& s) {
  std::vector<uint8_t> bytes(s.sectors, 0x00);
  if (s.arg[0] & 1) bytes[0] |= kSector0a;
  if (s.arg[0] & 2) bytes[0] |= kSector0b;
  for (uint32_t k = 1; k < s.sectors; ++k) bytes[k] = (s.arg[k] & 1) ? kSectorProtected : 0x00;
  return bytes;
}

}  // namespace

// --- Selection ---------------------------------------------------------------------

namespace {

// Headers "0: ", "1: ", "2 ", "3 "; then each set's rows, "$end" after the last.
constexpr const char* kGridHeaders[kGridSets] = {"0: ", "1: ", "2 ", "3 "};
// A header, 0a and 0b and sectors 1 up per set, then "$end".
constexpr size_t kGridEntries = kGridSets * 2 + ((kFewestGridSectors << kGridSets) - kFewestGridSectors) + 1;

struct GridTexts {
  std::vector<std::string> rows;
  GridTexts() {
    for (uint32_t set = 0; set < kGridSets; ++set) {
      rows.emplace_back(kGridHeaders[set]);
      rows.emplace_back("n=Sector0_A,l=1,a=0,b=0");
      rows.emplace_back("n=Sector0_B,l=1,a=0,b=1");
      for (uint32_t k = 1; k < (kFewestGridSectors << set); ++k)
        rows.push_back("n=Sector" + std::to_string(k) + ",l=1,a=" + std::to_string(k) + ",b=0");
    }
    rows.emplace_back("$end");
    for (size_t i = 0; i < rows.size() && i < kGridEntries; ++i) kDataFlashGridSets[i] = rows[i].c_str();
  }
};

}  // namespace

const char* kDataFlashGridSets[kGridEntries + 1] = {"$end"};

namespace {
const GridTexts kGridTexts;
}  // namespace

bool DataFlashChoose(DataFlashState& s, SpiChipRow (&table)[kDataFlashRowCount], const DataFlashShift* shifts) {
  s.chip = SelectRow(s, table, kDataFlashRows, SpiRowServes);
  if (s.chip == nullptr) return false;
  if (!ChooseGeometry(s, shifts) || !ChoosePlace(s)) return false;
  return !s.traits->seriesD || ChooseSectors(s);
}

BuiltInLogic DataFlashBuiltIn(const DataFlashState&) {
  return CableModel() ? BuiltInLogic::kSpiEngine : BuiltInLogic::kNone;
}

void DataFlashInit(DataFlashState& s) {
  SpiFrames();
  if (FirmwareMajor() < '6') ShowMsg(kFirmwareTooOld);
  if (s.traits->selectNote != nullptr) LogLine(s.traits->selectNote);
  const PlaceFacts& place = Place(s);
  switch (s.place) {
    case DataFlashPlace::kVtm2011:
      ShowChipInSocket(15, 8, 0, 0);
      LogLine(s.traits->vtm2011Note);
      LoadFpgaBitstream(place.configuration);
      break;
    case DataFlashPlace::kInCircuit:
      ShowIspPicture(kDataFlashIspLegend);
      LoadFpgaBitstream(place.configuration);
      break;
    case DataFlashPlace::kTurned:
      LoadFpgaBitstream(place.configuration);
      ShowChipInSocket(17, 8, 0, -1);
      break;
    case DataFlashPlace::kFoot:
      LoadFpgaBitstream(place.configuration);
      ShowChipPins(8);
      break;
  }
  SetGndPin(s.chip->gndPin);
  SetVccLevel(kSupplyMv);
  SetVppLevel(0);
  SetPullUps(1);
}

ChipDescription DataFlashChip(const DataFlashState& s) {
  ChipDescription chip = SpiChipInfo(s, false);
  if (s.traits->seriesD) {
    chip.dataStart = static_cast<int32_t>(s.dataStart);
    chip.dataSize = kDfSecurityUser;
  }
  return chip;
}

// --- Operations --------------------------------------------------------------------

void AT45DB_Read(DataFlashState& s) {
  if (!PowerUp(s)) return;
  if (s.traits->seriesD) {
    Instruction(kDfContinuousRead, 0);
    SpiStreamRead(s);
    SpiRelease();
    Instruction(kDfSecurityRead, 0);
    for (uint32_t half = 0; half < kDfSecuritySize; half += kSpiReply) {
      SpiIn(kSpiReply);
      ReadReply64(s.buffer + s.dataStart + half);
    }
    SpiRelease();
  } else {
    for (uint32_t page = 0; page < s.pages; ++page) {
      uint8_t* dest = s.buffer + page * s.pageSize;
      ShowProgress(static_cast<int32_t>(page * s.pageSize));
      ReadPage(s, page, [&](uint32_t offset, uint32_t count) {
        std::memcpy(dest + offset, ReplyBuffer, count);
        return true;
      });
    }
  }
  PowerOffAtEnd();
}

void AT45DB_Verify(DataFlashState& s) { Compare(s, false); }

void AT45DB_BlankCheck(DataFlashState& s) { Compare(s, true); }

void AT45DB_Write(DataFlashState& s) {
  if (!CheckId(s)) return;
  if (s.traits->pages == DataFlashPages::kPowerOfTwo && !AT45DB_P512_SetPowerOfTwoPages(s)) return;
  if (!PowerUp(s)) return;
  // A locked-down sector ignores every program and stays ready: refused before
  // any page rather than passed as written. (Protection by the protection
  // register is off from each power-up, and this program never turns it on.)
  if (s.traits->seriesD && !NoSectorSet(s, kDfLockdownRead, kSectorLockedText)) return;
  AwaitWriteAllowed();
  for (uint32_t page = 0; page < s.pages; ++page) {
    ShowProgress(static_cast<int32_t>(page * s.pageSize));
    if (!ProgramPage(s, page)) return;
  }
  // A ready status is no proof that a page took its bytes: the chip is read back.
  if (s.traits->seriesD ? !CompareStream(s, false) : !ComparePages(s, false)) return;
  // Never after a failed page: the register takes one programming only. A
  // register programmed before keeps its bytes: read back, they fail the write.
  if (s.traits->seriesD && (!ProgramSecurity(s) || !SecurityMatches(s))) return;
  FlushCommands();
  PowerOffAtEnd();
}

void AT45DB_Erase(DataFlashState& s) {
  if (!CheckId(s)) return;
  if (s.traits->pages == DataFlashPages::kPowerOfTwo && !AT45DB_P512_SetPowerOfTwoPages(s)) return;
  if (!PowerUp(s)) return;
  if (s.traits->seriesD && (!NoSectorSet(s, kDfProtectionRead) || !NoSectorSet(s, kDfLockdownRead))) return;
  AwaitWriteAllowed();
  for (uint32_t page = 0; page < s.pages; ++page) {
    ShowProgress(static_cast<int32_t>(page * s.pageSize));
    if (!ErasePage(s, page)) return;
  }
  PowerOffAtEnd();
}

void AT45DB_ReadId(DataFlashState& s) {
  if (FetchId(s)) SpiLogId(4);
}

// The protection register that the configuration write programs and the erase
// tests, into the grid words.
void AT45DB_ReadConfig(DataFlashState& s) {
  if (!PowerUp(s)) return;
  ReadRegister(s, kDfProtectionRead);
  const uint8_t first = ReplyBuffer[0];
  s.arg[0] = ((first & kSector0a) ? 1 : 0) + ((first & kSector0b) ? 2 : 0);
  for (uint32_t k = 1; k < s.sectors; ++k) s.arg[k] = ReplyBuffer[k];
  LogLine(std::to_string(s.pageSize) + "/Page");
  SetVccPin(0);
}

void AT45DB_WriteConfig(DataFlashState& s) {
  if (!CheckId(s) || !PowerUp(s)) return;
  AwaitWriteAllowed();
  Extended(kProtectionErase);
  SpiRelease();
  uint8_t status = 0;
  if (!WaitReady(kErasePolls, status)) {
    FailBusy(kUnprotectFailed, 0, status);
    return;
  }
  const std::vector<uint8_t> bytes = ProtectionBytes(s);
  Extended(kProtectionProgram);
  for (uint8_t b : bytes) SpiOut(b);
  SpiRelease();
  PutCmd1(kCmdPause);
  if (!WaitReady(s.traits->writePolls, status)) {
    FailBusy(kWriteFailed, 0, status);
    return;
  }
  // What the chip holds now: a register it kept as it was is no configuration written.
  ReadRegister(s, kDfProtectionRead);
  for (uint32_t k = 0; k < s.sectors; ++k) {
    if (ReplyBuffer[k] != bytes[k]) {
      FailAt(k, ReplyBuffer[k]);
      return;
    }
  }
  SetVccPin(0);
}

bool AT45DB_P512_SetPowerOfTwoPages(DataFlashState& s) {
  SupplyOn(s);
  if (!PowerStillGood()) return false;
  const bool set = (StatusByte() & kDfPowerOfTwo) != 0;
  if (!set) {
    AwaitWriteAllowed();
    Extended(kPowerOfTwoSetting);
    SpiRelease();
    // Switched off before the setting is made, the chip keeps its old page size.
    uint8_t status = 0;
    if (!WaitReady(kSettingPolls, status, kCmdLongWait)) {
      FailBusy(kWriteFailed, 0, status);
      return false;
    }
  }
  SetVccPin(0);
  // The setting is in force from the next power-up: let the supply fall away.
  if (!set) PutCmd1(kCmdPause);
  return true;
}
