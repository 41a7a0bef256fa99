// STC12C54xx and STC12LE54xx 8051s through the boot loader in their ROM
// (modules/loaders/stc_isp.h): in the socket in DIP40, DIP20, DIP18 or DIP16, or on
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
#include "modules/loaders/stc_isp.h"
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
    .announce = kStcPlainAnnounce,
    .confirm = kStcPlainConfirm,
    .afterAnnounce = 50,
    .beforeChange = 50,
    .checkLead = 0x04,  // this writer's own: no source gives this loader's checks
    .afterCheck = 20,
};

constexpr const char* kErase = "46b96a008b84ff000200003000000000000000000000000080";

std::vector<uint8_t> OptionPayload(const int32_t* options) { return StcPlainOptionPayload(StcOptionBytes(options)); }

// Loaders above firmware 0x54 report option bytes 0 to 2 at 28..30 and byte 3
// at 34; the older ones only bytes 0 to 2.
std::array<int, 4> StatusOptions(const uint8_t* status) {
  constexpr size_t kFirmware = 22;
  if (status[kFirmware] > 0x54) return {28, 29, 30, 34};
  return {28, 29, 30, -1};
}

constexpr StcIspTable kLoader = [] {
  StcIspTable t = StcPlainTable();
  t.packages = kPackages;
  t.notFound = "ИМС не найдена!*没有发现芯片!";
  t.autoErase = {kErase, 100, 60, 8, true, 0x0E, false, 30, 200};
  t.erase = {kErase, 100, 60, 8, true, 0x0E, true};
  t.written = "Запись ОК*写完成";
  t.optionPayload = OptionPayload;
  t.optionFailed = "Ошиб. записи конф.!";
  t.blockPause = 40;
  t.plainSpeed = &kSpeed;
  t.statusLongest = 42;
  t.powerUpWait = 10;
  t.answeredBelow = 512;
  t.optionCopies = 3;
  t.optionReplyWait = 200;
  t.statusOptions = StatusOptions;
  return t;
}();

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
    .lists = {.fixedList = kStcPlainList, .addressRange = false, .configSets = kStcPlainSets},
    .pickList = nullptr,
    .ops = kStcOps,
};

}  // namespace

const FamilyFacts STC12C54XXISP_Facts{0, 1, kStcKeys};

int32_t STC12C54XXISP_Entry(int32_t op, uint8_t* buffer, int32_t* arg, const char** directives) {
  return RunFamilyEntry(STC12C54XXISP_State, kFamily, op, buffer, arg, directives);
}
