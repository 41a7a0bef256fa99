/*
 * Turns a part name into a simulated chip and, for a programmer, into a chip in its socket.
 * MakeSimChipByName upper-cases the name and walks a fixed sequence of part tables until one
 * matches; suffixes in the name choose a cable, an adapter, a package or a programming method, and
 * MakeAvr takes what is left. PlaceSimChipByName builds on it and inserts the result, through an
 * adapter where the name calls for one and otherwise at the row SimChipPlace works out. The
 * builders near the end wrap a chip in a CableBoard, so the programmer meets a 40-pin part instead
 * of the chip itself.
 */
#include "sim/chip_catalogue.h"

#include <cctype>
#include <functional>
#include <utility>

#include "sim/chips/at89_flash.h"
#include "sim/chips/atf22v10.h"
#include "sim/chips/at89c2051.h"
#include "sim/chips/p97c2051.h"
#include "sim/chips/sm894051.h"
#include "sim/chips/avr_hvsp.h"
#include "sim/chips/avr_parallel.h"
#include "sim/chips/avr_serial.h"
#include "sim/chips/dataflash.h"
#include "sim/chips/eeprom_24c.h"
#include "sim/chips/eeprom_24rf08.h"
#include "sim/chips/eeprom_25.h"
#include "sim/chips/eeprom_3wire.h"
#include "sim/chips/eeprom_28c.h"
#include "sim/chips/eeprom_93c.h"
#include "sim/chips/eeprom_x5045.h"
#include "sim/chips/eprom_27.h"
#include "sim/chips/eprom_27e.h"
#include "sim/chips/eprom_27w.h"
#include "sim/chips/flash_25.h"
#include "sim/chips/flash_28f.h"
#include "sim/chips/flash_28sf.h"
#include "sim/chips/flash_29c.h"
#include "sim/chips/flash_29f.h"
#include "sim/chips/flash_29w.h"
#include "sim/chips/flash_and.h"
#include "sim/chips/flash_hub.h"
#include "sim/chips/flash_status.h"
#include "sim/chips/gal_v8.h"
#include "sim/chips/holtek_otp.h"
#include "sim/chips/mdt_otp.h"
#include "sim/chips/p89_byte.h"
#include "sim/chips/p89_page.h"
#include "sim/chips/eprom_87c5x.h"
#include "sim/chips/ds89c4x0.h"
#include "sim/chips/w78e5x.h"
#include "sim/chips/stc89.h"
#include "sim/chips/stc_loader.h"
#include "sim/chips/stm32_loader.h"
#include "sim/chips/stm8_loader.h"
#include "sim/chips/sh88f_loader.h"
#include "sim/chips/sst89.h"
#include "sim/chips/sm59128.h"
#include "sim/chips/sm89.h"
#include "sim/chips/sm89d0x.h"
#include "sim/chips/sm59_isp_start.h"
#include "sim/chips/sm59rg1.h"
#include "sim/chips/syncmos_icp.h"
#include "sim/chips/is89c5x.h"
#include "sim/chips/msu29.h"
#include "sim/chips/pt280x.h"
#include "sim/chips/palce.h"
#include "sim/chips/peel.h"
#include "sim/chips/logic_chip.h"
#include "sim/chips/lpc900.h"
#include "sim/chips/p87lp76x.h"
#include "sim/chips/pic18.h"
#include "sim/chips/dspic30.h"
#include "sim/chips/pic_baseline.h"
#include "sim/chips/pic_enhanced.h"
#include "sim/chips/em78_otp.h"
#include "sim/chips/pic_midrange.h"
#include "sim/chips/pic16c5x.h"
#include "sim/chips/pic17c4x.h"
#include "sim/config_pic_eprom.h"
#include "sim/chips/static_ram.h"
#include "sim/chips/w79e_core.h"
#include "sim/chips/stk6000.h"
#include "sim/chips/megawin_icp.h"
#include "sim/adapter_mcs51.h"
#include "sim/config_adapter_bus.h"
#include "sim/config_at89s52isp.h"
#include "sim/config_avr_parallel.h"
#include "sim/config_c2.h"
#include "sim/config_jtag430.h"
#include "sim/config_lp76x.h"
#include "sim/config_lpc900.h"
#include "sim/config_pic18.h"
#include "sim/config_pic30.h"
#include "sim/config_pic_icsp.h"
#include "sim/cable_board.h"
#include "sim/chips/sn8p1.h"
#include "sim/chips/sn8p2.h"
#include "sim/config_sn8p2.h"
#include "sim/config_samsung3.h"
#include "sim/chips/c8051f_jtag.h"
#include "sim/chips/m4a5.h"
#include "sim/chips/xc9500.h"
#include "sim/config_jtag_scan.h"

namespace {

std::string Upper(std::string text) {
  // std::toupper is defined only for EOF and values an unsigned char can hold, so the cast keeps a
  // negative char out of it.
  for (char& c : text) c = char(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

using Factory = std::function<std::shared_ptr<SimChip>()>;

// Wraps a function that describes a part in a factory for its model. Only the function pointer is
// captured, so describe() runs when the factory is called, not when the table is built, and each
// call gives a new object.
template <typename Model, typename Description>
Factory Of(Description (*describe)()) {
  return [describe] { return std::make_shared<Model>(describe()); };
}

// The same for a description that covers two variants: top is captured by value and handed on at
// each call, so Flash29F001 serves "29F001T" with true and "29F001B" with false.
template <typename Model, typename Description>
Factory Of(Description (*describe)(bool), bool top) {
  return [describe, top] { return std::make_shared<Model>(describe(top)); };
}

// Parts found by an exact key, paired with the factory that builds them. The table is built on the
// first call and kept, so the reference stays valid. MakeSimChipByName compares the keys with an
// upper-cased name, so a key with a small letter would never be found.
const std::vector<std::pair<std::string, Factory>>& Parallel() {
  static const std::vector<std::pair<std::string, Factory>> table = {
      {"2716", [] { return std::make_shared<Eprom27>(Eprom2716()); }},
      {"2732", [] { return std::make_shared<Eprom27>(Eprom2732()); }},
      {"2764", [] { return std::make_shared<Eprom27>(Eprom2764()); }},
      {"27128", [] { return std::make_shared<Eprom27>(Eprom27128()); }},
      {"27C256", Of<Eprom27>(Eprom27C256)},
      {"27C512", Of<Eprom27>(Eprom27C512)},
      {"27C010", Of<Eprom27>(Eprom27C010)},
      {"27C020", Of<Eprom27>(Eprom27C020)},
      {"27C040", Of<Eprom27>(Eprom27C040)},
      {"27C080", Of<Eprom27>(Eprom27C080)},
      {"57C51C", Of<Eprom27>(Eprom57C51C)},
      {"57C71C", Of<Eprom27>(Eprom57C71C)},
      {"29F010", Of<Flash29f>(Flash29F010)},
      {"29F040", Of<Flash29f>(Flash29F040)},
      {"SST39SF040", Of<Flash29f>(Flash39SF040)},
      {"29F001T", Of<Flash29f>(Flash29F001, true)},
      {"29F001B", Of<Flash29f>(Flash29F001, false)},
      {"29F002T", Of<Flash29f>(Flash29F002, true)},
      {"29F002B", Of<Flash29f>(Flash29F002, false)},
      {"29F004T", Of<Flash29f>(Flash29F004, true)},
      {"29F004B", Of<Flash29f>(Flash29F004, false)},
      {"AT24RF08", [] { return std::make_shared<At24rf08>(); }},
      {"28F256A", Of<Flash28F>(Flash28F256A)},
      {"28F512", Of<Flash28F>(Flash28F512)},
      {"28F010", Of<Flash28F>(Flash28F010)},
      {"28F020", Of<Flash28F>(Flash28F020)},
      {"28F001BX-T", Of<BootBlockFlash>(Flash28F001BX, true)},
      {"28F001BX-B", Of<BootBlockFlash>(Flash28F001BX, false)},
      {"28F002BC-T", Of<BootBlockFlash>(Flash28F002BC, true)},
      {"28F002BC-B", Of<BootBlockFlash>(Flash28F002BC, false)},
      {"28SF040", Of<Flash28SF>(Flash28SF040)},
  };
  return table;
}

// Where the older programmers take a turned-pin-out 3-wire EEPROM.
constexpr int kRotatedThreeWireRow = 12;

// The largest DIP package the socket takes.
constexpr int kLargestDip = 40;

// Resolves an AVR name in three steps: the high-voltage parallel suffix, then the high-voltage
// serial one, and otherwise a serially programmed part with or without kOnIspCable. A name with
// one of the first two suffixes is settled there: an unknown base, or a part without pins for that
// mode, gives nullptr and is not retried as a serial part. The name arrives in upper case from
// MakeSimChipByName, so the suffix constants have to be upper case too.
std::shared_ptr<SimChip> MakeAvr(const std::string& wanted) {
  std::string name = wanted;
  const std::string parallel = kHighVoltageParallel;
  // The size test is strict, so a name that is nothing but the suffix does not count and leaves no
  // empty base to look up.
  if (name.size() > parallel.size() && name.ends_with(parallel)) {
    const std::string base = name.substr(0, name.size() - parallel.size());
    const AvrPart* part = FindAvrPart(base);
    // The classic parts are looked up in this branch alone; the two branches below know only
    // FindAvrPart.
    if (!part) part = FindAvrClassicPart(base);
    if (!part || !FindAvrParallelPins(*part)) return nullptr;
    auto chip = std::make_shared<AvrParallel>(*part);
    // The TQFP64 parts come in our adapter, wired for the standard DIP40 position.
    if (part->pins.count > kLargestDip) return AvrTqfp64Adapter(std::move(chip), "at90s8535dip40std");
    return chip;
  }
  const std::string serial = kHighVoltageSerial;
  if (name.size() > serial.size() && name.ends_with(serial)) {
    const AvrPart* part = FindAvrPart(name.substr(0, name.size() - serial.size()));
    if (!part || !FindAvrHvspPins(*part)) return nullptr;
    return std::make_shared<AvrHvsp>(*part);
  }
  const std::string suffix = kOnIspCable;
  bool cable = name.size() > suffix.size() && name.ends_with(suffix);
  // From here name is the bare part, while cable remembers that the suffix was there.
  if (cable) name.resize(name.size() - suffix.size());
  const AvrPart* part = FindAvrPart(name);
  if (!part) return nullptr;
  auto chip = std::make_shared<AvrSerial>(*part);
  // A part with more than 40 pins cannot sit in the socket, so a 64-pin one goes on the cable
  // board even without the suffix, while a 40-pin one does so only when asked.
  if (cable || part->pins.count > kLargestDip) return AvrOnIspCable(std::move(chip));
  return chip;
}

// Expects wanted in upper case, since only the table's side is converted here. The pointer leads
// into the static list of AdapterBusPlaces and so stays valid; nullptr means the part is not
// listed there.
const AdapterBusPlace* FindAdapterBusPlace(const std::string& wanted) {
  for (const AdapterBusPlace& place : AdapterBusPlaces()) {
    if (Upper(place.chip) == wanted) return &place;
  }
  return nullptr;
}

// The pin-out of the adapter a part rides, or the part's own package.
const WideFlashPinout* AdapterPins(const std::string& wanted) {
  const AdapterBusPlace* place = FindAdapterBusPlace(wanted);
  // The wiring name settles the pin-out: "29F400T" is listed with "sop44p29" and gets the chip
  // pins of that wiring.
  return place ? AdapterBusChipPins(place->wiring) : nullptr;
}

}  // namespace

// Pairs parts that ride a bus adapter with the name of the adapter's wiring. MakeSimChipByName
// reads it, through AdapterPins, for a chip's pin-out, and PlaceSimChipByName reads it again to
// insert the chip, so one entry keeps the two in agreement. The first entry with a matching name
// wins, so a part can have one adapter only.
const std::vector<AdapterBusPlace>& AdapterBusPlaces() {
  static const std::vector<AdapterBusPlace> places = {
      {"29LV160T", "tsop48p29"},           {"29LV160B", "tsop48p29"},
      {"29LV320T", "tsop48p29"},           {"29LV320B", "tsop48p29"},
      {"29LV640T", "tsop48p29"},           {"29LV640B", "tsop48p29"},
      {"S29GL032A", "tsop48s29gl"},        {"S29GL064A", "tsop48s29gl"},
      {"AT49BV321", "tsop48at49f321"},     {"29F400T", "sop44p29"},
      {"29F400B", "sop44p29"},             {"29F800T", "sop44p29"},
      {"29F800B", "sop44p29"},             {"29F080", "mbm29f008tsop40"},
      {"29F016", "mbm29f008tsop40"},       {"MBM29F080A", "mbm29f080tsop40"},
      {"MBM29F016A", "mbm29f016tsop48"},   {"MX29F1610", "mx1611sop44"},
      {"MX29F1610A", "mx1611sop44"},       {"MX29F1611", "mx1611sop44"},
      {"MX29F1615", "mx1615dip42"},        {"28F800C3T", "intel48tsop16"},
      {"28F800C3B", "intel48tsop16"},      {"28F160C3T", "intel48tsop16"},
      {"28F160C3B", "intel48tsop16"},      {"28F320C3T", "intel48tsop16"},
      {"28F320C3B", "intel48tsop16"},      {"28F640C3T", "intel48tsop16"},
      {"28F640C3B", "intel48tsop16"},      {"28F320J3", "intel48tsop16"},
      {"28F640J3", "intel48tsop16"},       {"28F004B3T", "intel40ts08"},
      {"28F004B3B", "intel40ts08"},        {"28F008B3T", "intel40ts08"},
      {"28F008B3B", "intel40ts08"},        {"28F016B3T", "intel40ts08"},
      {"28F016B3B", "intel40ts08"},        {"28F400B5T", "intel44sop"},
      {"28F400B5B", "intel44sop"},         {"28F800B5T", "intel44sop"},
      {"28F800B5B", "intel44sop"},         {"HN29V25611", "tsop29cmd2aa"},
      {"27C400", "m27c160dip42"},          {"27C800", "m27c160dip42"},
      {"27C160", "m27c160dip42"},          {"27C322", "m27c322dip42"},
      {"27V320", "m27v320sop44"},          {"27C1024-PLCC", "at27c2048p44"},
      {"27C2048-PLCC", "at27c2048p44"},    {"27C4096-PLCC", "at27c4096p44"},
      {"W27C4096-PLCC", "at27c4096p44"},
  };
  return places;
}

// Builds the named chip, puts it into the programmer and returns it so that the caller can go on
// working with it. An unknown name gives nullptr before the programmer is touched. The routes are
// tried in order: the MCS-51 adapter, then a bus adapter from AdapterBusPlaces, then the plain
// socket.
std::shared_ptr<SimChip> PlaceSimChipByName(SimProgrammer& sim, const std::string& name) {
  std::shared_ptr<SimChip> chip = MakeSimChipByName(name);
  if (!chip) return nullptr;
  const std::string adapter = kOnMcs51Adapter;
  // The suffix alone is not enough: the cast confirms that the name led to an Eprom87c5x, the
  // model MakeSimChipByName builds with PLCC44 pins for this suffix.
  if (Upper(name).ends_with(adapter) && dynamic_cast<const Eprom87c5x*>(chip.get()) != nullptr) {
    InsertOnMcs51Adapter(sim, chip);
    return chip;
  }
  if (const AdapterBusPlace* place = FindAdapterBusPlace(Upper(name))) {
    InsertOnAdapterBus(sim, chip, place->wiring);
  } else {
    // The row depends on the programmer's model as well as the chip, since several parts sit
    // elsewhere on the older models.
    const SimSocketPlace socket = SimChipPlace(*chip, sim.model);
    sim.InsertChip(chip, socket.row, 0, socket.turned);
  }
  return chip;
}

// Looks the name up in one table after another and builds the chip from the first match, so the
// order of the blocks is part of the behaviour: where two tables hold one name, the earlier one
// answers. Some loops convert the table's name with Upper and others compare it as it stands; the
// latter can match only names already in upper case, and the suffix constants have to be upper
// case as well.
std::shared_ptr<SimChip> MakeSimChipByName(const std::string& name) {
  const std::string wanted = Upper(name);
  for (const auto& [known, make] : Parallel()) {
    if (known == wanted) return make();
  }
  if (const Eeprom28Description* part = FindEeprom28Part(wanted)) return std::make_shared<Eeprom28C>(*part);
  if (const EeEpromDescription* part = FindEeEpromPart(wanted)) return std::make_shared<EeEprom27>(*part);
  if (const WordEpromDescription* part = FindWordEpromPart(wanted)) return std::make_shared<WordEprom>(*part);
  if (const StaticRamDescription* part = FindStaticRamPart(wanted)) return std::make_shared<StaticRam>(*part);
  // Looked up once and shared by the wide flash, block-erase flash and HN29V25611 lookups that
  // follow; nullptr means that no adapter decides the pins.
  const WideFlashPinout* adapterPins = AdapterPins(wanted);
  for (const std::string& part : WideFlashPartNames()) {
    // The description is then asked for under the table's own spelling of the name, not under the
    // upper-cased one.
    if (Upper(part) != wanted) continue;
    if (adapterPins) return std::make_shared<Flash29w>(WideFlashPart(part), *adapterPins);
    return std::make_shared<Flash29w>(WideFlashPart(part));
  }
  for (const std::string& part : BlockEraseFlashPartNames()) {
    if (part != wanted) continue;
    if (adapterPins) return std::make_shared<BlockEraseFlash>(BlockEraseFlashPart(part), *adapterPins);
    return std::make_shared<BlockEraseFlash>(BlockEraseFlashPart(part));
  }
  if (wanted == FlashHN29V25611().name) {
    // Off the adapter this model is given the block-erase TSOP48 pin-out explicitly, where the two
    // loops above leave out the argument.
    return std::make_shared<AndFlash>(FlashHN29V25611(), adapterPins ? *adapterPins : BlockEraseTsop48Pins());
  }
  for (const std::string& part : FirmwareHubPartNames()) {
    if (part == wanted) return MakeFirmwareHubChip(part);
  }
  for (const auto& part : Flash29CParts()) {
    if (Upper(part.name) == wanted) return std::make_shared<Flash29C>(part);
  }
  for (const auto& part : Eeprom24Parts()) {
    if (Upper(part.name) == wanted) return std::make_shared<Eeprom24C>(part);
  }
  for (const auto& part : Flash25Parts()) {
    if (Upper(part.name) == wanted) return std::make_shared<Flash25>(part);
  }
  for (const auto& part : Eeprom25Parts()) {
    if (Upper(part.name) == wanted) return std::make_shared<Eeprom25>(part);
  }
  // The X5045 parts have a table of their own but run on the same Eeprom25 model as the loop
  // above.
  for (const auto& part : X5045Parts()) {
    if (Upper(part.name) == wanted) return std::make_shared<Eeprom25>(part);
  }
  for (const auto& part : ThreeWireParts()) {
    if (Upper(part.name) == wanted) return std::make_shared<ThreeWireEeprom>(part);
  }
  for (const auto& part : At89Parts()) {
    if (Upper(part.name) == wanted) return std::make_shared<At89Flash>(part, Mcs51Dip40());
  }
  for (const auto& part : P89ByteParts()) {
    if (part.name == wanted) return std::make_shared<P89ByteFlash>(part, Mcs51Dip40());
  }
  for (const auto& part : P89PageParts()) {
    // Only the name with kPageMethod appended reaches the page model. A plain name is left to the
    // other tables, so one part can be listed for both P89 models without a clash.
    if (Upper(part.name) + kPageMethod == wanted) return std::make_shared<P89PageFlash>(part, Mcs51Dip40());
  }
  if (const Eprom87c5xPart* part = FindEprom87c5xPart(wanted)) return std::make_shared<Eprom87c5x>(*part);
  // Tried after the plain name, so that the suffix selects the PLCC44 pins for the same part. A
  // base that is no 87C5x part falls through to the tables below.
  if (const std::string adapter = kOnMcs51Adapter; wanted.ends_with(adapter)) {
    const std::string base = wanted.substr(0, wanted.size() - adapter.size());
    if (const Eprom87c5xPart* part = FindEprom87c5xPart(base))
      return std::make_shared<Eprom87c5x>(*part, Mcs51Plcc44());
  }
  if (const Ds89c4x0Part* part = FindDs89c4x0Part(wanted)) return std::make_shared<Ds89c4x0Flash>(*part);
  if (const W78e5xPart* part = FindW78e5xPart(wanted)) {
    // The part's kind decides the class. W78BootFlash takes everything that is not kMtp, so a kind
    // added later would land there without notice.
    if (part->kind == W78Kind::kMtp) return std::make_shared<W78MtpFlash>(*part);
    return std::make_shared<W78BootFlash>(*part);
  }
  if (const Stc89Part* part = FindStc89Part(wanted)) {
    // Here too the last model is the catch-all, for whatever is neither kRc nor kLe.
    if (part->kind == Stc89Kind::kRc) return std::make_shared<Stc89RcFlash>(*part);
    if (part->kind == Stc89Kind::kLe) return std::make_shared<Stc89LeFlash>(*part);
    return std::make_shared<Stc89Rc2009Flash>(*part);
  }
  if (const Sst89Part* part = FindSst89Part(wanted)) return std::make_shared<Sst89Flash>(*part);
  if (const Sm89Part* part = FindSm89Part(wanted)) return std::make_shared<Sm89Flash>(*part);
  if (const Sm59Part* part = FindSm59Part(wanted)) return std::make_shared<Sm59Flash>(*part);
  if (const Sm89d0xPart* part = FindSm89d0xPart(wanted)) return std::make_shared<Sm89d0xFlash>(*part);
  // Three families share the X051Part description but not the model, so each has its own finder,
  // and their order matters only if two finders accept one name.
  if (const X051Part* part = FindAt89cX051Part(wanted)) return std::make_shared<At89cX051>(*part);
  if (const X051Part* part = FindSm89x051Part(wanted)) return std::make_shared<Sm89x051>(*part);
  if (const X051Part* part = FindP97cX051Part(wanted)) return std::make_shared<P97cX051>(*part);
  if (const Is89Part* part = FindIs89Part(wanted)) return std::make_shared<Is89c5x>(*part, Mcs51Dip40());
  if (const Msu29Part* part = FindMsu29Part(wanted)) {
    // The jedec flag separates two models that take the same description and the same pins.
    if (part->jedec) return std::make_shared<Msu2964>(*part, Mcs51Dip40());
    return std::make_shared<Msu2958>(*part, Mcs51Dip40());
  }
  if (const Pt280xPart* part = FindPt280xPart(wanted)) return std::make_shared<Pt280x>(*part, Mcs51Dip40());
  for (const auto& part : Eeprom93Parts()) {
    if (Upper(part.name) == wanted) return std::make_shared<Eeprom93>(part);
  }
  for (const auto& part : DataFlashParts()) {
    if (Upper(part.name) == wanted) return std::make_shared<DataFlash>(part);
  }
  for (const auto& part : GalParts()) {
    if (Upper(part.name) == wanted) return std::make_shared<GalV8>(part);
  }
  for (const auto& part : PalceParts()) {
    if (Upper(part.name) == wanted) return std::make_shared<Palce>(part);
  }
  for (const auto& part : PeelParts()) {
    if (Upper(part.name) == wanted) return std::make_shared<Peel>(part);
  }
  if (const Atf22v10Part* part = FindAtf22v10Part(wanted)) return std::make_shared<Atf22v10>(*part);
  for (const auto& type : LogicChipTypes()) {
    if (Upper(type) == wanted) return MakeLogicChip(type);
  }
  if (const MdtOtpPart* part = FindMdtOtpPart(wanted)) return std::make_shared<MdtOtp>(*part);
  if (const HoltekOtpPart* part = FindHoltekOtpPart(wanted)) return std::make_shared<HoltekOtp>(*part);
  const std::string cable = kOnIspCable;
  // Both tables build the same PicMidrange model. They are walked through pointers, so neither is
  // copied.
  for (const auto* parts : {&PicMidrangeParts(), &PicEnhancedParts()}) {
    for (const auto& part : *parts) {
      const std::string name = Upper(part.name);
      // A part with no DIP package is only ever on a target board.
      const bool board = name + cable == wanted || (name == wanted && part.pinCount > kLargestDip);
      // Tested before the plain name, because a large part would match both: a 44-pin part goes to
      // the cable under its bare name, a 40-pin one only with the suffix.
      if (board) return PicMidrangeOnIspCable(std::make_shared<PicMidrange>(part));
      if (name == wanted) return std::make_shared<PicMidrange>(part);
    }
  }
  for (const auto& part : PicBaselineParts()) {
    const std::string name = Upper(part.name);
    if (name == wanted) return std::make_shared<PicBaseline>(part);
    if (name + cable == wanted) return PicBaselineOnIspCable(std::make_shared<PicBaseline>(part));
    // The SOT23 form is open to PIC10F names alone. InSot23 changes the description passed in, and
    // the model stays PicBaseline.
    if (name.starts_with("PIC10F") && name + kSot23Suffix == wanted) {
      return std::make_shared<PicBaseline>(InSot23(part));
    }
  }
  if (const Em78Part* em78 = FindEm78Part(wanted)) return std::make_shared<Em78Otp>(*em78);
  for (const auto& part : Pic16c5xParts()) {
    if (Upper(part.name) == wanted) return std::make_shared<Pic16c5x>(part);
  }
  for (const auto& part : Pic17c4xParts()) {
    const std::string name = Upper(part.name);
    if (name == wanted) return std::make_shared<Pic17c4x>(part);
    // The model is the same under both names; with the suffix, a CableBoard around it maps the
    // package pins to the socket.
    if (name + kTqfp44Suffix == wanted) return Pic17c4xInTqfpAdapter(std::make_shared<Pic17c4x>(part));
  }
  for (const auto& part : Pic18Parts()) {
    const std::string name = Upper(part.name);
    if (name == wanted) return std::make_shared<Pic18>(part);
    if (name + cable == wanted) return Pic18OnIspCable(std::make_shared<Pic18>(part));
  }
  for (const auto& part : Dspic30Parts()) {
    const std::string name = Upper(part.name);
    // The socket holds the 28- and 40-pin packages only.
    if (name == wanted && (part.pinCount == 28 || part.pinCount == 40)) return std::make_shared<Dspic30>(part);
    // The cable name has no pin-count condition: a 44-pin part is passed over by the line above
    // but is found here with the suffix.
    if (name + cable == wanted) return Dspic30OnIspCable(std::make_shared<Dspic30>(part));
  }
  for (const auto& part : C8051fParts()) {
    // Both names build the same model, and the configuration passed along tells them apart: the
    // part's own socket one here, the cable's on the next line.
    if (part.name == wanted) return C8051fOn(std::make_shared<C8051fC2>(part), C2SocketConfiguration(part.name));
    if (part.name + cable == wanted) return C8051fOn(std::make_shared<C8051fC2>(part), kC2CableConfiguration);
  }
  // JTAG parts: the PLCC44 CPLDs on the 44-pin adapter ("-44TO40": the 40-pin
  // one), the C8051F012 on its LQFP32 adapter; the other CPLDs, and any of
  // them with kOnIspCable, on a target board at the end of the cable.
  {
    // base is what remains once a suffix is cut, and board is that suffix, or empty if there was
    // none. The tests below work on this pair: "M4A5-32/32-44TO40" splits into "M4A5-32/32" and
    // "-44TO40", and the M4A5 test then turns it away.
    std::string base = wanted;
    std::string board;
    for (const std::string& suffix : {std::string(cable), std::string("-44TO40")}) {
      if (base.size() > suffix.size() && base.ends_with(suffix)) {
        board = suffix;
        base.resize(base.size() - suffix.size());
        // At most one suffix is cut. Without the break a second one could come off, and board
        // would forget the first.
        break;
      }
    }
    if (const Xc9500Part* part = FindXc9500Part(base)) {
      auto chip = std::make_shared<Xc9500>(*part);
      // A 44-pin part goes in an adapter unless the cable is asked for; any other size goes on the
      // cable board. So 44 pins with no suffix lead to "jtag95p44to44", with "-44TO40" to
      // "jtag95p44to40", and with the cable suffix to "jtag2".
      const bool socket = part->pins.pinCount == 44 && board != cable;
      // With socket false, "-44TO40" can only come with a part that does not have 44 pins, and the
      // search ends with nullptr.
      if (!socket) return board == "-44TO40" ? nullptr : JtagOnBoard(std::move(chip), "jtag2", 5000);
      return JtagOnBoard(std::move(chip), board.empty() ? "jtag95p44to44" : "jtag95p44to40");
    }
    // An unfit "-44TO40" is not an immediate nullptr here, unlike above: the test fails and the
    // search runs on through the later tables.
    if (base == "C8051F012" && board != "-44TO40") {
      return JtagOnBoard(std::make_shared<C8051fJtag>(), board.empty() ? "jtagC8051f32pin" : "jtag2", 3300);
    }
    // The M4A5-32/32: PLCC44 on its own adapter, or a 5 V board on the cable.
    if (base == "M4A5-32/32" && board != "-44TO40") {
      return board.empty() ? JtagOnBoard(std::make_shared<M4a5>(), "jtagM4a5P44to44")
                           : JtagOnBoard(std::make_shared<M4a5>(), "jtag2", 5000);
    }
  }
  // The MSP430s: the 20-pin ones in the socket (from row 11) or on the cable,
  // the larger ones on the cable only, on a board that powers them.
  for (const Msp430Part& part : Msp430Parts()) {
    const std::string name = part.name;
    // The limit is 20 pins, not kLargestDip: a 20-pin part goes in the socket under its plain name
    // and on the cable with the suffix, a larger one on the cable under either name.
    const bool board = name + cable == wanted || (name == wanted && part.pins.pinCount > 20);
    if (board) return Msp430OnCable(std::make_shared<Msp430Jtag>(part));
    if (name == wanted) return std::make_shared<Msp430Jtag>(part);
  }
  for (const auto& part : Lpc900Parts()) {
    if (part.name == wanted) return std::make_shared<Lpc900Flash>(part);
    if (part.name + cable == wanted) return Lpc900OnIspCable(std::make_shared<Lpc900Flash>(part));
  }
  for (const auto& part : P87lp76xParts()) {
    if (part.name == wanted) return std::make_shared<P87lp76x>(part);
    if (part.name + cable == wanted) return P87lp76xOnIspCable(std::make_shared<P87lp76x>(part));
  }
  for (const W79ePart& part : W79eParts()) {
    if (part.name == wanted) return std::make_shared<W79eChip>(part);
    // A part whose icpClock is 0 gets no cable form. W79eOnIspCable would have no clock to connect
    // for it, since CableBoard skips a line whose chip pin is 0.
    if (part.name + cable == wanted && part.pins.icpClock) return W79eOnIspCable(std::make_shared<W79eChip>(part));
  }
  // The two-wire in-circuit parts: DIP40 in the socket from row 1, or on the cable.
  for (const Stk6000Part& part : Stk6000Parts()) {
    if (part.name == wanted) return std::make_shared<Stk6000Chip>(part);
    if (part.name + cable == wanted) return Stk6000OnIspCable(std::make_shared<Stk6000Chip>(part));
  }
  for (const MegawinPart& part : MegawinParts()) {
    if (part.name == wanted) return std::make_shared<MegawinChip>(part);
    if (part.name + cable == wanted) return MegawinOnIspCable(std::make_shared<MegawinChip>(part));
  }
  // The SyncMOS in-circuit parts: in the socket (DIP40 from row 1, the 20-pin
  // ones from row 11), or on the cable; the parallel and in-system start parts as DIP40s.
  for (const SyncmosIcpPart& part : SyncmosIcpParts()) {
    if (part.name == wanted) return std::make_shared<SyncmosIcpChip>(part);
    if (part.name + cable == wanted) return SyncmosIcpOnCable(std::make_shared<SyncmosIcpChip>(part));
  }
  // These parts, like those in the next loop, have no table: the strings here are the whole list
  // of accepted names, and the model is built from the name.
  for (const char* name : {"SM59R02G1", "SM59R01G1"}) {
    if (wanted == name) return std::make_shared<Sm59rg1Chip>(name);
  }
  for (const char* name : {"SM59R16A2", "SM59G04"}) {
    if (wanted == name) return std::make_shared<Sm59IspStartChip>(name);
  }
  // The Sonix parts: SN8P2 in the socket (the 48-pin ones only through their
  // adapter placement, Sn8p2SocketPins) or on the cable; SN8P1 of the byte
  // kind, or of the half-select kind by kSn8p1HalfSelect.
  for (const Sn8p2Part& part : Sn8p2Parts()) {
    // The pin limit applies to the plain name only. A 48-pin part is passed over here, yet the
    // next line accepts it with the cable suffix.
    if (part.name == wanted && part.pins.count <= kLargestDip) return std::make_shared<Sn8p2Flash>(part);
    if (part.name + cable == wanted) return Sn8p2OnIspCable(std::make_shared<Sn8p2Flash>(part));
  }
  for (const Sn8p1Part& part : Sn8p1Parts()) {
    // Description and model are the same in both cases; the end of the name alone picks the
    // interface.
    if (part.name == wanted) return std::make_shared<Sn8p1Otp>(part, Sn8p1Interface::kByteSteps);
    if (part.name + kSn8p1HalfSelect == wanted) return std::make_shared<Sn8p1Otp>(part, Sn8p1Interface::kHalfSelect);
  }
  // The Samsung S3 parts: DIP parts in their standard place, the 42/44-pin ones
  // on their adapter, any of them on the cable.
  for (const SamsungS3Part& part : SamsungS3Parts()) {
    const std::string name = Upper(part.name);
    if (name + cable == wanted) return SamsungS3On(std::make_shared<SamsungS3>(part), kSamsung3CableConfiguration);
    if (name != wanted) continue;
    // The cable name is dealt with above, so the plain name now splits by package: kDip needs no
    // board, and whatever is neither kDip nor kSdip42 gets the 44-pin configuration.
    if (part.package == S3Package::kDip) return std::make_shared<SamsungS3>(part);
    return SamsungS3On(std::make_shared<SamsungS3>(part),
                       part.package == S3Package::kSdip42 ? "Samsung3f42pin" : "Samsung3f44pin");
  }
  // The STC boot-loader parts: DIP40 from row 1 or DIP20 from row 11 by their
  // name, another package of the family with "_DIP16", "_DIP18", "_DIP20" or
  // "_DIP40" (the small ones from row 11; DIP8 from row 17), or on the cable of "stc_isp".
  for (const StcLoaderPart& part : StcLoaderParts()) {
    if (part.name == wanted) return std::make_shared<StcLoader>(part);
    if (part.name + cable == wanted) return StcLoaderOnIspCable(std::make_shared<StcLoader>(part));
    // "_LOADER": the STC89 parts' writer-mode models hold their plain names.
    if (part.name + "_LOADER" == wanted) return std::make_shared<StcLoader>(part);
    // The suffixes are made from the sizes the part's variant lists. With 20 among them, "_DIP20"
    // matches and StcLoaderPackage(20) supplies the package; a size that is not listed matches
    // nothing here.
    for (int pins : part.variant->packages) {
      if (part.name + "_DIP" + std::to_string(pins) == wanted) {
        return std::make_shared<StcLoader>(part, StcLoaderPackage(pins));
      }
    }
  }
  // The STM32 and STM8 boot-loader parts: on the in-circuit cable (behind the
  // board's regulator) under their name or with the cable suffix; the 48- and
  // 32-pin ones also in their adapter with "_LQFP48" or "_LQFP32".
  for (const StmLoaderPart& part : Stm32LoaderParts()) {
    const std::string name = Upper(part.name);
    if (name == wanted || name + cable == wanted) {
      return StmLoaderOn(std::make_shared<Stm32Loader>(part), kStmCablePlace);
    }
    // The package test keeps a part out of an adapter of another size: a 32-pin part asked for
    // with "_LQFP48" matches nothing.
    if (part.package == 48 && name + "_LQFP48" == wanted) {
      return StmLoaderOn(std::make_shared<Stm32Loader>(part), kStmLqfp48Place);
    }
  }
  for (const StmLoaderPart& part : Stm8LoaderParts()) {
    const std::string name = Upper(part.name);
    if (name == wanted || name + cable == wanted) {
      return StmLoaderOn(std::make_shared<Stm8Loader>(part), kStmCablePlace);
    }
    // The 48-pin place differs from the one for the STM32 parts, although both families share
    // kStmCablePlace.
    if (part.package == 48 && name + "_LQFP48" == wanted) {
      return StmLoaderOn(std::make_shared<Stm8Loader>(part), kStm8Lqfp48Place);
    }
    if (part.package == 32 && name + "_LQFP32" == wanted) {
      return StmLoaderOn(std::make_shared<Stm8Loader>(part), kStmLqfp32Place);
    }
  }
  // The SH88F boot-loader parts: DIP40 from row 1, DIP20 from row 11, or on the cable of "stc_isp".
  for (const Sh88fPart& part : Sh88fParts()) {
    if (part.name == wanted) return std::make_shared<Sh88fLoader>(part);
    if (part.name + cable == wanted) return Sh88fLoaderOnIspCable(std::make_shared<Sh88fLoader>(part));
  }
  // The end of the search: for a name that nothing recognises, the caller gets the nullptr MakeAvr
  // returns.
  return MakeAvr(wanted);
}

// Puts the chip on a board at the end of the cable. The four signals become lines, while VDD and
// VSS are named as supply pins: VDD then follows the voltage at kSn8p2CableVddPin, and VSS counts
// as grounded whatever the socket does. The chip must not be null, as its part is read at once.
std::shared_ptr<SimChip> Sn8p2OnIspCable(std::shared_ptr<Sn8p2Flash> chip) {
  const Sn8p2Pins& p = chip->part().pins;
  CableWiring wiring;
  wiring.lines = {{p.rst, kSn8p2CableRstPin},
                  {p.clk, kSn8p2CableClkPin},
                  {p.sdi, kSn8p2CableSdiPin},
                  {p.sdo, kSn8p2CableSdoPin}};
  wiring.vccSocketPin = kSn8p2CableVddPin;
  wiring.vccChipPins = {p.vdd};
  wiring.gndChipPins = {p.vss};
  // The move leaves chip null, so the pin numbers have to be in wiring before this line. The
  // builders below keep the same order.
  return std::make_shared<CableBoard>(std::move(chip), std::move(wiring));
}

std::shared_ptr<SimChip> AvrOnIspCable(std::shared_ptr<AvrSerial> chip) {
  const AvrPins& p = chip->core.part().pins;
  // SerialIspCable supplies the socket side, so only the chip's pins are named here, with VCC and
  // ground as lists of one pin each.
  CableWiring wiring = SerialIspCable(p.reset, p.mosi, p.miso, p.sck, {p.vcc}, {p.gnd});
  return std::make_shared<CableBoard>(std::move(chip), std::move(wiring));
}

std::shared_ptr<SimChip> W79eOnIspCable(std::shared_ptr<W79eChip> chip) {
  const W79ePins& p = chip->part().pins;
  CableWiring wiring;
  // Reset ends on the cable's VPP pin. CableBoard passes on a line's voltage as well as its level,
  // so a programming voltage applied there reaches the chip.
  wiring.lines = {{p.icpClock, kIspCableSckPin}, {p.icpData, kIspCableMosiPin}, {p.rst, kW79eCableVppPin}};
  wiring.vccSocketPin = kIspCableVccPin;
  wiring.vccChipPins = {p.vcc};
  wiring.gndChipPins = {p.gnd};
  return std::make_shared<CableBoard>(std::move(chip), std::move(wiring));
}

std::shared_ptr<SimChip> Pic18OnIspCable(std::shared_ptr<Pic18> chip) {
  const Pic18Part& p = chip->part();
  CableWiring wiring;
  // The result is dereferenced at once, so "pic18isp" has to stay in the wiring table under that
  // name. Only clock and data come from the entry; MCLR and VDD have constants for their cable
  // pins.
  const Pic18Wiring& cable = *FindPic18Wiring("pic18isp");
  wiring.lines = {{p.mclrPin, kPic18CableMclrPin}, {p.clockPin, cable.clockPin}, {p.dataPin, cable.dataPin}};
  wiring.vccSocketPin = kPic18CableVddPin;
  wiring.vccChipPins = {p.vddPin};
  wiring.gndChipPins = {p.vssPin};
  return std::make_shared<CableBoard>(std::move(chip), std::move(wiring));
}

std::shared_ptr<SimChip> PicBaselineOnIspCable(std::shared_ptr<PicBaseline> chip) {
  // The cable entry is the one the mid-range parts use, but the chip's pins are read from
  // part().pins, where IcspOnCable reads them from part() itself.
  const PicBaselinePins& p = chip->part().pins;
  const PicIcspWiring& cable = *FindPicIcspWiring("pic16isp");
  CableWiring wiring;
  wiring.lines = {{p.mclr, cable.mclrPin}, {p.clock, cable.clockPin}, {p.data, cable.dataPin}};
  wiring.vccSocketPin = cable.vddPin;
  wiring.vccChipPins = {p.vdd};
  wiring.gndChipPins = {p.vss};
  return std::make_shared<CableBoard>(std::move(chip), std::move(wiring));
}

namespace {

// A PIC's MCLR/VPP, PGC and PGD on the lines of an in-circuit cable whose
// wiring names them (mclrPin, clockPin, dataPin, vddPin), its VDD from the
// cable, its VSS the board's.
template <class Chip, class Wiring>
std::shared_ptr<SimChip> IcspOnCable(std::shared_ptr<Chip> chip, const Wiring& cable) {
  // A chip type used here must offer mclrPin, clockPin, dataPin, vddPin and vssPin in part(), as
  // PicMidrange and Dspic30 do; one without them does not compile.
  const auto& p = chip->part();
  CableWiring wiring;
  wiring.lines = {{p.mclrPin, cable.mclrPin}, {p.clockPin, cable.clockPin}, {p.dataPin, cable.dataPin}};
  wiring.vccSocketPin = cable.vddPin;
  wiring.vccChipPins = {p.vddPin};
  wiring.gndChipPins = {p.vssPin};
  return std::make_shared<CableBoard>(std::move(chip), std::move(wiring));
}

// The same five pins through a 44-pin adapter, supplies included.
template <class Chip, class Wiring>
std::shared_ptr<SimChip> IcspInAdapter(std::shared_ptr<Chip> chip, const Wiring& adapter) {
  const auto& p = chip->part();
  CableWiring wiring;
  wiring.lines = {{p.vssPin, adapter.vssPin}, {p.vddPin, adapter.vddPin}, {p.mclrPin, adapter.mclrPin},
                  {p.clockPin, adapter.clockPin}, {p.dataPin, adapter.dataPin}};
  // vccChipPins stays empty, so the chip's supply arrives over the VDD line, and its VSS counts as
  // grounded only while the socket grounds that line. vccSocketPin is still needed, because
  // CableBoard::SupplyWindow reports it as the pin where the supply is measured.
  wiring.vccSocketPin = adapter.vddPin;
  return std::make_shared<CableBoard>(std::move(chip), std::move(wiring));
}

}  // namespace

std::shared_ptr<SimChip> PicMidrangeOnIspCable(std::shared_ptr<PicMidrange> chip) {
  return IcspOnCable(std::move(chip), *FindPicIcspWiring("pic16isp"));
}

// qfp chooses only the adapter's wiring. The chip's pin numbers come from its part in both cases,
// so the model keeps its own numbering and the entry gives the socket side.
std::shared_ptr<SimChip> PicMidrangeInAdapter44(std::shared_ptr<PicMidrange> chip, bool qfp) {
  return IcspInAdapter(std::move(chip), *FindPicIcspWiring(qfp ? "pic16qfp44" : "pic16plcc44"));
}

// Works as IcspInAdapter does, except that only clock and data come from the wiring entry. MCLR
// and the supplies use the same constants for both packages.
std::shared_ptr<SimChip> Pic18InAdapter44(std::shared_ptr<Pic18> chip, bool qfp) {
  const Pic18Part& p = chip->part();
  CableWiring wiring;
  const Pic18Wiring& adapter = *FindPic18Wiring(qfp ? "pic18qfp44" : "pic18plcc44");
  wiring.lines = {{p.vssPin, kPic18Adapter44VssPin}, {p.vddPin, kPic18Adapter44VddPin},
                  {p.mclrPin, kPic18Adapter44MclrPin}, {p.clockPin, adapter.clockPin},
                  {p.dataPin, adapter.dataPin}};
  wiring.vccSocketPin = kPic18Adapter44VddPin;
  return std::make_shared<CableBoard>(std::move(chip), std::move(wiring));
}

std::shared_ptr<SimChip> Dspic30OnIspCable(std::shared_ptr<Dspic30> chip) {
  return IcspOnCable(std::move(chip), *FindPic30Wiring("pic30isp"));
}

std::shared_ptr<SimChip> Dspic30InAdapter44(std::shared_ptr<Dspic30> chip, bool qfp) {
  return IcspInAdapter(std::move(chip), *FindPic30Wiring(qfp ? "pic30qfp44" : "pic30plcc44"));
}

std::shared_ptr<SimChip> Pic17c4xInTqfpAdapter(std::shared_ptr<Pic17c4x> chip) {
  const std::vector<int> socketOf = Pic17SocketPins("pic17TQFP44");
  CableWiring wiring;
  for (size_t k = 0; k < socketOf.size(); ++k) {
    // The list starts at index 0 but chip pins count from 1, so entry 0 belongs to chip pin 1. An
    // entry of 0 means not connected: the pin gets no line, and the chip reads it as low.
    if (socketOf[k]) wiring.lines.push_back({int(k + 1), socketOf[k]});
  }
  // kPic17Vdd counts from 1 like the chip's pins, hence the - 1, and the list has to reach that
  // far. No supply pins are named in wiring, so supply and ground come over lines too.
  wiring.vccSocketPin = socketOf[size_t(kPic17Vdd - 1)];
  return std::make_shared<CableBoard>(std::move(chip), std::move(wiring));
}

// The first row of a chip pushed to the foot of the socket: a row holds two pins, and the last
// pair lands in row 20. So 40 pins start in row 1, 28 in row 7, 20 in row 11 and 8 in row 17.
// Above 40 pins the result drops below 1, which is no row of the socket.
int StandardSocketRow(int pinCount) { return 21 - pinCount / 2; }

// Tells which row a chip starts in on a given programmer model and whether it lies turned. The
// rules test the concrete class by dynamic_cast, and the first that applies returns; a chip
// without a rule, or with a pin count its rule does not cover, reaches the standard row at the
// end.
SimSocketPlace SimChipPlace(const SimChip& chip, int32_t programmerModel) {
  const int pins = chip.PinCount();
  // The Winbond parts sit where their socket wiring takes them.
  if (const auto* w79e = dynamic_cast<const W79eChip*>(&chip); w79e && w79e->part().row) {
    const W79ePart& part = w79e->part();
    // A rowBelow3100 of 0 means the part has no separate place on the older models. A part whose
    // row is 0 never gets here and goes on to the later rules.
    return {programmerModel < 3100 && part.rowBelow3100 ? part.rowBelow3100 : part.row, false};
  }
  // The one-time 14-bit parts sit where their modules' rows put them, some turned.
  if (const auto* mdt = dynamic_cast<const MdtOtp*>(&chip)) return {mdt->part().row, mdt->part().turned};
  if (const auto* holtek = dynamic_cast<const HoltekOtp*>(&chip)) return {holtek->part().row, false};
  // The one-time mid-range parts sit at the foot on every model.
  const auto* midrange = dynamic_cast<const PicMidrange*>(&chip);
  // The one-time flag matters for the mid-range parts only; a PicBaseline counts here in any case.
  const bool pic = (midrange && !midrange->part().oneTime) || dynamic_cast<const PicBaseline*>(&chip);
  if (pic && programmerModel < 3100) {
    // By the standard rule a 14-pin part would start in row 14 and a 20-pin one in row 11. Other
    // sizes, such as 28 or 40 pins, keep the standard row on these models too.
    if (pins == 14) return {8, true};
    if (pins == 20) return {5, true};
  }
  // A turned-pin-out 3-wire part sits end for end at row 12 until model 3100,
  // whose own configuration takes it at the foot.
  if (auto* eeprom = dynamic_cast<const ThreeWireEeprom*>(&chip); eeprom && ThreeWireRotated(eeprom->part())) {
    // Row 12 applies whatever the pin count, while from model 3100 on the row follows it: an 8-pin
    // part then starts in row 17.
    return programmerModel >= 3100 ? SimSocketPlace{StandardSocketRow(pins), false} : SimSocketPlace{kRotatedThreeWireRow, true};
  }
  // Below model 3000 the EM78P153 sits from row 8, where its configuration "em78p153" reaches it.
  if (auto* em78 = dynamic_cast<const Em78Otp*>(&chip); em78 && pins == 14 && programmerModel < 3000) {
    return {kEm78p153Row, false};
  }
  // Below model 3100 the PIC17C4x lies turned end for end, where "pic17dip40" reaches it.
  if (dynamic_cast<const Pic17c4x*>(&chip) && programmerModel < 3100) return {1, true};
  // Below model 3000 the PALCE16V8 goes in the older adapter, from row 5.
  if (auto* palce = dynamic_cast<const Palce*>(&chip); palce && pins == 20 && programmerModel < 3000) {
    return {kPalce16v8Vtm2000Row, false};
  }
  // Below model 3100 the small 8051s sit where their modules' socket rows put them.
  if (dynamic_cast<const Lpc900Flash*>(&chip) && programmerModel < 3100) {
    // Sizes not listed fall through to the standard row; an 8-pin part stays in row 17.
    if (pins == 14 || pins == 16) return {7, false};
    if (pins == 20) return {6, false};
    if (pins == 28) return {4, false};
  }
  if (dynamic_cast<const P87lp76x*>(&chip) && programmerModel < 3100) {
    // A 14-pin part starts in row 8 here but in row 7 among the Lpc900Flash parts above, so the
    // two rules cannot be merged.
    if (pins == 14) return {8, false};
    if (pins == 16) return {7, false};
    if (pins == 20) return {6, false};
  }
  // The ATtiny26's serial wiring ("ATdip20spi") takes it from row 9 on every model.
  if (auto* avr = dynamic_cast<const AvrSerial*>(&chip); avr && avr->core.part().name.starts_with("ATtiny26")) {
    // The prefix test also takes in longer part names that begin the same way.
    return {kAttiny26SerialRow, false};
  }
  // A CableBoard ends here on every model. The casts above see the board and not the chip inside
  // it, and its 40 pins give row 1, even for a 14-pin PIC that would lie turned in the socket of
  // an older model.
  return {StandardSocketRow(pins), false};
}
