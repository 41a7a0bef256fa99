// 24-series I2C EEPROMs 24C01A to 24C1024 and X24C01 on the I2C byte engine, in
// the socket or in circuit: page writes, verify and read of the whole chip, chip
// address = buffer offset.
#include <cstring>
#include <string>

#include "catalogue/device_list.h"
#include "ground/contract.h"
#include "ground/ui_services.h"
#include "link/bitstream.h"
#include "link/commands.h"
#include "link/link_state.h"
#include "link/power_pins.h"
#include "modules/family_entries.h"
#include "modules/i2c_engine.h"
#include "modules/memory/memory_frame.h"
#include "shell/apply_chip.h"
#include "shell/pictures.h"

namespace {

constexpr int kPlacement = 24;  // 8 pins from socket row 17
constexpr size_t kP24RowCount = kI2c24RowCount;

I2cChipRow P24_Table[kP24RowCount];
I2cState P24_State;

// pag= bytes per page write (absent: the row's page; no 24-series page buffer
// is larger than 256).
constexpr DeviceKey kP24Keys[] = {
    kOneGridSetKey, kI2cDelayKey, kInCircuitKey, kI2cPin7Key, {"pag=", KeyKind::kPage, 1, 1, 256, false},
};

const char* const kP24List[] = {"$Fonc:",
                                "23 Зпс. ",
                                "24 Сверка",
                                "$DisTool:",
                                "21,22,25,26,28,29,30,31,",
                                "$Radio1:00,Задержка страницы",
                                "Стандартно",
                                "Медленно",
                                "$Radio2:01,Режим Записи",
                                "Быстрый",
                                "Стандартный",
                                "Медленный",
                                "$Radio3:00,Режим чтения",
                                "Побайтно",
                                "Страница",
                                "$Radio4:00,Vcc",
                                "5В",
                                "3.3В",
                                "2.5В",
                                "$end"};

// Option boxes: 1 page delay, 2 write mode, 3 read mode, 4 supply.
constexpr int kDelayBox = 1;
constexpr int kWriteModeBox = 2;
constexpr int kReadModeBox = 3;
constexpr int kVccBox = 4;
constexpr int32_t kDelayFactors[] = {1, 2, 5, 10, 20, 50};
constexpr int32_t kVccMv[] = {5000, 3300, 2500};
constexpr int32_t kDelayItems = 6;
constexpr int32_t kVccItems = 3;
constexpr int32_t kWriteModes = 3;
constexpr int32_t kReadModes = 2;
constexpr int32_t kSequential = 1;

// The row, switched to the in-circuit cable for isp=1, with the page of pag=.
bool P24_Choose(I2cState& s) {
  if (!ChooseI2cRow(s, P24_Table)) return false;
  I2cChipRow& row = *s.chip;
  if (s.Key("isp=") != 0) {
    row.vccPin = kI2cIspVccPin;
    row.gndPin = kI2cIspGndPin;
    row.contactMask = 0;  // nothing in the socket to check
    s.pins = ChipPins{};
  }
  if (s.Given("pag=")) row.pageSize = static_cast<uint32_t>(s.Key("pag="));
  if (row.pageSize > row.lastAddress + 1)
    return Refuse(s, KeyRefusal("pag=", static_cast<int32_t>(row.pageSize), "больше ИМС", "大于芯片"));
  return true;
}

void P24_Init(I2cState& s) {
  if (s.Key("isp=") != 0) {
    ShowIspPicture(kI2cIspLegend);
    LoadFpgaBitstream("i2c24isp.bit");
  } else {
    LoadFpgaBitstream("i2c24c.bit");
    ShowChipByCode(kPlacement);
  }
  I2cEngineSetUp();
  I2cPin7(s.Key("p07="));
  RefreshConfigControls();
  SetGndPin(s.chip->gndPin);
}

ChipDescription P24_Chip(const I2cState& s) { return I2cChipInfo(s.chip->lastAddress, 0, s.chip->contactMask); }

bool P24_PowerUp(I2cState& s) {
  LeavePinTestMode();
  SetVccLevel(kVccMv[s.arg[127 + kVccBox]]);
  I2cPin7(s.Key("p07="));
  PutCmd1(kI2cPowerWait);
  ClearControlLine(1);  // SDA and SCL released
  ClearControlLine(2);
  SetControlLine(4);  // the chip's address pins low
  SetVccPin(s.chip->vccPin);
  I2C_Stop();
  return PowerStillGood();
}

bool ChipAnswers(const I2cState& s, uint32_t address) {
  return I2cChipAnswers(I2cDeviceByte(*s.chip, address, false), I2C_Stop);
}

// Start of read and verify: a good supply and a chip that answers.
bool StartReading(I2cState& s) {
  int32_t item;
  if (!ItemChosen(s, kReadModeBox, kReadModes, item) || !ItemChosen(s, kVccBox, kVccItems, item)) return false;
  if (!P24_PowerUp(s)) return false;
  if (ChipAnswers(s, 0)) return true;
  I2cReportNoAnswer(kI2cNoChip, 0);
  return false;
}

// The bytes of the block at o, one by one: a random read each in byte mode, a
// current-address read each in sequential mode. They land in the reply.
void ReadBlock(const I2cState& s, uint32_t o, uint32_t count, bool sequential) {
  const I2cChipRow& row = *s.chip;
  for (uint32_t j = 0; j < count; ++j) {
    uint32_t a = o + j;
    if (!sequential) I2C_ReadHeader(row, a);
    I2cStart();
    I2cSend(I2cDeviceByte(row, a, true));
    I2cAck();
    I2cReceive();
    if (sequential) I2cAck();
  }
  FlushCommands();
}

uint32_t BlockCount(const I2cState& s, uint32_t o) {
  uint32_t left = s.lastAddress + 1 - o;
  return left < kI2cReplyBlock ? left : kI2cReplyBlock;
}

void P24_Read(I2cState& s) {
  if (!StartReading(s)) return;
  const bool sequential = s.arg[127 + kReadModeBox] == kSequential;
  if (sequential) {
    I2C_ReadHeader(*s.chip, 0);
    FlushCommands();
  }
  for (uint32_t o = 0; o <= s.lastAddress; o += kI2cReplyBlock) {
    ShowProgress(static_cast<int32_t>(o));
    const uint32_t count = BlockCount(s, o);
    ReadBlock(s, o, count, sequential);
    if (count == kI2cReplyBlock) {
      ReadReply64(s.buffer + o);
    } else {
      ReadReply64(ReplyBuffer);
      std::memcpy(s.buffer + o, ReplyBuffer, count);
    }
  }
  I2C_Stop();
  ShowProgress(static_cast<int32_t>(s.lastAddress));
  SetVccPin(0);
}

void P24_Verify(I2cState& s) {
  if (!StartReading(s)) return;
  const bool sequential = s.arg[127 + kReadModeBox] == kSequential;
  I2C_ReadHeader(*s.chip, 0);
  for (uint32_t o = 0; o <= s.lastAddress; o += kI2cReplyBlock) {
    ShowProgress(static_cast<int32_t>(o));
    const uint32_t count = BlockCount(s, o);
    ReadBlock(s, o, count, sequential);
    ReadReply64(ReplyBuffer);
    for (uint32_t j = 0; j < count; ++j) {
      if (ReplyBuffer[j] == s.buffer[o + j]) continue;
      I2C_Stop();
      ShowProgress(static_cast<int32_t>(o + j));
      ReportMismatch(o + j, ReplyBuffer[j]);
      return;
    }
  }
  I2C_Stop();
  ShowProgress(static_cast<int32_t>(s.lastAddress));
  SetVccPin(0);
}

void P24_Write(I2cState& s) {
  int32_t delayItem;
  int32_t mode;
  int32_t vcc;
  if (!ItemChosen(s, kDelayBox, kDelayItems, delayItem) || !ItemChosen(s, kWriteModeBox, kWriteModes, mode) ||
      !ItemChosen(s, kVccBox, kVccItems, vcc))
    return;
  uint32_t page = s.chip->pageSize;
  if (page > 3) page >>= mode;  // fast, standard (halves), slow (quarters)
  const int32_t waits = (kDelayFactors[delayItem] + 1) * s.Key("dly=");
  if (!P24_PowerUp(s)) return;
  // A chip that does not acknowledge is not there: nothing is sent to it.
  if (!ChipAnswers(s, 0)) {
    I2cReportNoAnswer(kI2cNoChip, 0);
    return;
  }
  for (uint32_t a = 0; a <= s.lastAddress; a += page) {
    ShowProgress(static_cast<int32_t>(a));
    const uint32_t left = s.lastAddress + 1 - a;
    const uint32_t count = left < page ? left : page;
    I2C_WriteHeader(*s.chip, a);
    for (uint32_t i = 0; i < count; ++i) {
      I2cSend(s.buffer[a + i]);
      I2cAck();
    }
    I2C_Stop();
    for (int32_t w = 0; w < waits; ++w) PutCmd1(kCmdShortWait);
    FlushCommands();
    // The next page would be lost on a chip still busy with this one.
    if (!ChipAnswers(s, a)) {
      I2cReportNoAnswer(kI2cWriteNotTaken, a);
      return;
    }
  }
  SetVccPin(0);
  ErrorFlag = 0;
  ShowProgress(-1);
  // An acknowledge is no proof that a page took its bytes: the chip is read back.
  P24_Verify(s);
}

constexpr FamilyOp<I2cState> kP24Ops[] = {{kOpWrite, P24_Write}, {kOpVerify, P24_Verify}, {kOpRead, P24_Read}};
constexpr Family<I2cState> kP24Family{
    .keys = kP24Keys,
    .choose = P24_Choose,
    .setUp = P24_Init,
    .chip = P24_Chip,
    .lists = {.fixedList = kP24List, .configSets = kOneEmptyGridSet},
    .ops = kP24Ops,
};

}  // namespace

const FamilyFacts P24_Facts{1, static_cast<int32_t>(kP24RowCount - 1), kP24Keys};

int32_t P24_Entry(int32_t op, uint8_t* buffer, int32_t* arg, const char** directives) {
  return RunFamilyEntry(P24_State, kP24Family, op, buffer, arg, directives);
}
