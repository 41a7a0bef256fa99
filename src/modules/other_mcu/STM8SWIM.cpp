// STM8 microcontrollers on their single-wire interface (SWIM): selection on
// the cable or in the 32- and 48-pin adapters (the 64-pin one routes no
// supply and is refused) and the SWIM entry. How
// flash blocks travel over SWIM is not known here, so every operation is
// refused rather than reported done. Family key STM8SWIM.
#include "ground/texts.h"
#include "ground/ui_services.h"
#include "link/commands.h"
#include "link/power_pins.h"
#include "modules/family_entries.h"
#include "modules/family_frame.h"
#include "modules/loaders/stm32_isp.h"

namespace {

constexpr StmPackage kPackages[] = {
    {0, "stm8swim.bit", StmPicture::kCable, nullptr, 0, 40, 0, 0},
    {32, "stm8swim32.bit", StmPicture::kPlace, "LQFP32.bmp", 12, 14, 0, 34},
    {48, "stm8swim48.bit", StmPicture::kPlace, "LQFP48.bmp", 25, 26, kStmLqfp48Contacts, 0},
    {64, "stm8swim64.bit", StmPicture::kNone, nullptr, 0, 0, 0, 0},
};

constexpr StmVariant kVariant{
    .programmerServed = StmFirmware5,
    .programmerRefused = "Устр-во не поддерживается!",
    .packages = kPackages,
    .stm8 = true,
    .flashAddress = kStm8FlashAddress,
    .addressBase = 0,
    .writeBlock = 128,
    .erased = 0x00,
    .syncTries = 1,
    .leavePinTestFirst = false,
    .notFound = "",
    .unprotected = "",
    .bitTimeUnit = 800,
};

constexpr auto kList = JoinLists({"$Fonc:", "$DisTool:", "21,22,23,24,25,26,27,28,29,30,31,"},
                               kStmDelayBox, {kStm8WriteProtectTitle}, kStmWriteProtectRows);

constexpr uint8_t kSwimCodes = 6;
constexpr uint8_t kSwimData = 11;
constexpr uint8_t kSrst = 0;
constexpr uint8_t kRotf = 1;
constexpr uint8_t kWotf = 2;
constexpr uint8_t kShortWait = 0x1A;
constexpr uint8_t kLongWait = 0x1B;
constexpr uint8_t kPause100ms = 0x1C;
constexpr uint8_t kLineLow = 0x64;
constexpr uint8_t kLineHigh = 0x65;

StmState STM8SWIM_State;

void Swim(std::initializer_list<uint8_t> bytes) {
  for (uint8_t b : bytes) PutCmd2(0x5C, b);
}

// Nothing of a chip's flash, option bytes or identity travels yet: refused,
// nothing sent.
void NotServed(StmState&) {
  ShowProgress(-1);
  FailWith(kTextChipNotServed);
}

bool STM8SWIM_Choose(StmState& s) {
  s.variant = &kVariant;
  return StmChoose(s);
}

constexpr FamilyOp<StmState> kOps[] = {
    {21, NotServed}, {22, NotServed}, {23, NotServed}, {24, NotServed}, {25, NotServed},
    {26, NotServed}, {27, NotServed}, {28, NotServed}, {29, NotServed}, {40, NotServed},
};

constexpr Family<StmState> kFamily{
    .keys = kStm8Keys,
    .choose = STM8SWIM_Choose,
    .setUp = StmInit,
    .chip = StmChip,
    .lists = {.fixedList = kList.data(), .addressRange = false, .configSets = kStm8Sets},
    .pickList = nullptr,
    .ops = kOps,
};

}  // namespace

void STM8SWIM_Enter() {
  const StmState& s = STM8SWIM_State;
  LeavePinTestMode();
  ErrorFlag = 0;
  SetPinOption(s.optionPin, 0);
  PutCmd1(kLineHigh);
  SetVccPin(s.supplyPin);
  WritePort(0, 0);
  for (uint8_t c : {kLongWait, kLineLow, kShortWait, kLineHigh, kShortWait, kLineLow, kShortWait}) PutCmd1(c);
  PutCmd4(0x4F, 0x20, 0x03, 0x20);
  PutCmd4(0x4F, 0x20, 0x01, 0x90);
  PutCmd1(kLineHigh);
  PutCmd1(kLongWait);
  PutCmd2(0x4A, kSwimCodes);
  Swim({kSrst});
  PutCmd1(kLongWait);
  Swim({kWotf});
  PutCmd2(0x4A, kSwimData);
  Swim({1, 0x00, 0x7F, 0x80, 0xA0});  // one byte, 0xA0, to 0x007F80
  PutCmd1(kLongWait);
  WritePort(0, 1);
  PutCmd1(kShortWait);
  FlushCommands();
}

void STM8SWIM_WriteCfgStream() {
  STM8SWIM_Enter();
  PutCmd2(0x4A, kSwimCodes);
  Swim({kWotf});
  PutCmd2(0x4A, kSwimData);
  Swim({1, 0x00, 0x80, 0x00, 0x55});  // one byte, 0x55, to 0x008000
  PutCmd1(kPause100ms);
  PowerDown();
  FlushCommands();
}

void STM8SWIM_ReadIdStream() {
  STM8SWIM_Enter();
  PutCmd2(0x4A, kSwimCodes);
  Swim({kRotf});
  PutCmd2(0x4A, kSwimData);
  Swim({0x20, 0x00, 0x7F, 0x80});  // 32 bytes from 0x007F80
  SetPinOption(34, 1);
  FlushCommands();
  PutCmd1(kLongWait);
  PowerDown();
}

const FamilyFacts STM8SWIM_Facts{0, 8, kStm8Keys};

int32_t STM8SWIM_Entry(int32_t op, uint8_t* buffer, int32_t* arg, const char** directives) {
  return RunFamilyEntry(STM8SWIM_State, kFamily, op, buffer, arg, directives);
}
