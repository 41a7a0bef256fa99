// PIC18FXX2-type flash microcontrollers (PIC18F242/252/442/452, 248/258/
// 448/458, 2331/2431/4331/4431) over the PIC18 serial protocol, in the socket
// or in circuit: erase by 8-bit bulk-erase codes, code in eight-byte rows in
// single-panel mode, ID locations and configuration, data EEPROM with its
// 55/AA unlock. Every operation but read identification first checks that the
// chip is the part of the device line (in circuit: that it answers).
#include "ground/contract.h"
#include "link/link_state.h"
#include "modules/family_entries.h"
#include "modules/list_join.h"
#include "modules/pic/pic18f_units.h"

namespace {

// Programming runs at the same 5 V as reading, so both supplies of P18FXX2_Choose are equal,
// unlike the 4.4 V and 3.3 V of P18F4XXX.
constexpr int32_t kWriteMv = 5000;
// These parts run from 4.2 V: reads at 3.3 V would find a chip out of its range.
constexpr int32_t kReadMv = 5000;
constexpr int32_t kVppMv = 12500;
constexpr int32_t kLargestData = 256;
// The data EEPROM's buffer area.
constexpr uint32_t kDataArea = 0xF00000;

// The order matches the names after $Radio1 in kList, from the whole chip to Panel4, so a row
// added or moved here needs the same change there. The first flag is set on the rows that clear
// address 0, the second on those that clear the data EEPROM.
constexpr Pic18EraseChoice kErases[] = {
    {0x80, true, true},    // the whole chip
    {0x81, false, true},   // data EEPROM
    {0x83, true, false},   // boot block
    {0x88, true, false},   // panel 1, from 0
    {0x89, false, false},  // panels 2 to 4
    {0x8A, false, false},
    {0x8B, false, false},
};

// The shared PIC18 flash routines take this family's variations from here through s.flash. erase16
// goes with the one-byte codes of kErases, and idLog has two conversions, so it needs two values.
constexpr Pic18Flash kFlash{
    .erases = kErases,
    .erase16 = false,
    .singlePanel = true,
    .checksId = true,
    .gotoBeforeConfig = true,
    .configWaits = false,
    .dataNopFrame = false,
    .dataUnlock = true,
    .logsRead = false,
    .idLog = "ID уст-ва: %02x,%02x",
};

// cfg= ends at 2 because kP18fxx2Groups holds sets 0 to 2; another set needs a higher limit.
constexpr DeviceKey kKeys[] = {
    kPic18CodeKey,
    {"ee=", KeyKind::kSize, 0, 1, kLargestData, false},
    kPic18DelayKey,
    kPic18PackageKey,
    kPic18IspKey,
    {"cfg=", KeyKind::kVariant, 0, 0, 2, false},
};

// A 28-pin chip sits six pins into the socket: its MCLR pin 1 is on socket pin 7, VDD pin 20 on 26
// and VSS pin 19 on 25. Both 28-pin rows share these positions and differ in package code and
// bitstream.
constexpr PicPackage kPackages[] = {
    kPic18fPlcc44,
    kPic18fQfp44,
    {40, 0, 0, PicByCode(40), "pic18dip40.bit", 1, 32, 31, 0x7FFFFFFFFF},
    {28, 0, 0, PicByCode(34), "pic18dip28.bit", 7, 26, 25, 0x103083040},
    {29, 0, 0, PicByCode(34), "pic18f2331dip28.bit", 7, 26, 25, 0x103083040},
};

constexpr auto kList = JoinLists(kPic18fListHead, {"User.ID(用户信息)", "FFFF", "$Radio1:00,Очистка", "Вся ИМС",
                                                   "EEPROM", "BOOT ", "Panel1", "Panel2", "Panel3", "Panel4", "$end"});
// For parts without data EEPROM: the same list less the entry that writes it.
constexpr auto kNoDataList = ListWithout(kList, kPic18fDataWrite);

// Sets 1 and 2 share their bits; set 2 protects two code panels, not four.
constexpr const char* kXx2Bits[] = {
    "n=FOSC0,v=1,a=1,b=0",
    "n=FOSC1,v=1,a=1,b=1",
    "n=FOSC2,v=1,a=1,b=2",
    "n=OSCEN,v=1,a=1,b=5",
    "n=PWRTE,v=1,a=2,b=0",
    "n=BOREN,v=1,a=2,b=1",
    "n=BORV2,v=1,a=2,b=2",
    "n=BORV1,v=1,a=2,b=3",
    "n=WDTEN,l=1,v=1,a=3,b=0",
    "n=WDTPS0,v=1,a=3,b=1",
    "n=WDTPS1,v=1,a=3,b=2",
    "n=WDTPS2,v=1,a=3,b=3",
    "n=CCP2MX*,v=1,a=5,b=0",
    "n=STVREN,v=1,a=6,b=0",
    "n=LVP,l=1,v=1,a=6,b=2",
    "n=BKBUG,v=1,a=6,b=7",
};
// In each row a= is the offset of the configuration byte from 0x300000 and b= the bit in it: MCLRE
// with a=5, b=7 is bit 7 of 0x300005.
constexpr const char* kXx31Bits[] = {
    "n=FOSC0,v=1,a=1,b=0",
    "n=FOSC1,v=1,a=1,b=1",
    "n=FOSC2,v=1,a=1,b=2",
    "n=FOSC3,v=1,a=1,b=3",
    "n=FCMEM,v=1,a=1,b=6",
    "n=IESO,v=1,a=1,b=7",
    "n=PWRTEN,v=1,a=2,b=0",
    "n=BOREN,v=1,a=2,b=1",
    "n=BORV0,v=1,a=2,b=2",
    "n=BORV1,v=1,a=2,b=3",
    "n=WDTEN,l=1,v=1,a=3,b=0",
    "n=WDTPS0,v=1,a=3,b=1",
    "n=WDTPS1,v=1,a=3,b=2",
    "n=WDTPS2,v=1,a=3,b=3",
    "n=WDTPS3,v=1,a=3,b=4",
    "n=WINEN,v=1,a=3,b=5",
    "n=PWMPIN,v=1,a=4,b=2",
    "n=LPOL,v=1,a=4,b=3",
    "n=HPOL,v=1,a=4,b=4",
    "n=T5REN,v=1,a=4,b=5",
    "n=FLTAMX,v=1,a=5,b=0",
    "n=SSPMX,v=1,a=5,b=2",
    "n=PWM4MX,v=1,a=5,b=3",
    "n=EXCLKMX,v=1,a=5,b=4",
    "n=MCLRE,v=1,a=5,b=7",
    "n=STVREN,v=1,a=6,b=0",
    "n=LVP,l=1,v=1,a=6,b=2",
    "n=BKBUG,v=1,a=6,b=7",
};
constexpr const char* kFourPanels[] = {
    "n=CP0,v=1,a=8,b=0",
    "n=CP1,v=1,a=8,b=1",
    "n=CP2,v=1,a=8,b=2",
    "n=CP3,v=1,a=8,b=3",
    "n=CPB,v=1,a=9,b=6",
    "n=CPD,v=1,a=9,b=7",
    "n=WRT0,v=1,a=10,b=0",
    "n=WRT1,v=1,a=10,b=1",
    "n=WRT2,v=1,a=10,b=2",
    "n=WRT3,v=1,a=10,b=3",
    "n=WRTC,v=1,a=11,b=5",
    "n=WRTB,v=1,a=11,b=6",
    "n=WRTD,v=1,a=11,b=7",
    "n=EBTR0,v=1,a=12,b=0",
    "n=EBTR1,v=1,a=12,b=1",
    "n=EBTR2,v=1,a=12,b=2",
    "n=EBTR3,v=1,a=12,b=3",
    "n=EBTRB,v=1,a=13,b=6",
};
// kFourPanels without the CP, WRT and EBTR bits of panels 2 and 3; the boot, data and
// configuration bits keep their places.
constexpr const char* kTwoPanels[] = {
    "n=CP0,v=1,a=8,b=0",
    "n=CP1,v=1,a=8,b=1",
    "n=CPB,v=1,a=9,b=6",
    "n=CPD,v=1,a=9,b=7",
    "n=WRT0,v=1,a=10,b=0",
    "n=WRT1,v=1,a=10,b=1",
    "n=WRTC,v=1,a=11,b=5",
    "n=WRTB,v=1,a=11,b=6",
    "n=WRTD,v=1,a=11,b=7",
    "n=EBTR0,v=1,a=12,b=0",
    "n=EBTR1,v=1,a=12,b=1",
    "n=EBTRB,v=1,a=13,b=6",
};
// The number before each colon is the set's number. $end stands once, after the last set, because
// it closes the whole list.
constexpr auto kP18fxx2Groups = JoinLists({"0: No config"}, kXx2Bits, kFourPanels,  //
                                          {"1: config"}, kXx31Bits, kFourPanels,      //
                                          {"2: No config"}, kXx31Bits, kTwoPanels, {"$end"});

// Writable rows with static storage: P18FXX2_Choose changes the selected one, and s.row still
// points to it in later operations.
Pic18Row P18FXX2_Table[kPic18RowCount];
Pic18FlashState P18FXX2_State;

// The row must be found before the package is taken, and both before the fields are filled, as
// s.row is dereferenced from there on. Either failure returns false with the protocol and voltages
// not set by this call.
bool P18FXX2_Choose(Pic18FlashState& s) {
  s.row = SelectRow(s, P18FXX2_Table, kPic18Rows);
  if (s.row == nullptr || !TakePic18Chip(s, kPackages, true)) return false;
  s.row->dataBytes = s.Key("ee=");
  // The data has a fixed area, so its place does not move with fla= and ee= needs no check against
  // the code size, as it does in P18F4XXX, where data follows code.
  s.dataStart = kDataArea;
  s.flash = &kFlash;
  s.protocol = kP18Fxx2Protocol;
  s.writeSupply = kWriteMv;
  s.readSupply = kReadMv;
  s.vppLevel = kVppMv;
  return true;
}

void P18FXX2_Init(Pic18FlashState& s) { SetUpPic18(s); }

// The buffer area of the data is also its usual HEX address, 0xF00000, so no HEX relocation is set
// up here.
ChipDescription P18FXX2_Chip(const Pic18FlashState& s) { return Pic18Chip(s); }

// An ee= of 0 means no data EEPROM, and the entry that writes it is then not offered.
const char* const* P18FXX2_PickList(const Pic18FlashState& s) {
  return s.Key("ee=") > 0 ? kList.data() : kNoDataList.data();
}

// The operations are the table P18F4XXX also uses; what differs between the families reaches them
// through the state that P18FXX2_Choose fills.
constexpr Family<Pic18FlashState> kP18fxx2{
    .keys = kKeys,
    .choose = P18FXX2_Choose,
    .setUp = P18FXX2_Init,
    .chip = P18FXX2_Chip,
    .lists = {.fixedList = kList.data(), .configSets = kP18fxx2Groups.data()},
    .pickList = P18FXX2_PickList,
    .ops = kPic18fOps,
};

}  // namespace

// First and last usable row: row 0 is left out, and the last index is one less than the count.
const FamilyFacts P18FXX2_Facts{1, static_cast<int32_t>(kPic18RowCount) - 1, kKeys};

int32_t P18FXX2_Entry(int32_t op, uint8_t* buffer, int32_t* arg, const char** directives) {
  return RunFamilyEntry(P18FXX2_State, kP18fxx2, op, buffer, arg, directives);
}
