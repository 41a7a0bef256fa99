#include "catalogue/registry.h"

#include <algorithm>
#include <array>

#include "catalogue/device_list.h"
#include "ground/hex_data_layout.h"
#include "ground/shell_state.h"
#include "ground/ui_services.h"
#include "link/commands.h"
#include "link/link_state.h"
#include "modules/family_entries.h"
#include "shell/apply_chip.h"

// Every family key in one ordered table. A module, once built, puts its entry
// and its facts in place of the two nullptrs of its key (and of its alias key).
const FamilyRecord FamilyTable[kFamilyCount] = {
    // Memories
    {"P27", P27_Entry, &P27_Facts},
    {"PW27", PW27_Entry, &PW27_Facts},
    {"P29F640", P29F640_Entry, &P29F640_Facts},
    {"P29F322X", P29F322X_Entry, &P29F322X_Facts},
    {"F640", F640_Entry, &F640_Facts},
    {"AT49F", AT49F_Entry, &AT49F_Facts},
    {"AMD29f040", AMD29f040_Entry, &AMD29f040_Facts},
    {"MX29F", MX29F_Entry, &MX29F_Facts},
    {"P2816", P2816_Entry, &P2816_Facts},
    {"PI28F", PI28F_Entry, &PI28F_Facts},
    {"PI28F001", PI28F001_Entry, &PI28F001_Facts},
    {"SST27SF", SST27SF_Entry, &SST27SF_Facts},
    {"SST28VF040", SST28VF040_Entry, &SST28VF040_Facts},
    {"SST29XF", SST29XF_Entry, &SST29XF_Facts},
    {"SST49LF008", SST49LF008_Entry, &SST49LF008_Facts},
    {"SST29EE", SST29EE_Entry, &SST29EE_Facts},
    {"W29C_V3", W29C_V3_Entry, &W29C_V3_Facts},
    {"AT28CX", AT28CX_Entry, &AT28CX_Facts},
    {"AT28C256", AT28C256_Entry, &AT28C256_Facts},
    {"AT29CX", AT29CX_Entry, &AT29CX_Facts},
    {"AT29C256", AT29C256_Entry, &AT29C256_Facts},
    {"P29F", P29F_Entry, &P29F_Facts},
    {"V29C51004", V29C51004_Entry, &V29C51004_Facts},
    {"HN29AND", HN29AND_Entry, &HN29AND_Facts},
    {"I82802", I82802_Entry, &I82802_Facts},
    {"MX29X161X", MX29X161X_Entry, &MX29X161X_Facts},
    {"MX29F1615", MX29F1615_Entry, &MX29F1615_Facts},
    {"I27CX", I27CX_Entry, &I27CX_Facts},
    {"X28HC256", X28HC256_Entry, &X28HC256_Facts},
    {"ACTRANS25", ACTRANS25_Entry, &ACTRANS25_Facts},
    {"AT25SPI", AT25SPI_Entry, &AT25SPI_Facts},
    {"AK64SCI", AK64SCI_Entry, &AK64SCI_Facts},
    {"P93", P93_Entry, &P93_Facts},
    {"P93X16", P93X16_Entry, &P93X16_Facts},
    {"ST93S", ST93S_Entry, &ST93S_Facts},
    {"BR90", BR90_Entry, &BR90_Facts},
    {"P24", P24_Entry, &P24_Facts},
    {"P24C853", P24C853_Entry, &P24C853_Facts},
    {"X24C00", X24C00_Entry, &X24C00_Facts},
    {"YMC54XX", YMC54XX_Entry, &YMC54XX_Facts},
    {"P93C853", P93C853_Entry, &P93C853_Facts},
    {"P93C853X16", P93C853X16_Entry, &P93C853X16_Facts},
    {"M6M80021", M6M80021_Entry, &M6M80021_Facts},
    {"AT24RF", AT24RF_Entry, &AT24RF_Facts},
    {"X5045", X5045_Entry, &X5045_Facts},
    {"DSRAM", DSRAM_Entry, &DSRAM_Facts},
    {"TESTRAM", DSRAM_Entry, &DSRAM_Facts},  // DSRAM's module
    {"AT26DF", AT26DF_Entry, &AT26DF_Facts},
    {"SST25VF010A", SST25VF010A_Entry, &SST25VF010A_Facts},
    {"SST25B", SST25B_Entry, &SST25B_Facts},
    {"P57C71", P57C71_Entry, &P57C71_Facts},
    {"PTC28C", PTC28C_Entry, &PTC28C_Facts},
    {"W27C4096", W27C4096_Entry, &W27C4096_Facts},
    {"W27C512X", W27C512X_Entry, &W27C512X_Facts},
    {"HN58C256A", HN58C256A_Entry, &HN58C256A_Facts},
    {"HN58C1001", HN58C1001_Entry, &HN58C1001_Facts},
    {"AT45DB", AT45DB_Entry, &AT45DB_Facts},
    {"AT45DB_P512", AT45DB_P512_Entry, &AT45DB_P512_Facts},
    {"AT45DBXXXB", AT45DBXXXB_Entry, &AT45DBXXXB_Facts},
    // PIC-type microcontrollers
    {"PIC16F", PIC16F_Entry, &PIC16F_Facts},
    {"PIC16F5X", PIC16F5X_Entry, &PIC16F5X_Facts},
    {"P16F7X", P16F7X_Entry, &P16F7X_Facts},
    {"PIC1687XA", PIC1687XA_Entry, &PIC1687XA_Facts},
    {"P12C508", P12C508_Entry, &P12C508_Facts},
    {"P16CXXX", P16CXXX_Entry, &P16CXXX_Facts},
    {"PIC16FEE", PIC16FEE_Entry, &PIC16FEE_Facts},
    {"P16C505", P16C505_Entry, &P16C505_Facts},
    {"P16C54", P16C54_Entry, &P16C54_Facts},
    {"P16C57", P16C57_Entry, &P16C57_Facts},
    {"P16C61", P16C61_Entry, &P16C61_Facts},
    {"PIC16F5XX", PIC16F5XX_Entry, &PIC16F5XX_Facts},
    {"P12F508", P12F508_Entry, &P12F508_Facts},
    {"PIC12F6XX", PIC12F6XX_Entry, &PIC12F6XX_Facts},
    {"PIC12F", PIC12F_Entry, &PIC12F_Facts},
    {"P16F628A", P16F628A_Entry, &P16F628A_Facts},
    {"PIC16F630", PIC16F630_Entry, &PIC16F630_Facts},
    {"PIC16F_NEW", PIC16F_NEW_Entry, &PIC16F_NEW_Facts},
    {"P18F4XXX", P18F4XXX_Entry, &P18F4XXX_Facts},
    {"P18FXX2", P18FXX2_Entry, &P18FXX2_Facts},
    {"PIC30F", PIC30F_Entry, &PIC30F_Facts},
    {"P17C4X", P17C4X_Entry, &P17C4X_Facts},
    {"P18CXXX", P18CXXX_Entry, &P18CXXX_Facts},
    {"P10F200", P10F200_Entry, &P10F200_Facts},
    {"PIC16F_NEW2", PIC16F_NEW2_Entry, &PIC16F_NEW2_Facts},
    {"CR80PX00", CR80PX00_Entry, &CR80PX00_Facts},
    {"MDT2000", MDT2000_Entry, &MDT2000_Facts},
    {"MDT2051", MDT2051_Entry, &MDT2051_Facts},
    {"MDT10P7X", MDT10P7X_Entry, &MDT10P7X_Facts},
    {"MDT10P8PIN", MDT10P8PIN_Entry, &MDT10P8PIN_Facts},
    {"EMC78P153", EMC78P153_Entry, &EMC78P153_Facts},
    {"EMC78P156E", EMC78P156E_Entry, &EMC78P156E_Facts},
    {"EMC78P447", EMC78P447_Entry, &EMC78P447_Facts},
    {"EMC78P451", EMC78P451_Entry, &EMC78P451_Facts},
    {"EMC78P458", EMC78P458_Entry, &EMC78P458_Facts},
    {"HTOTP", HTOTP_Entry, &HTOTP_Facts},
    // 8051-type microcontrollers
    {"AT89C51RD2", AT89C51RD2_Entry, &AT89C51RD2_Facts},
    {"T89C51RC2", T89C51RC2_Entry, &T89C51RC2_Facts},
    {"T89C51RD2", T89C51RD2_Entry, &T89C51RD2_Facts},
    {"P89C51", P89C51_Entry, &P89C51_Facts},
    {"P89C5WD", P89C5WD_Entry, &P89C5WD_Facts},
    {"AT89S5X", AT89S5X_Entry, &AT89S5X_Facts},
    {"AT89S8253", AT89S8253_Entry, &AT89S8253_Facts},
    {"AT89X8252", AT89X8252_Entry, &AT89X8252_Facts},
    {"P2051", P2051_Entry, &P2051_Facts},
    {"AT89S52ISP", AT89S52ISP_Entry, &AT89S52ISP_Facts},
    {"AT89S8253ISP", AT89S8253ISP_Entry, &AT89S8253ISP_Facts},
    {"AT89S8252ISP", AT89S8252ISP_Entry, &AT89S8252ISP_Facts},
    {"PHI89C51", PHI89C51_Entry, &PHI89C51_Facts},
    {"PHI8758", PHI8758_Entry, &PHI8758_Facts},
    {"PHI89RX2", PHI89RX2_Entry, &PHI89RX2_Facts},
    {"P89C51RX2XX", P89C51RX2XX_Entry, &P89C51RX2XX_Facts},
    {"PHI89NEW", PHI89NEW_Entry, &PHI89NEW_Facts},
    {"P89V51RD2", P89V51RD2_Entry, &P89V51RD2_Facts},
    {"P89LPC932", P89LPC932_Entry, &P89LPC932_Facts},
    {"LPC901", LPC901_Entry, &LPC901_Facts},
    {"PHI87LP", PHI87LP_Entry, &PHI87LP_Facts},
    {"PHI87591", PHI87591_Entry, &PHI87591_Facts},
    {"SM59064", SM59064_Entry, &SM59064_Facts},
    {"SM59128", SM59128_Entry, &SM59128_Facts},
    {"SM59D04", SM59D04_Entry, &SM59D04_Facts},
    {"SM894051", SM894051_Entry, &SM894051_Facts},
    {"SM8951", SM8951_Entry, &SM8951_Facts},
    {"SM89516", SM89516_Entry, &SM89516_Facts},
    {"MSU2964", MSU2964_Entry, &MSU2964_Facts},
    {"MSU2958", MSU2958_Entry, &MSU2958_Facts},
    {"SM59ISP", SM59ISP_Entry, &SM59ISP_Facts},
    {"SM59R09A5", SM59R09A5_Entry, &SM59R09A5_Facts},
    {"SM59RG1", SM59RG1_Entry, &SM59RG1_Facts},
    {"SST89E564", P89V51RD2_Entry, &P89V51RD2_Facts},  // P89V51RD2's module
    {"SST89E554", SST89E554_Entry, &SST89E554_Facts},
    {"SST89C5X", SST89C5X_Entry, &SST89C5X_Facts},
    {"W79E2051", W79E2051_Entry, &W79E2051_Facts},
    {"W79E82X", W79E82X_Entry, &W79E82X_Facts},
    {"W78E516", W78E516_Entry, &W78E516_Facts},
    {"W78E54D", W78E54D_Entry, &W78E54D_Facts},
    {"W7851", W7851_Entry, &W7851_Facts},
    {"W79E225", W79E225_Entry, &W79E225_Facts},
    {"W79E82ISP", W79E82ISP_Entry, &W79E82ISP_Facts},
    {"STC89", STC89_Entry, &STC89_Facts},
    {"STC89_09", STC89_09_Entry, &STC89_09_Facts},
    {"STC12CX", STC12CX_Entry, &STC12CX_Facts},
    {"STC516X2", STC516X2_Entry, &STC516X2_Facts},
    {"DS87C520", DS87C520_Entry, &DS87C520_Facts},
    {"DS89C4X0", DS89C4X0_Entry, &DS89C4X0_Facts},
    {"IS89C52", IS89C52_Entry, &IS89C52_Facts},
    {"P97C2051", P97C2051_Entry, &P97C2051_Facts},
    {"TP2804", TP2804_Entry, &TP2804_Facts},
    {"TP2808", TP2808_Entry, &TP2808_Facts},
    {"V87C58", V87C58_Entry, &V87C58_Facts},
    {"C8051C2", C8051C2_Entry, &C8051C2_Facts},
    {"STK6000", STK6000_Entry, &STK6000_Facts},
    {"MEGAWIN_ICP", MEGAWIN_ICP_Entry, &MEGAWIN_ICP_Facts},
    {"W78E366", W78E366_Entry, &W78E366_Facts},
    {"SM39R2051ICP", SM39R2051ICP_Entry, &SM39R2051ICP_Facts},
    {"SM39R12A2ICP", SM39R12A2ICP_Entry, &SM39R12A2ICP_Facts},
    // AVR and other microcontrollers
    {"ATMEGA_ALL", ATMEGA_ALL_Entry, &ATMEGA_ALL_Facts},
    {"ATMEGA48", ATMEGA_ALL_Entry, &ATMEGA_ALL_Facts},  // ATMEGA_ALL's module
    {"ATMEGA_ALL_ISP", ATMEGA_ALL_ISP_Entry, &ATMEGA_ALL_ISP_Facts},
    {"ATMEGA48ISP", ATMEGA_ALL_ISP_Entry, &ATMEGA_ALL_ISP_Facts},  // ATMEGA_ALL_ISP's module
    {"ATMEGA162", ATMEGA162_Entry, &ATMEGA162_Facts},
    {"ATMEGA161", ATMEGA161_Entry, &ATMEGA161_Facts},
    {"ATMEGA163", ATMEGA163_Entry, &ATMEGA163_Facts},
    {"ATTINY1", ATTINY1_Entry, &ATTINY1_Facts},
    {"AT90S2323HI", AT90S2323HI_Entry, &AT90S2323HI_Facts},
    {"ATTINY28", ATTINY28_Entry, &ATTINY28_Facts},
    {"ATTINY26HI", ATTINY26HI_Entry, &ATTINY26HI_Facts},
    {"ATTINY2", ATTINY2_Entry, &ATTINY2_Facts},
    {"ATTINY2313", ATTINY2313_Entry, &ATTINY2313_Facts},
    {"ATTINY25", ATTINY25_Entry, &ATTINY25_Facts},
    {"AT90S", AT90S_Entry, &AT90S_Facts},
    {"AT90S2333", AT90S2333_Entry, &AT90S2333_Facts},
    {"AT90S8515", AT90S8515_Entry, &AT90S8515_Facts},
    {"AT90S8535", AT90S8535_Entry, &AT90S8535_Facts},
    {"AT90S8515S", AT90S8515S_Entry, &AT90S8515S_Facts},
    {"ATMEGAISP", ATMEGAISP_Entry, &ATMEGAISP_Facts},
    {"ATMEGAX", ATMEGAX_Entry, &ATMEGAX_Facts},
    {"ATMEGA163ISP", ATMEGA163ISP_Entry, &ATMEGA163ISP_Facts},
    {"AT90ISP", AT90ISP_Entry, &AT90ISP_Facts},
    {"SN8P1602", SN8P1602_Entry, &SN8P1602_Facts},
    {"SN8P2602", SN8P2602_Entry, &SN8P2602_Facts},
    {"SAMSUNG3X", SAMSUNG3X_Entry, &SAMSUNG3X_Facts},
    {"MSP430JTAG", MSP430JTAG_Entry, &MSP430JTAG_Facts},
    {"STM32ISP", STM32ISP_Entry, &STM32ISP_Facts},
    {"T103SECU", T103SECU_Entry, &T103SECU_Facts},
    {"STM8ISP", STM8ISP_Entry, &STM8ISP_Facts},
    {"STM8SWIM", STM8SWIM_Entry, &STM8SWIM_Facts},
    {"STC89C52ISP", STC89C52ISP_Entry, &STC89C52ISP_Facts},
    {"STC10ISP", STC10ISP_Entry, &STC10ISP_Facts},
    {"STC11F32ISP", STC11F32ISP_Entry, &STC11F32ISP_Facts},
    {"STC12C5AISP", STC12C5AISP_Entry, &STC12C5AISP_Facts},
    {"STC12C2052ISP", STC12C2052ISP_Entry, &STC12C2052ISP_Facts},
    {"STC11F02ISP", STC11F02ISP_Entry, &STC11F02ISP_Facts},
    {"STC12C54XXISP", STC12C54XXISP_Entry, &STC12C54XXISP_Facts},
    {"STC12C56XXISP", STC12C56XXISP_Entry, &STC12C56XXISP_Facts},
    {"STC12C52XXISP", STC12C52XXISP_Entry, &STC12C52XXISP_Facts},
    {"STC15F100ISP", STC15F100ISP_Entry, &STC15F100ISP_Facts},
    {"SH88FISP", SH88FISP_Entry, &SH88FISP_Facts},
    // Programmable logic and JTAG
    {"GAL3M", GAL3M_Entry, &GAL3M_Facts},
    {"P22V10", P22V10_Entry, &P22V10_Facts},
    {"PALCE22V10", PALCE22V10_Entry, &PALCE22V10_Facts},
    {"PALCE20V8", PALCE20V8_Entry, &PALCE20V8_Facts},
    {"PALCE16V8", PALCE16V8_Entry, &PALCE16V8_Facts},
    {"PEEL22CV10", PEEL22CV10_Entry, &PEEL22CV10_Facts},
    {"PEEL20GC10", PEEL20GC10_Entry, &PEEL20GC10_Facts},
    {"PEEL18CV8", PEEL18CV8_Entry, &PEEL18CV8_Facts},
    {"XC95X", XC95X_Entry, &XC95X_Facts},
    {"LATTICEJTAG", LATTICEJTAG_Entry, &LATTICEJTAG_Facts},
    {"C8051JTAG", C8051JTAG_Entry, &C8051JTAG_Facts},
    {"ATF16V8CX", ATF16V8CX_Entry, &ATF16V8CX_Facts},
};

FamilyEntry CurrentEntry = nullptr;

namespace {

std::array<FamilyEntry, kFamilyCount> StandIns{};
FamilyEntry Selected = nullptr;
EntryObserver Observer = nullptr;
constexpr uint64_t kEveryOperation = ~uint64_t{0};
uint64_t ServedOperations = kEveryOperation;

int32_t ObservedEntry(int32_t op, uint8_t* buffer, int32_t* arg, const char** directives) {
  const int32_t result = Selected ? Selected(op, buffer, arg, directives) : 0;
  if (Observer) Observer(op);
  return result;
}

size_t IndexOf(std::string_view key) {
  for (size_t i = 0; i < kFamilyCount; ++i)
    if (key == FamilyTable[i].key) return i;
  return kFamilyCount;
}

struct AdapterMarker {
  const char* marker;
  const char* caption;
};

// Applied in this order; a later hit wins.
constexpr AdapterMarker kAdapterMarkers[] = {
    {"*P44", "Exoda-44"}, {"*Q44", "Exoda-44TQ"}, {"48TSOP", "Exoda-48TS"}, {"40TSOP", "Exoda-40TS"},
    {"44P", "Exoda-44P"}, {"44PS", "Exoda-44PS"}, {"32TSOP", "Exoda-32TS"}, {"32PLCC", "Exoda-32PLCC"},
};

// Up to two hexadecimal digits at pos; 0 when there are none.
uint8_t IdByte(std::string_view line, size_t pos) {
  if (pos >= line.size() || line[pos] == ' ') return 0;
  return static_cast<uint8_t>(ReadHex(line.substr(pos, 2)));
}

}  // namespace

const FamilyRecord* FindFamily(std::string_view key) {
  size_t i = IndexOf(key);
  return i < kFamilyCount ? &FamilyTable[i] : nullptr;
}

FamilyEntry EntryOf(std::string_view key) {
  size_t i = IndexOf(key);
  if (i == kFamilyCount) return nullptr;
  return StandIns[i] ? StandIns[i] : FamilyTable[i].entry;
}

std::optional<std::string> AdapterCaption(std::string_view tail, std::string_view name) {
  constexpr std::string_view kAdapterKey = "adp=";
  size_t at = tail.find(kAdapterKey);
  if (at != std::string_view::npos) return std::string(tail.substr(at + kAdapterKey.size(), 15));
  std::optional<std::string> caption;
  for (const auto& m : kAdapterMarkers)
    if (name.find(m.marker) != std::string_view::npos) caption = m.caption;
  return caption;
}

int32_t SelectFamily(std::string_view tail) {
  // The module that stays current on a refusal keeps what its selection set.
  const std::string dataAreaLabel = DataAreaLabel;
  const int32_t addressBase = AddressBase;
  const int32_t hexData = HexDataAddress;
  const int32_t hexStep = HexDataStep;
  const HexConfigLayout hexConfig = HexConfig;
  auto refuse = [&] {
    DataAreaLabel = dataAreaLabel;
    AddressBase = addressBase;
    HexDataAddress = hexData;
    HexDataStep = hexStep;
    HexConfig = hexConfig;
    return 0;
  };
  DataAreaLabel = "Данн:";
  ShowProgress(-1);
  AddressBase = 0;
  HexDataAddress = 0;
  HexDataStep = kHexDataSpread;
  HexConfig = {};
  if (FirmwareMajor() >= '5') SendParam(0x10, 0);

  std::string line(tail);
  size_t blank = line.find(' ');
  if (blank == std::string::npos) return refuse();
  std::string key = line.substr(0, blank);
  int32_t index = ReadDecimal(std::string_view(line).substr(blank + 1));
  uint8_t id[4] = {};
  size_t hash = line.find('#', blank);
  if (hash != std::string::npos)
    for (size_t i = 0; i < 4; ++i) id[i] = IdByte(line, hash + 1 + 3 * i);

  FamilyEntry entry = EntryOf(key);
  if (entry == nullptr) {
    if (key != kIcTestKey) ShowMsg("Эта ИМС не поддерживается!");
    return refuse();
  }
  // Only now: a refused line leaves the current module with its own chip.
  ChipIndex = index;
  std::copy(std::begin(id), std::end(id), ExpectedId);
  Selected = entry;
  CurrentEntry = Observer ? ObservedEntry : entry;
  ServedOperations = kEveryOperation;  // until the new module says
  ApplyChip();

  if (auto caption = AdapterCaption(line, DeviceName)) ShowPackageCaption(*caption);
  return 1;
}

int32_t ChooseDevice(const std::string& name, const std::string& tail, int32_t variant) {
  const std::string line = DeviceLine;
  const std::string shownName = DeviceName;
  const int32_t listVariant = ListVariant;
  const int32_t changes = ProjectChangeFlags;
  DeviceName = name;
  DeviceLine = tail;
  ListVariant = variant;
  ProjectChangeFlags |= 8;
  if (SelectFamily(DeviceLine) == 1) return 1;
  DeviceLine = line;
  DeviceName = shownName;
  ListVariant = listVariant;
  ProjectChangeFlags = changes;
  return 0;
}

bool SetFamilyEntryForTest(std::string_view key, FamilyEntry entry) {
  size_t i = IndexOf(key);
  if (i == kFamilyCount) return false;
  StandIns[i] = entry;
  return true;
}

void SetEntryObserverForTest(EntryObserver observer) { Observer = observer; }

FamilyEntry SelectedEntry() { return CurrentEntry == ObservedEntry ? Selected : CurrentEntry; }

bool CurrentServes(int32_t op) { return op < 0 || op >= 64 || ((ServedOperations >> op) & 1) != 0; }

void NoteServedOperations(uint64_t ops) { ServedOperations = ops; }

void ForgetSelection() {
  CurrentEntry = nullptr;
  Selected = nullptr;
  ServedOperations = kEveryOperation;
}

void ResetRegistryState() {
  CurrentEntry = nullptr;
  Selected = nullptr;
  ServedOperations = kEveryOperation;
  StandIns.fill(nullptr);
}
