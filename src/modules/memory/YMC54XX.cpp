// The 24-series I2C EEPROMs of P24 written byte by byte, in the socket: write,
// verify and read of the whole chip, chip address = buffer offset. Reads run on
// the chip's own address counter from 0.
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
#include "shell/pictures.h"

namespace {

constexpr int kPlacement = 24;
constexpr int32_t kVccMv = 4400;
constexpr size_t kX24C01Row = 12;
constexpr int kDelayBox = 1;
constexpr int32_t kDelayItems = 3;
constexpr uint32_t kProgressEvery = 16;

I2cChipRow YMC54XX_Table[kI2c24RowCount];
I2cState YMC54XX_State;

constexpr DeviceKey kYmcKeys[] = {kOneGridSetKey, kI2cDelayKey, kI2cPin7Key};

const char* const kYmcList[] = {"$Fonc:",           "23 Зпс. ", "24 Сверка", "$DisTool:", "21,22,25,26,28,29,30,31,",
                                "$Radio1:01,Здрж.", "Быстро",   "Стандарт",  "Медленно",  "$end"};


// Stop, then a start again, both lines left low.
void YMC54XX_Stop() {
  SetControlLine(1);
  ClearControlLine(2);
  ClearControlLine(1);
  SetControlLine(2);
  SetControlLine(1);
  ClearControlLine(1);
  ClearControlLine(2);
  SetControlLine(1);
  SetControlLine(2);
}

bool YMC54XX_Choose(I2cState& s) {
  if (!ChooseI2cRow(s, YMC54XX_Table)) return false;
  YMC54XX_Table[kX24C01Row].pageSize = 0;  // byte writes: no page
  return true;
}

void YMC54XX_Init(I2cState& s) {
  LoadFpgaBitstream("i2c24c.bit");
  ShowChipByCode(kPlacement);
  I2cEngineSetUp();
  I2cPin7(s.Key("p07="));
  SetGndPin(s.chip->gndPin);
  SetVccLevel(kVccMv);
}

ChipDescription YMC54XX_Chip(const I2cState& s) { return I2cChipInfo(s.chip->lastAddress, 0, s.chip->contactMask); }

bool YMC54XX_PowerUp(const I2cState& s) {
  PowerDown();
  PutCmd1(kI2cPowerWait);
  return PowerUp(s.chip->vccPin);
}

bool ChipAnswers(const I2cState& s, uint32_t address) {
  return I2cChipAnswers(I2cDeviceByte(*s.chip, address, false), YMC54XX_Stop);
}

// Read and verify: every byte a current-address read, 64 to a reply, into dest
// (the code buffer) or compared with it, from address 0, which a write header
// sets first: after power-up the chip's counter may stand anywhere. False after
// a mismatch or a chip that does not answer.
bool ReadChip(I2cState& s, bool compare) {
  if (!YMC54XX_PowerUp(s)) return false;
  if (!ChipAnswers(s, 0)) {
    I2cReportNoAnswer(kI2cNoChip, 0);
    return false;
  }
  I2C_ReadHeader(*s.chip, 0);
  for (uint32_t o = 0; o <= s.lastAddress; o += kI2cReplyBlock) {
    ShowProgress(static_cast<int32_t>(o));
    const uint32_t left = s.lastAddress + 1 - o;
    const uint32_t count = left < kI2cReplyBlock ? left : kI2cReplyBlock;
    for (uint32_t j = 0; j < count; ++j) {
      I2cStart();
      I2cSend(I2cDeviceByte(*s.chip, o + j, true));
      I2cAck();
      I2cReceive();
    }
    ReadReply64(ReplyBuffer);
    for (uint32_t j = 0; j < count; ++j) {
      if (!compare) {
        s.buffer[o + j] = ReplyBuffer[j];
      } else if (ReplyBuffer[j] != s.buffer[o + j]) {
        YMC54XX_Stop();
        ShowProgress(static_cast<int32_t>(o + j));
        ReportMismatch(o + j, ReplyBuffer[j]);
        return false;
      }
    }
  }
  YMC54XX_Stop();
  ShowProgress(static_cast<int32_t>(s.lastAddress));
  SetVccPin(0);
  return true;
}

void YMC54XX_Read(I2cState& s) { ReadChip(s, false); }
void YMC54XX_Verify(I2cState& s) { ReadChip(s, true); }

void YMC54XX_Write(I2cState& s) {
  int32_t item;
  if (!ItemChosen(s, kDelayBox, kDelayItems, item)) return;
  const int32_t waits = 2 * (item + 1) * s.Key("dly=");
  if (!YMC54XX_PowerUp(s)) return;
  // A chip that does not acknowledge is not there: nothing is sent to it.
  if (!ChipAnswers(s, 0)) {
    I2cReportNoAnswer(kI2cNoChip, 0);
    return;
  }
  for (uint32_t a = 0; a <= s.lastAddress; ++a) {
    if (a % kProgressEvery == 0) ShowProgress(static_cast<int32_t>(a));
    I2C_WriteHeader(*s.chip, a);
    I2cSend(s.buffer[a]);
    I2cAck();
    YMC54XX_Stop();
    for (int32_t w = 0; w < waits; ++w) PutCmd1(kCmdShortWait);
    FlushCommands();
    // The next byte would be lost on a chip still busy with this one.
    if (!ChipAnswers(s, a)) {
      I2cReportNoAnswer(kI2cWriteNotTaken, a);
      return;
    }
  }
  SetVccPin(0);
  ErrorFlag = 0;
  ShowProgress(-1);
  // An acknowledge is no proof that a byte took: the chip is read back.
  ReadChip(s, true);
}

constexpr FamilyOp<I2cState> kYmcOps[] = {
    {kOpWrite, YMC54XX_Write}, {kOpVerify, YMC54XX_Verify}, {kOpRead, YMC54XX_Read}};
constexpr Family<I2cState> kYmcFamily{
    .keys = kYmcKeys,
    .choose = YMC54XX_Choose,
    .setUp = YMC54XX_Init,
    .chip = YMC54XX_Chip,
    .lists = {.fixedList = kYmcList, .configSets = kOneEmptyGridSet},
    .ops = kYmcOps,
};

}  // namespace

const FamilyFacts YMC54XX_Facts{1, static_cast<int32_t>(kI2c24RowCount - 1), kYmcKeys};

int32_t YMC54XX_Entry(int32_t op, uint8_t* buffer, int32_t* arg, const char** directives) {
  return RunFamilyEntry(YMC54XX_State, kYmcFamily, op, buffer, arg, directives);
}
