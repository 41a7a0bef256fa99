// PIC18F2xxx/4xxx flash microcontrollers over the PIC18 serial protocol, in
// the socket (DIP18, DIP28, DIP40, the 44-pin adapters) or in circuit: erase by
// 16-bit bulk-erase codes, blank check, write in blocks of the chip's write
// buffer (wbs=), verify, read, identification, ID locations and configuration
// bytes, data EEPROM. Every size comes from the device line.
#include <string_view>

#include "ground/contract.h"
#include "ground/hex_data_layout.h"
#include "link/link_state.h"
#include "modules/family_entries.h"
#include "modules/list_join.h"
#include "modules/pic/pic18f_units.h"

namespace {

constexpr int32_t kWriteMv = 4400;
constexpr int32_t kReadMv = 3300;
constexpr int32_t kVppMv = 12000;
// The largest data EEPROM of these parts.
constexpr int32_t kLargestData = 1024;
// The write buffer moves the chip's address two bytes per frame: an odd size
// would leave buffer and chip a byte apart.
constexpr int32_t kLargestWriteBuffer = 64;

constexpr Pic18EraseChoice kErases[] = {
    {0x3F8F, true, true},    // the whole chip
    {0x0084, false, true},   // data EEPROM
    {0x0081, true, false},   // boot block
    {0x0082, false, false},  // configuration
    {0x0180, false, false},  // code blocks 0 to 5
    {0x0280, false, false}, {0x0480, false, false}, {0x0880, false, false}, {0x1080, false, false},
    {0x2080, false, false},
};

constexpr Pic18Flash kFlash{
    .erases = kErases,
    .erase16 = true,
    .singlePanel = false,
    .checksId = false,
    .gotoBeforeConfig = false,
    .configWaits = true,
    .dataNopFrame = true,
    .dataUnlock = false,
    .logsRead = true,
    .idLog = "ID устр-ва:%02x,%02x",
};

constexpr DeviceKey kKeys[] = {
    kPic18CodeKey,
    {"ee=", KeyKind::kSize, 0, 1, kLargestData, false},
    kPic18DelayKey,
    kPic18PackageKey,
    kPic18IspKey,
    // Checked by choose, with its own message.
    {"wbs=", KeyKind::kVariant, 0, 0, 0x7FFFFFFF, true},
    {"cfg=", KeyKind::kVariant, 0, 0, 1, false},
};


constexpr PicPackage kPackages[] = {
    kPic18fPlcc44,
    kPic18fQfp44,
    {40, 0, 0, PicByCode(40), "pic18dip40.bit", 1, 32, 31, 0x60C0000001},
    {28, 0, 0, PicByCode(34), "pic18dip28.bit", 7, 26, 25, 0x183000040},
    {29, 0, 0, PicByCode(34), "pic18f2331dip28.bit", 7, 26, 25, 0x183000040},
    {18, 0, 0, PicByCode(29), "pic18dip18.bit", 15, 25, 16, 0},
};

constexpr auto kList = JoinLists(kPic18fListHead, {"User.ID()", "FFFF", "$Radio1:00,Очистка", "Вся ИМС", "EEPROM",
                                                   "BOOT", "Конфиг", "EE блок 0", "EE блок 1", "EE блок 2",
                                                   "EE блок 3", "EE блок 4", "EE блок 5", "$end"});
constexpr auto kNoDataList = ListWithout(kList, kPic18fDataWrite);

// Set 1 is set 0 with the clock dividers in front.
constexpr const char* kP18f4xxxBits[] = {
    "n=FOSC0,v=1,a=1,b=0",
    "n=FOSC1,v=1,a=1,b=1",
    "n=FOSC2,v=1,a=1,b=2",
    "n=FOSC3,v=1,a=1,b=3",
    "n=FCMEN,v=1,a=1,b=6",
    "n=IESO,v=1,a=1,b=7",
    "n=PWRTEN,v=1,a=2,b=0",
    "n=BOREN0,v=1,a=2,b=1",
    "n=BOREN1,v=1,a=2,b=2",
    "n=BORV0,v=1,a=2,b=3",
    "n=BORV1,v=1,a=2,b=4",
    "n=VREGEN(1,8),v=1,a=2,b=5",
    "n=WDTEN,l=1,v=1,a=3,b=0",
    "n=WDTPS0,v=1,a=3,b=1",
    "n=WDTPS1,v=1,a=3,b=2",
    "n=WDTPS2,v=1,a=3,b=3",
    "n=WDTPS3,v=1,a=3,b=4",
    "n=CCP2MX(7),v=1,a=5,b=0",
    "n=PBADEN,v=1,a=5,b=1",
    "n=LPT1OSC,v=1,a=5,b=2",
    "n=MCLRE,l=1,v=1,a=5,b=7",
    "n=STVREN,v=1,a=6,b=0",
    "n=LVP,l=1,v=1,a=6,b=2",
    "n=BBSIZ,v=1,a=6,b=3",
    "n=BBSIZ,v=1,a=6,b=4",
    "n=CPRT(8,v=1,a=6,b=5",
    "n=XINST,v=1,a=6,b=6",
    "n=DEBUG,v=1,a=6,b=7",
    "n=CP0,v=1,a=8,b=0",
    "n=CP1,v=1,a=8,b=1",
    "n=CP2,v=1,a=8,b=2",
    "n=CP3,v=1,a=8,b=3",
    "n=CP4,v=1,a=8,b=4",
    "n=CP5,v=1,a=8,b=5",
    "n=CPB,v=1,a=9,b=6",
    "n=CPD,v=1,a=9,b=7",
    "n=WRT0,v=1,a=10,b=0",
    "n=WRT1,v=1,a=10,b=1",
    "n=WRT2,v=1,a=10,b=2",
    "n=WRT3,v=1,a=10,b=3",
    "n=WRT4,v=1,a=10,b=4",
    "n=WRT5,v=1,a=10,b=5",
    "n=WRTC(5),v=1,a=11,b=5",
    "n=WRTB,v=1,a=11,b=6",
    "n=WRTD,v=1,a=11,b=7",
    "n=EBTR0,v=1,a=12,b=0",
    "n=EBTR1,v=1,a=12,b=1",
    "n=EBTR2,v=1,a=12,b=2",
    "n=EBTR3,v=1,a=12,b=3",
    "n=EBTR4,v=1,a=12,b=4",
    "n=EBTR5,v=1,a=12,b=5",
    "n=EBTRB,v=1,a=13,b=6",
};
constexpr auto kP18f4xxxGroups = JoinLists({"0: "}, kP18f4xxxBits,
                                           {"1: ",
                                            "n=PLLDIV0,v=1,a=0,b=0",
                                            "n=PLLDIV1,v=1,a=0,b=1",
                                            "n=PLLDIV2,v=1,a=0,b=2",
                                            "n=CPUDIV0,v=1,a=0,b=3",
                                            "n=CPUDIV1,v=1,a=0,b=4",
                                            "n=USBDIV,v=1,a=0,b=05"},
                                           kP18f4xxxBits, {"$end"});

Pic18Row P18F4XXX_Table[kPic18RowCount];
Pic18FlashState P18F4XXX_State;

bool P18F4XXX_Choose(Pic18FlashState& s) {
  s.row = SelectRow(s, P18F4XXX_Table, kPic18Rows);
  if (s.row == nullptr || !TakePic18Chip(s, kPackages, true)) return false;
  const int32_t wbs = s.Key("wbs=");
  if (wbs < 2 || wbs > kLargestWriteBuffer || wbs % 2 != 0)
    return Refuse(s, KeyRefusal("wbs=", wbs, "Ошиб.размера буф.записи", "写缓冲区大小错误"));
  const int32_t fla = s.Key("fla=");
  const int32_t ee = s.Key("ee=");
  if (ee > kPic18LargestCode - fla) return Refuse(s, KeyRefusal("ee=", ee, "за областью ID", "超出ID区"));
  s.row->dataBytes = ee;
  s.dataStart = static_cast<uint32_t>(fla);
  s.writeBuffer = static_cast<uint32_t>(wbs);
  s.flash = &kFlash;
  s.protocol = kP18F4xxxProtocol;
  s.writeSupply = kWriteMv;
  s.readSupply = kReadMv;
  s.vppLevel = kVppMv;
  return true;
}

void P18F4XXX_Init(Pic18FlashState& s) { SetUpPic18(s); }

// The data EEPROM follows the code in the buffer; the toolchains put it at
// 0xF00000 in a HEX file, byte after byte, and the shell moves it between the two.
constexpr int32_t kHexDataAddress = 0xF00000;

ChipDescription P18F4XXX_Chip(const Pic18FlashState& s) {
  HexDataAddress = s.row->dataBytes > 0 ? kHexDataAddress : 0;
  HexDataStep = 1;
  return Pic18Chip(s);
}

const char* const* P18F4XXX_PickList(const Pic18FlashState& s) {
  return s.Key("ee=") > 0 ? kList.data() : kNoDataList.data();
}

constexpr Family<Pic18FlashState> kP18f4xxx{
    .keys = kKeys,
    .choose = P18F4XXX_Choose,
    .setUp = P18F4XXX_Init,
    .chip = P18F4XXX_Chip,
    .lists = {.fixedList = kList.data(), .configSets = kP18f4xxxGroups.data()},
    .pickList = P18F4XXX_PickList,
    .ops = kPic18fOps,
};

}  // namespace

const FamilyFacts P18F4XXX_Facts{1, static_cast<int32_t>(kPic18RowCount) - 1, kKeys};

int32_t P18F4XXX_Entry(int32_t op, uint8_t* buffer, int32_t* arg, const char** directives) {
  return RunFamilyEntry(P18F4XXX_State, kP18f4xxx, op, buffer, arg, directives);
}
