// The 24-series I2C EEPROMs of P24 written byte by byte, in the socket: write,
// verify and read of the whole chip, chip address = buffer offset. Reads run on
// the chip's own address counter from 0.
#include "catalogue/contract.h"
#include "catalogue/device_list.h"
#include "link/bitstream.h"
#include "link/commands.h"
#include "link/link_state.h"
#include "link/power_pins.h"
#include "modules/family_entries.h"
#include "modules/memory/i2c_engine.h"
#include "modules/memory/memory_frame.h"
#include "shell/pictures.h"
#include "shell/ui_services.h"

namespace {

constexpr int kPlacement = 24;
constexpr int32_t kDefaultDelayUnit = 10;
constexpr int32_t kVccMv = 4400;
constexpr size_t kX24C01Row = 12;
constexpr int kDelayBox = 128;
constexpr int32_t kDelayItems = 3;
constexpr uint32_t kProgressEvery = 16;

struct YmcState : ModuleState {
  I2cChipRow* chip = nullptr;
  int32_t delayUnit = kDefaultDelayUnit;
};

I2cChipRow YMC54XX_Table[kI2c24RowCount];
YmcState YMC54XX_State;

YmcState& Work(ModuleState& s) { return static_cast<YmcState&>(s); }

const char* const kYmcList[] = {"$Fonc:",           "23 Зпс. ", "24 Сверка", "$DisTool:", "21,22,25,26,28,29,30,31,",
                                "$Radio1:01,Здрж.", "Быстро",   "Стандарт",  "Медленно",  "$end"};

void YMC54XX_FillChipTable() {
  for (size_t k = 0; k < kI2c24RowCount; ++k) YMC54XX_Table[k] = kI2c24Rows[k];
  YMC54XX_Table[kX24C01Row].pageSize = 0;  // byte writes: no page
}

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

void YMC54XX_Init(ModuleState& base) {
  YmcState& s = Work(base);
  YMC54XX_FillChipTable();
  s.chip = I2cSelectRow(s, YMC54XX_Table);
  if (s.chip == nullptr) return;
  LoadFpgaBitstream("i2c24c.bit");
  ShowChipByCode(kPlacement);
  I2cEngineSetUp();
  s.delayUnit = DeviceParam("dly=");
  if (s.delayUnit == 0) s.delayUnit = kDefaultDelayUnit;
  I2cPin7(DeviceParam("p07="));
  SetGndPin(s.chip->gndPin);
  SetVccLevel(kVccMv);
  if (s.delayUnit < 0 || s.delayUnit > kI2cMostDelayUnits) {
    RefuseSelection(s);
    s.chip = nullptr;
  }
}

int32_t YMC54XX_Describe(ModuleState& base, int32_t* info, const char** directives) {
  const I2cChipRow* row = base.selected ? Work(base).chip : nullptr;
  return I2cDescribe(info, directives, row ? row->lastAddress : 0, 0, row ? row->contactMask : 0, kYmcList);
}

bool YMC54XX_PowerUp(const YmcState& s) {
  SetVppPin(0);
  SetVccPin(0);
  PutCmd1(kI2cPowerWait);
  return PowerUp(s.chip->vccPin);
}

bool ChipAnswers(const YmcState& s, uint32_t address) {
  return I2cChipAnswers(I2cDeviceByte(*s.chip, address, false), YMC54XX_Stop);
}

// Read and verify: every byte a current-address read, 64 to a reply, into dest
// (the code buffer) or compared with it. False after a mismatch or a chip that
// does not answer.
bool ReadChip(YmcState& s, bool compare) {
  if (!YMC54XX_PowerUp(s)) return false;
  if (!ChipAnswers(s, 0)) {
    I2cReportNoAnswer(kI2cNoChip, 0);
    return false;
  }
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

void YMC54XX_Read(ModuleState& base) { ReadChip(Work(base), false); }
void YMC54XX_Verify(ModuleState& base) { ReadChip(Work(base), true); }

void YMC54XX_Write(ModuleState& base) {
  YmcState& s = Work(base);
  const int32_t item = s.arg[kDelayBox];
  if (!I2cItemChosen(item, kDelayItems)) return;
  const int32_t waits = 2 * (item + 1) * s.delayUnit;
  if (!YMC54XX_PowerUp(s)) return;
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
}

constexpr FamilyOp kYmcOps[] = {{kOpWrite, YMC54XX_Write}, {kOpVerify, YMC54XX_Verify}, {kOpRead, YMC54XX_Read}};
constexpr FamilyHandlers kYmcFamily{YMC54XX_Init, YMC54XX_Describe, kYmcOps};

const char* const kYmcKeys[] = {"cfg=", "dly=", "p07="};

}  // namespace

const FamilyFacts YMC54XX_Facts{1, static_cast<int32_t>(kI2c24RowCount - 1), kYmcKeys};

int32_t YMC54XX_Entry(int32_t op, uint8_t* buffer, int32_t* arg, const char** directives) {
  return RunFamilyEntry(YMC54XX_State, kYmcFamily, op, buffer, arg, directives);
}
