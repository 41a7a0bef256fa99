// STC12C54xx and STC12LE54xx 8051s through the boot loader in their ROM
// (modules/avr/stc_isp.h): in the socket in DIP40, DIP20, DIP18 or DIP16, or on
// the in-circuit cable of the models below 800. This loader talks eight data
// bits without parity and closes frames with a one-byte sum; it acknowledges
// only the first four write blocks and the first option frame of a start, so
// later blocks go out unanswered and the option frame is sent three times.
// One pass erases, writes every block that is not blank and sets the option
// bytes; erase, the loader's information and the option bytes read back are
// the other operations. Family key STC12C54XXISP.
#include <array>
#include <vector>

#include "catalogue/device_keys.h"
#include "modules/avr/stc_isp.h"
#include "modules/family_entries.h"
#include "modules/family_frame.h"

namespace {

constexpr StcPackage kPackages[] = {
    kStcDip40,
    kStcDip20,
    kStcDip16,
    kStcDip18,
};

constexpr StcPlainSpeed kSpeed{
    .announce = "46b96a000c8fc0cc3f6878833316",
    .confirm = "46b96a000b8ec0cc3f6878ae16",
    .afterAnnounce = 50,
    .beforeChange = 50,
    .check = "46b96a000c8004003601e06a7b16",
    .afterCheck = 20,
};

constexpr const char* kErase = "46b96a008b84ff000200003000000000000000000000000080";

// Places A, B and C of the option frame carry option bytes 1, 2 and 3.
std::vector<uint8_t> OptionPayload(const int32_t* options) {
  const std::array<uint8_t, 4> o = StcOptionBytes(options);
  return StcPlainOptionPayload(o, {o[1], o[2], o[3]});
}

// Loaders above firmware 0x54 report option byte 0 at 34 and byte 3 at 38;
// the older ones only bytes 1 to 3, byte 3 at 30.
std::array<int, 4> StatusOptions(const uint8_t* status) {
  constexpr size_t kFirmware = 22;
  if (status[kFirmware] > 0x54) return {34, 28, 29, 38};
  return {-1, 28, 29, 30};
}

constexpr StcIspTable kLoader{
    .packages = kPackages,
    // The cable carries the clock on one line, XTAL1 from socket pin 19 (its
    // legend's line 5): a clock on pin 20 would leave the target unclocked.
    .inCircuitClockPin = 19,
    .notFound = "ИМС не найдена!*没有发现芯片!",
    .autoErase = {kErase, 100, 60, 8, true, 0x0E, false, 30, 200},
    .erase = {kErase, 100, 60, 8, true, 0x0E, true},
    .blockWaits = false,
    .written = "Запись ОК*写完成",
    .endOfWriting = nullptr,
    .optionPayload = OptionPayload,
    .optionAnswer = 8,
    .optionFailed = "Ошиб. записи конф.!",
    .moreOptions = nullptr,
    .checksum = StcChecksum::k8,
    .block = 128,
    .blockAnswer = 9,
    .blockPause = 40,
    .plainSpeed = &kSpeed,
    .statusLongest = 42,
    .statusShortest = 39,
    .powerUpWait = 10,
    .rows = 0,
    .frameShortWait = false,
    .answeredBelow = 512,
    .optionCopies = 3,
    .optionReplyWait = 200,
    .optionExact = true,
    .statusOptions = StatusOptions,
};

const char* const kList[] = {"$Fonc:", "40 АвтоЗапись", "$DisTool:", "22,23,24,25,26,27,30,31,",
                             "$Radio1:07 WDT(预分频)", "2", "4", "8", "16", "32", "64", "128", "256", "$end"};

const char* const kSets[] = {
    "0: (只有一种类型)",
    "n=Low RST(低压复位),v=1,a=0,b=6,0=3.7v,1=3.3v",
    "n=OSC(振荡方式),v=1,a=1,b=1,0=RC,1=Ext",
    "n=Idle(空闲),v=1,a=2,b=3,0=Yes,1=No",
    "n=WDT(上电启动),v=1,a=2,b=5,0=Yes,1=No",
    "n=P1.0/1(下载相关),v=1,a=3,b=0,0=Yes,1=No",
    "n=EraseData,v=1,a=3,b=1,0=Yes,1=No",
    "$end",
};

StcState STC12C54XXISP_State;

bool STC12C54XXISP_Choose(StcState& s) {
  s.loader = &kLoader;
  return StcChoose(s);
}

constexpr Family<StcState> kFamily{
    .keys = kStcKeys,
    .choose = STC12C54XXISP_Choose,
    .setUp = StcInit,
    .chip = StcChip,
    .lists = {.fixedList = kList, .addressRange = false, .configSets = kSets},
    .pickList = nullptr,
    .ops = kStcOps,
};

}  // namespace

const FamilyFacts STC12C54XXISP_Facts{0, 1, kStcKeys};

int32_t STC12C54XXISP_Entry(int32_t op, uint8_t* buffer, int32_t* arg, const char** directives) {
  return RunFamilyEntry(STC12C54XXISP_State, kFamily, op, buffer, arg, directives);
}
