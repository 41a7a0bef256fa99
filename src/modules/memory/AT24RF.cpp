// AT24RF08-type I2C EEPROMs on the I2C byte engine, in the socket or in circuit:
// the memory (device code 0xA8) written in 16-byte pages, verified and read, and
// the 32-byte ID and application area (device code 0xB8) read and written as the
// data area behind it in the buffer.
#include <cstring>

#include "catalogue/device_list.h"
#include "ground/contract.h"
#include "ground/shell_state.h"
#include "ground/ui_services.h"
#include "link/bitstream.h"
#include "link/commands.h"
#include "link/link_state.h"
#include "link/power_pins.h"
#include "modules/family_entries.h"
#include "modules/i2c_engine.h"
#include "modules/memory/memory_frame.h"
#include "shell/pictures.h"

namespace {

constexpr int kPlacement = 24;
constexpr uint8_t kMemory = 0xA8;
constexpr uint8_t kMemoryRead = 0xA9;
constexpr uint8_t kIdArea = 0xB8;
constexpr uint8_t kIdAreaRead = 0xB9;
constexpr uint32_t kIdAreaSize = 32;
constexpr uint32_t kIdResetBytes = 16;
constexpr uint32_t kPage = 16;
constexpr uint32_t kGroup = 16;  // bytes read after one address

struct At24rfRow {
  const char* name;
  uint32_t lastAddress;
  int8_t vccPin;
  int8_t gndPin;
  uint64_t contactMask;
};

constexpr uint64_t kContactMask = (uint64_t{1} << 19) | (uint64_t{1} << 20) | (uint64_t{1} << 21) | (uint64_t{1} << 23);
constexpr At24rfRow kAt24rfRows[] = {{"Exit", 0, 0, 0, 0}, {"AT24RF08", 0, 24, 20, kContactMask}};
constexpr size_t kAt24rfRowCount = sizeof kAt24rfRows / sizeof kAt24rfRows[0];

struct At24rfState : MemoryState {
  At24rfRow* chip = nullptr;
};

At24rfRow AT24RF_Table[kAt24rfRowCount];
At24rfState AT24RF_State;

// len= the memory's size (the block bits of the device byte reach 2 KiB).
constexpr DeviceKey kAt24rfKeys[] = {kOneGridSetKey, kInCircuitKey, {"len=", KeyKind::kSize, 0, 1, 2048, true}};

const char* const kAt24rfList[] = {"$Fonc:",    "23 Зпс. ",           "24 Сверка", "32 Зпс. APP, ID",
                                   "$DisTool:", "21,22,25,26,28,29,", "$end"};

uint8_t MemoryByte(uint32_t a) { return static_cast<uint8_t>(kMemory | ((a >> 7) & 0x0E)); }

uint32_t Least(uint32_t a, uint32_t b) { return a < b ? a : b; }

bool AT24RF_Choose(At24rfState& s) {
  s.chip = SelectRow(s, AT24RF_Table, kAt24rfRows);
  if (s.chip == nullptr) return false;
  At24rfRow& row = *s.chip;
  s.pins = I2cSocketPins();
  if (s.Key("isp=") != 0) {
    row.vccPin = kI2cIspVccPin;
    row.gndPin = kI2cIspGndPin;
    row.contactMask = 0;
    s.pins = ChipPins{};
  }
  row.lastAddress = static_cast<uint32_t>(s.Key("len=") - 1);
  s.lastAddress = row.lastAddress;
  return true;
}

void AT24RF_Init(At24rfState& s) {
  DataAreaLabel = "APP,ID: ";
  if (s.Key("isp=") != 0) {
    ShowIspPicture(kI2cIspLegend);
    LoadFpgaBitstream("i2c24isp.bit");
  } else {
    LoadFpgaBitstream("i2c24c.bit");
    ShowChipByCode(kPlacement);
  }
  I2cEngineSetUp();
  SetVccLevel(5000);
}

ChipDescription AT24RF_Chip(const At24rfState& s) {
  return I2cChipInfo(s.chip->lastAddress, kIdAreaSize, s.chip->contactMask);
}

bool AT24RF_PowerUp(const At24rfState& s) {
  PowerDown();
  PutCmd1(kI2cPowerWait);
  SetGndPin(s.chip->gndPin);
  SetVccPin(s.chip->vccPin);
  ClearControlLine(4);  // pins 1 to 3 are left to the chip
  return PowerStillGood();
}

// Power and a chip that answers `deviceByte`.
bool StartReading(const At24rfState& s, uint8_t deviceByte) {
  if (!AT24RF_PowerUp(s)) return false;
  if (I2cChipAnswers(deviceByte, I2C_Stop)) return true;
  I2cReportNoAnswer(kI2cNoChip, 0);
  return false;
}

// One byte write to the ID area, and the wait for its cycle.
bool WriteIdByte(const At24rfState& s, uint32_t index, uint8_t value) {
  I2cStart();
  I2cSend(kIdArea);
  I2cAck();
  I2cSend(static_cast<uint8_t>(index));
  I2cAck();
  I2cSend(value);
  I2cAck();
  I2C_Stop();
  PutCmd1(kCmdLongWait);
  FlushCommands();
  if (I2cChipAnswers(kIdArea, I2C_Stop)) return true;
  I2cReportNoAnswer(kI2cWriteNotTaken, s.lastAddress + 1 + index);
  return false;
}

// `count` bytes after one address, each a current-address read into the reply.
void ReadGroup(uint8_t addressDevice, uint8_t readDevice, uint32_t address, uint32_t count) {
  I2cStart();
  I2cSend(addressDevice);
  I2cAck();
  I2cSend(static_cast<uint8_t>(address));
  I2cAck();
  for (uint32_t i = 0; i < count; ++i) {
    I2cStart();
    I2cSend(readDevice);
    I2cAck();
    I2cReceive();
    I2cAck();
  }
  I2C_Stop();
}

bool ReadMemory(At24rfState& s, bool compare) {
  if (!StartReading(s, kMemory)) return false;
  for (uint32_t o = 0; o <= s.lastAddress; o += kI2cReplyBlock) {
    ShowProgress(static_cast<int32_t>(o));
    const uint32_t count = Least(kI2cReplyBlock, s.lastAddress + 1 - o);
    for (uint32_t g = 0; g < count; g += kGroup)
      ReadGroup(MemoryByte(o + g), kMemoryRead, o + g, Least(kGroup, count - g));
    ReadReply64(ReplyBuffer);
    for (uint32_t j = 0; j < count; ++j) {
      if (!compare) {
        s.buffer[o + j] = ReplyBuffer[j];
      } else if (ReplyBuffer[j] != s.buffer[o + j]) {
        ShowProgress(static_cast<int32_t>(o + j));
        ReportMismatch(o + j, ReplyBuffer[j]);
        return false;
      }
    }
  }
  ShowProgress(-1);
  SetVccPin(0);
  return true;
}

void AT24RF_Read(At24rfState& s) { ReadMemory(s, false); }
void AT24RF_Verify(At24rfState& s) { ReadMemory(s, true); }

void AT24RF_Write(At24rfState& s) {
    // The first half of the ID area back to 0xFF first.
  if (!AT24RF_PowerUp(s)) return;
  for (uint32_t i = 0; i < kIdResetBytes; ++i) {
    if (!WriteIdByte(s, i, 0xFF)) return;
  }
  SetVccPin(0);

  if (!AT24RF_PowerUp(s)) return;
  for (uint32_t a = 0; a <= s.lastAddress; a += kPage) {
    ShowProgress(static_cast<int32_t>(a));
    I2cStart();
    I2cSend(MemoryByte(a));
    I2cAck();
    I2cSend(static_cast<uint8_t>(a));
    I2cAck();
    const uint32_t count = Least(kPage, s.lastAddress + 1 - a);
    for (uint32_t i = 0; i < count; ++i) {
      I2cSend(s.buffer[a + i]);
      I2cAck();
    }
    I2C_Stop();
    PutCmd1(kCmdLongWait);
    FlushCommands();
    if (!I2cChipAnswers(MemoryByte(a), I2C_Stop)) {
      I2cReportNoAnswer(kI2cWriteNotTaken, a);
      return;
    }
  }
  SetVccPin(0);
  ErrorFlag = 0;
  ShowProgress(-1);
  // An acknowledge is no proof that a page took its bytes: the memory is read back.
  ReadMemory(s, true);
}

void AT24RF_ReadData(At24rfState& s) {
    if (!StartReading(s, kIdArea)) return;
  for (uint32_t g = 0; g < kIdAreaSize; g += kGroup) ReadGroup(kIdArea, kIdAreaRead, g, kGroup);
  ReadReply64(ReplyBuffer);
  // Only the area's 32 bytes: what follows them in the buffer is not ours.
  std::memcpy(s.buffer + s.lastAddress + 1, ReplyBuffer, kIdAreaSize);
  SetVccPin(0);
}

// The area's 32 bytes, each acknowledged, then read back: the first that differs
// fails the write at its buffer offset.
void AT24RF_WriteData(At24rfState& s) {
  if (!AT24RF_PowerUp(s)) return;
  const uint8_t* area = s.buffer + s.lastAddress + 1;
  for (uint32_t i = 0; i < kIdAreaSize; ++i) {
    if (!WriteIdByte(s, i, area[i])) return;
  }
  for (uint32_t g = 0; g < kIdAreaSize; g += kGroup) ReadGroup(kIdArea, kIdAreaRead, g, kGroup);
  ReadReply64(ReplyBuffer);
  for (uint32_t i = 0; i < kIdAreaSize; ++i) {
    if (ReplyBuffer[i] == area[i]) continue;
    ReportMismatch(s.lastAddress + 1 + i, ReplyBuffer[i]);
    return;
  }
  SetVccPin(0);
}

constexpr FamilyOp<At24rfState> kAt24rfOps[] = {{kOpWrite, AT24RF_Write},
                                                {kOpVerify, AT24RF_Verify},
                                                {kOpRead, AT24RF_Read},
                                                {kOpReadData, AT24RF_ReadData},
                                                {kOpWriteData, AT24RF_WriteData}};
constexpr Family<At24rfState> kAt24rfFamily{
    .keys = kAt24rfKeys,
    .choose = AT24RF_Choose,
    .setUp = AT24RF_Init,
    .chip = AT24RF_Chip,
    .lists = {.fixedList = kAt24rfList, .configSets = kOneEmptyGridSet},
    .ops = kAt24rfOps,
};

}  // namespace

const FamilyFacts AT24RF_Facts{1, static_cast<int32_t>(kAt24rfRowCount - 1), kAt24rfKeys};

int32_t AT24RF_Entry(int32_t op, uint8_t* buffer, int32_t* arg, const char** directives) {
  return RunFamilyEntry(AT24RF_State, kAt24rfFamily, op, buffer, arg, directives);
}
