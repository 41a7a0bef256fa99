// STC12C1052, STC12C2052, STC12C4052 and STC12C5052 (and their LE parts)
// through the boot loader in their ROM (modules/loaders/stc_isp.h): in the socket in
// DIP40 or DIP20, on the LQFP48 adapter, or on the in-circuit cable of the
// models below 800. This loader talks eight data bits without parity and
// closes frames with a one-byte sum; it answers every block and the option
// frame. One pass erases, writes every block that is not blank and sets the
// option bytes; erase, the loader's information and the option bytes read back
// are the other operations. Family key STC12C2052ISP.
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
    // The adapter takes the chip's pins to the DIP40 positions: ground, supply
    // and clock as there, or the chip would never be powered or clocked.
    {48, StcPicture::kPlace, 0, 48, "LQFP48.bmp", "Stc12c2051isp48.bit", 20, 40, 19, 0},
};

constexpr StcPlainSpeed kSpeed{
    .announce = kStcPlainAnnounce,
    .confirm = kStcPlainConfirm,
    .afterAnnounce = 0,
    .beforeChange = 10,
    .checkLead = 0x00,  // 80 00 00 36 01 ID, as the loader's measured protocol has it
    .afterCheck = 14,
};

constexpr const char* kErase = "46b96a008b84ff000200001000000000000000000000000080";

std::vector<uint8_t> OptionPayload(const int32_t* options) { return StcPlainOptionPayload(StcOptionBytes(options)); }

std::array<int, 4> StatusOptions(const uint8_t*) { return {28, 29, 30, 34}; }

constexpr StcIspTable kLoader = [] {
  StcIspTable t = StcPlainTable();
  t.packages = kPackages;
  t.notFound = "Не найдено устр-во!*未发现芯片!";
  t.autoErase = {kErase, 100, 30, 8, true, 0x0E, true};
  t.erase = {kErase, 100, 30, 8, true, 0x0E, true};
  t.written = "Запись OK!*完成";
  t.optionPayload = OptionPayload;
  t.optionFailed = "Ошибка записи конф!";
  t.plainSpeed = &kSpeed;
  t.statusLongest = 55;
  t.powerUpWait = 100;
  // One last address per row 0 to 8: the variant of the line is kept.
  t.rows = 9;
  t.frameShortWait = true;
  t.statusOptions = StatusOptions;
  return t;
}();

StcState STC12C2052ISP_State;

bool STC12C2052ISP_Choose(StcState& s) {
  s.loader = &kLoader;
  return StcChoose(s);
}

constexpr Family<StcState> kFamily{
    .keys = kStcKeys,
    .choose = STC12C2052ISP_Choose,
    .setUp = StcInit,
    .chip = StcChip,
    .lists = {.fixedList = kStcPlainList, .addressRange = false, .configSets = kStcPlainSets},
    .pickList = nullptr,
    .ops = kStcOps,
};

}  // namespace

const FamilyFacts STC12C2052ISP_Facts{0, 8, kStcKeys};

int32_t STC12C2052ISP_Entry(int32_t op, uint8_t* buffer, int32_t* arg, const char** directives) {
  return RunFamilyEntry(STC12C2052ISP_State, kFamily, op, buffer, arg, directives);
}
