/*
 * Finds the decoder that belongs to the FPGA configuration the simulated programmer has just been
 * given. A name is read either from the tag in accumulated bitstream bytes or by comparing the
 * three pin-map blocks with a table of known maps. SimProgrammer passes that name to
 * MakeSimConfiguration, which looks it up in a registry keyed by lower-case name and calls the
 * factory stored there. The registry and the map table are built separately, so a configuration
 * loaded by pin map needs an entry in each, under names that differ at most in case. Without a
 * factory the configuration still loads, but under its name alone.
 */
#include "sim/sim_configurations.h"
#include "sim/sim_text.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "sim/config_adapter_bus.h"
#include "sim/config_i2c24c.h"
#include "sim/config_at25spi.h"
#include "sim/config_at89s52isp.h"
#include "sim/config_firmware_hub.h"
#include "sim/config_holtek.h"
#include "sim/config_avr_hvsp.h"
#include "sim/config_avr_parallel.h"
#include "sim/config_c2.h"
#include "sim/config_em78.h"
#include "sim/config_ictest.h"
#include "sim/config_jtag430.h"
#include "sim/config_jtag_scan.h"
#include "sim/config_line_serial.h"
#include "sim/config_lp76x.h"
#include "sim/config_lpc900.h"
#include "sim/config_mcs51.h"
#include "sim/config_mdt_otp.h"
#include "sim/config_p93cxxx.h"
#include "sim/config_pic18.h"
#include "sim/config_pic30.h"
#include "sim/config_pic_eprom.h"
#include "sim/config_pic_icsp.h"
#include "sim/config_pld.h"
#include "sim/config_sn8p1.h"
#include "sim/config_sn8p2.h"
#include "sim/config_samsung3.h"
#include "sim/config_stc.h"
#include "sim/config_syncmos_icp.h"
#include "sim/config_uart_bridge.h"
#include "sim/config_swim.h"
#include "sim/config_w79e.h"
#include "sim/sim_pin_map.h"

namespace {

// Limits how far StandInName looks for the closing NUL, so ordinary bitstream data that happens to
// open with the tag is not searched to its end.
constexpr size_t kLongestName = 200;

// Decoders the simulator always knows; named here so that the linker keeps them
// (tests may replace them).
std::map<std::string, SimConfigurationFactory> BuiltInDecoders() {
  // Keys written here must be lower-case, because each lookup lowers the name it is given first:
  // "at45vtm2011" is found when the pin-map table answers "at45Vtm2011".
  std::map<std::string, SimConfigurationFactory> decoders = {
      {"i2c24c", MakeI2c24cConfiguration},
      {"i2c24isp", MakeI2c24IspConfiguration},
      {"at25spi", MakeAt25SpiConfiguration},
      {"ac25dip8", MakeAc25Dip8Configuration},
      {"at25isp", MakeAt25IspConfiguration},
      {"ak6420std", MakeAk6420StdConfiguration},
      {"ak6420af", MakeAk6420AfConfiguration},
      {"ak6420af3100", MakeAk6420Af3100Configuration},
      {"x5045dip08", MakeX5045Dip08Configuration},
      {"x5045dip14", MakeX5045Dip14Configuration},
      {"m6m80021_8pin", MakeM6m80021Pin8Configuration},
      {"m6m80021_10pin", MakeM6m80021Pin10Configuration},
      {"at89s52isp", MakeAt89s52IspConfiguration},
      {"at89s52dip40", MakeAt89s52Dip40Configuration},
      {"atispdip8", MakeAtIspDip8Configuration},
      {"atispdip28", MakeAtIspDip28Configuration},
      {"atispdip41", MakeAtIspDip41Configuration},
      {"atispdip40", MakeAtIspDip40Configuration},
      {"atdip20spi", MakeAtDip20SpiConfiguration},
      {"at45dip8", MakeAt45Dip8Configuration},
      {"at45dip8rote", MakeAt45Dip8TurnedConfiguration},
      {"at45vtm2011", MakeAt45Vtm2011Configuration},
      {"ictest", MakeIcTestConfiguration},
      {"p93cxxx", MakeP93cxxxConfiguration},
      {"vtm2003", MakeVtm2003BothWiringsConfiguration},
      {"p51dip40", MakeP51Dip40Configuration},
      {"vtm2003at51plcc44", MakeVtm2003At51Plcc44Configuration},
      {"p51plcc44", MakeP51Plcc44Configuration},
      {"vtm2003sm59", MakeVtm2003Sm59Configuration},
      {"tp2804", MakeTp2804Configuration},
      {"tp2804p44", MakeTp2804P44Configuration},
      {"i82802", MakeFirmwareHubConfiguration},
  };
  // The factory holds a reference to the table's element, not a copy. The table must therefore
  // live as long as the registry and must not move its elements; the same goes for each loop below
  // that captures &wiring.
  for (const AdapterBusWiring& wiring : AdapterBusWirings()) {
    decoders[Lower(wiring.name)] = [&wiring] { return MakeAdapterBusConfiguration(wiring); };
  }
  // Here the factory takes its own copy of the name, so it does not depend on the table after the
  // loop ends.
  for (const PicIcspWiring& wiring : PicIcspWirings()) {
    std::string name = wiring.name;
    // The key is stored as the table spells it, without Lower. A name added to such a table must
    // already be lower-case, or MakeSimConfiguration will not find it.
    decoders[name] = [name] { return MakePicIcspConfiguration(name); };
  }
  for (const Pic18Wiring& wiring : Pic18Wirings()) {
    std::string name = wiring.name;
    decoders[name] = [name] { return MakePic18Configuration(name); };
  }
  for (const Pic30Wiring& wiring : Pic30Wirings()) {
    std::string name = wiring.name;
    decoders[name] = [name] { return MakePic30Configuration(name); };
  }
  for (const PldWiring& wiring : PldWirings()) {
    decoders[Lower(wiring.name)] = [&wiring] { return MakePldConfiguration(wiring); };
  }
  for (const AvrParallelWiring& wiring : AvrParallelWirings()) {
    decoders[wiring.name] = [&wiring] { return MakeAvrParallelConfiguration(wiring); };
  }
  for (const AvrHvspWiring& wiring : AvrHvspWirings()) {
    decoders[Lower(wiring.name)] = [&wiring] { return MakeAvrHvspConfiguration(wiring); };
  }
  for (const Em78SerialWiring& wiring : Em78SerialWirings()) {
    std::string name = wiring.name;
    decoders[name] = [name] { return MakeEm78Configuration(name); };
  }
  decoders["em78p451"] = MakeEm78PortConfiguration;
  for (const C2Wiring& wiring : C2Wirings()) {
    decoders[Lower(wiring.name)] = [&wiring] { return MakeC2Configuration(wiring); };
  }
  // These pairs come from a list of pin maps of which only the name is needed. Copying it lets the
  // list go away when the loop ends.
  for (const auto& mdt : MdtOtpPinMaps()) {
    std::string name = mdt.first;
    decoders[name] = [name] { return MakeMdtOtpConfiguration(name); };
  }
  for (const HoltekWiring& wiring : HoltekWirings()) {
    std::string name = wiring.name;
    // Only the key is lowered. The factory passes on the table's own spelling, so
    // MakeHoltekConfiguration can look the name up in its table exactly as written there.
    decoders[Lower(name)] = [name] { return MakeHoltekConfiguration(name); };
  }
  for (const auto& eprom : PicEpromPinMaps()) {
    std::string name = eprom.first;
    decoders[Lower(name)] = [name] { return MakePicEpromConfiguration(name); };
  }
  for (const LpcSerialWiring& wiring : LpcSerialWirings()) {
    decoders[Lower(wiring.name)] = [&wiring] { return MakeLpcSerialConfiguration(wiring); };
  }
  for (const LpcBridgeWiring& wiring : LpcBridgeWirings()) {
    decoders[wiring.name] = [&wiring] { return MakeLpcBridgeConfiguration(wiring); };
  }
  for (const Lp76xWiring& wiring : Lp76xWirings()) {
    decoders[Lower(wiring.name)] = [&wiring] { return MakeLp76xConfiguration(wiring); };
  }
  for (const W79eLineWiring& wiring : W79eLineWirings()) {
    decoders[Lower(wiring.name)] = [&wiring] { return MakeW79eLineConfiguration(wiring); };
  }
  // Capturing a reference by value copies the string itself, so each factory keeps its name even
  // if the list of names is a temporary.
  for (const std::string& name : W79eIcpConfigurationNames()) {
    decoders[name] = [name] { return MakeW79eIcpConfiguration(name); };
  }
  for (const Stc2009Wiring& wiring : Stc2009Wirings()) {
    decoders[Lower(wiring.name)] = [&wiring] { return MakeStc2009Configuration(wiring); };
  }
  for (const Stc12c5xWiring& wiring : Stc12c5xWirings()) {
    decoders[Lower(wiring.name)] = [&wiring] { return MakeStc12c5xConfiguration(wiring); };
  }
  for (const TwoWireWiring& wiring : TwoWireWirings()) {
    decoders[Lower(wiring.name)] = [&wiring] { return MakeTwoWireConfiguration(wiring); };
  }
  for (const SyncmosIcpWiring& wiring : SyncmosIcpWirings()) {
    decoders[Lower(wiring.name)] = [&wiring] { return MakeSyncmosIcpConfiguration(wiring); };
  }
  for (const std::string& name : Sm59StartConfigurationNames()) {
    decoders[name] = [name] { return MakeSm59StartConfiguration(name); };
  }
  for (const Sn8p2Wiring& wiring : Sn8p2Wirings()) {
    std::string name = wiring.name;
    decoders[Lower(name)] = [name] { return MakeSn8p2Configuration(name); };
  }
  for (const Sn8p1Wiring& wiring : Sn8p1Wirings()) {
    std::string name = wiring.name;
    decoders[Lower(name)] = [name] { return MakeSn8p1Configuration(name); };
  }
  for (const Samsung3Wiring& wiring : Samsung3Wirings()) {
    decoders[Lower(wiring.name)] = [&wiring] { return MakeSamsung3Configuration(wiring); };
  }
  for (const UartBridgeWiring& wiring : UartBridgeWirings()) {
    decoders[Lower(wiring.name)] = [&wiring] { return MakeUartBridgeConfiguration(wiring); };
  }
  for (const Jtag430Wiring& wiring : Jtag430Wirings()) {
    decoders[Lower(wiring.name)] = [&wiring] { return MakeJtag430Configuration(wiring); };
  }
  for (const SwimWiring& wiring : SwimWirings()) {
    decoders[Lower(wiring.name)] = [&wiring] { return MakeSwimConfiguration(wiring); };
  }
  for (const JtagScanWiring& wiring : JtagScanWirings()) {
    decoders[Lower(wiring.name)] = [&wiring] { return MakeJtagScanConfiguration(wiring); };
  }
  // Assignment through [] replaces an earlier factory of the same key, so where two tables share a
  // name the later loop wins. KnownPinMaps works the other way round: there the first equal map
  // wins. Keep both in mind when reordering loops.
  return decoders;
}

// The built-in pin maps the simulator recognises, with the configuration each
// one loads. The maps of the parallel bus, the self-test and the logic tester
// name their function only (the parallel bus also a pin held low); the serial
// engines give their wiring. A map decoded from the wire must equal one of
// these slot for slot.
std::vector<std::pair<std::string, SimPinMap>> KnownPinMaps() {
  // The map has function 0 and low[0] = 40; the remaining pin slots hold 51 (no pin), while type,
  // pkg, size and rx stay 0. The decoded blocks must show those same values to be taken for
  // "vtm2003".
  SimPinMap parallel = EmptySimPinMap(0);
  SetPins(parallel.low, {40});
  std::vector<std::pair<std::string, SimPinMap>> maps = {
      // Microwire EEPROMs
      {"p93cxxx", P93cxxxPinMap()},
      {"vtm2003", parallel},
      {"vtm2003at51plcc44", Mcs51AdapterPinMap()},
      {"p51dip40", Mcs51SocketPinMap()},
      {"vtm2003sm59", Vtm2003Sm59PinMap()},
      {"testpin", EmptySimPinMap(1)},
      {"ictest", EmptySimPinMap(5)},
      {"i2c24c", I2c24cPinMap()},
      {"i2c24isp", I2c24IspPinMap()},
      {"at25spi", At25SpiPinMap()},
      {"at25isp", At25IspPinMap()},
      {"ak6420std", Ak6420StdPinMap()},
      {"ak6420af", Ak6420AfPinMap()},
      {"ak6420af3100", Ak6420Af3100PinMap()},
      {"x5045dip08", X5045Dip08PinMap()},
      {"x5045dip14", X5045Dip14PinMap()},
      {"m6m80021_8pin", M6m80021Pin8PinMap()},
      {"m6m80021_10pin", M6m80021Pin10PinMap()},
      {"AtIspdip8", AtIspDip8PinMap()},
      {"at45dip8", At45PinMap(kAt45Dip8)},
      {"at45dip8rote", At45PinMap(kAt45Dip8Turned)},
      {"at45Vtm2011", At45PinMap(kAt45Vtm2011)},
      {"AtIspdip28", AtIspDip28PinMap()},
      {"AtIspdip41", AtIspDip41PinMap()},
      {"AtIspdip40", AtIspDip40PinMap()},
      {"ATdip20spi", AtDip20SpiPinMap()},
      {"at89s52isp", At89s52IspPinMap()},
      {"i82802", FirmwareHubPinMap()},
      {"at89s52dip40", At89s52Dip40PinMap()},
      {"tp2804", Tp2804PinMap()},
      {"tp2804p44", Tp2804P44PinMap()},
  };
  // Order matters from here on: PinMapName returns the first equal map, so a table appended
  // earlier hides a later one with the same wiring.
  for (const PldWiring& wiring : PldWirings()) maps.emplace_back(wiring.name, PldPinMap(wiring));
  for (const AdapterBusWiring& wiring : AdapterBusWirings()) maps.emplace_back(wiring.name, AdapterBusPinMap(wiring));
  // The pairs are moved out, so the function must hand over a list made for this call. A shared,
  // writable table would be left with emptied names.
  for (auto& pic : PicIcspPinMaps()) maps.push_back(std::move(pic));
  // Names keep the table's spelling, capitals included, and that spelling is what PinMapName
  // returns; MakeSimConfiguration lowers it for the lookup.
  for (const AvrParallelWiring& wiring : AvrParallelWirings()) maps.emplace_back(wiring.name, AvrParallelPinMap(wiring));
  for (auto& pic : Pic18PinMaps()) maps.push_back(std::move(pic));
  for (auto& pic : Pic30PinMaps()) maps.push_back(std::move(pic));
  // Atiny13std has Atiny12std's map: it answers to that name.
  for (const AvrHvspWiring& wiring : AvrHvspWirings()) maps.emplace_back(wiring.name, AvrHvspPinMap(wiring));
  for (auto& em78 : Em78PinMaps()) maps.push_back(std::move(em78));
  for (auto& mdt : MdtOtpPinMaps()) maps.push_back(std::move(mdt));
  for (auto& holtek : HoltekPinMaps()) maps.push_back(std::move(holtek));
  for (const C2Wiring& wiring : C2Wirings()) maps.emplace_back(wiring.name, C2PinMap(wiring));
  for (auto& eprom : PicEpromPinMaps()) maps.push_back(std::move(eprom));
  for (const LpcSerialWiring& wiring : LpcSerialWirings()) maps.emplace_back(wiring.name, LpcSerialPinMap(wiring));
  for (const LpcBridgeWiring& wiring : LpcBridgeWirings()) maps.emplace_back(wiring.name, LpcBridgePinMap(wiring));
  for (const Lp76xWiring& wiring : Lp76xWirings()) maps.emplace_back(wiring.name, Lp76xPinMap(wiring));
  for (const W79eLineWiring& wiring : W79eLineWirings()) maps.emplace_back(wiring.name, W79eLinePinMap(wiring));
  for (const std::string& name : W79eIcpConfigurationNames()) maps.emplace_back(name, W79eIcpPinMap(name));
  for (const Stc2009Wiring& wiring : Stc2009Wirings()) maps.emplace_back(wiring.name, Stc2009PinMap(wiring));
  for (const Stc12c5xWiring& wiring : Stc12c5xWirings()) maps.emplace_back(wiring.name, Stc12c5xPinMap(wiring));
  for (const TwoWireWiring& wiring : TwoWireWirings()) maps.emplace_back(wiring.name, TwoWirePinMap(wiring));
  // "sm39r40pin" and "sm59r09a5icp_40pin" share a map, as the two start
  // configurations do: the first found decodes either the same way.
  for (const SyncmosIcpWiring& wiring : SyncmosIcpWirings()) maps.emplace_back(wiring.name, SyncmosIcpPinMap(wiring));
  for (const std::string& name : Sm59StartConfigurationNames()) maps.emplace_back(name, Sm59StartPinMap());
  for (auto& sn8p2 : Sn8p2PinMaps()) maps.push_back(std::move(sn8p2));
  for (auto& sn8p1 : Sn8p1PinMaps()) maps.push_back(std::move(sn8p1));
  for (const Samsung3Wiring& wiring : Samsung3Wirings()) maps.emplace_back(wiring.name, Samsung3PinMap(wiring));
  for (const UartBridgeWiring& wiring : UartBridgeWirings()) maps.emplace_back(wiring.name, UartBridgePinMap(wiring));
  for (const Jtag430Wiring& wiring : Jtag430Wirings()) maps.emplace_back(wiring.name, Jtag430PinMap(wiring));
  for (const SwimWiring& wiring : SwimWirings()) maps.emplace_back(wiring.name, SwimPinMap(wiring));
  for (const JtagScanWiring& wiring : JtagScanWirings()) maps.emplace_back(wiring.name, JtagScanPinMap(wiring));
  return maps;
}

// Built on first use, so a registration made early in the run still finds the built-in decoders in
// place and replaces them, rather than being overwritten later. The language makes the
// construction happen once, but later changes take no lock: do not register or unregister while
// another thread may be loading a configuration.
std::map<std::string, SimConfigurationFactory>& Registry() {
  static std::map<std::string, SimConfigurationFactory> registry = BuiltInDecoders();
  return registry;
}

// A configuration nobody has written a decoder for yet: it is known by name only.
class UndecodedConfiguration : public SimConfiguration {
 public:
  // The name is kept as the caller spelt it, not as the registry key, so ConfigurationName reports
  // what was loaded.
  explicit UndecodedConfiguration(std::string name) : name_(std::move(name)) {}
  std::string Name() const override { return name_; }

 private:
  std::string name_;
};

}  // namespace

// An empty factory is accepted and hides a built-in decoder: MakeSimConfiguration then falls back
// to the name-only configuration.
void RegisterSimConfiguration(const std::string& name, SimConfigurationFactory factory) {
  Registry()[Lower(name)] = std::move(factory);
}

// Removes the entry altogether and does not bring back a built-in decoder that a registration had
// replaced, since the built-in list is filled in only once. An unknown name changes nothing.
void UnregisterSimConfiguration(const std::string& name) { Registry().erase(Lower(name)); }

// Each call makes a new object that the caller owns, and the result is never null.
std::unique_ptr<SimConfiguration> MakeSimConfiguration(const std::string& name) {
  auto it = Registry().find(Lower(name));
  if (it != Registry().end() && it->second) {
    // A factory may return null to decline; control then drops to the name-only configuration
    // below.
    if (std::unique_ptr<SimConfiguration> decoder = it->second()) return decoder;
  }
  return std::make_unique<UndecodedConfiguration>(name);
}

// SimProgrammer calls this after each 60-byte piece with everything received so far, until a
// configuration is loaded. An empty result can thus mean "not yet" as well as "no tag".
std::string StandInName(const std::vector<uint8_t>& data) {
  const size_t tag = std::strlen(kStandInTag);
  // The length test comes first, so data[0] and the six tag bytes compared next are known to
  // exist: at least 7 bytes are needed.
  if (data.size() < 1 + tag || data[0] != 0xFF) return "";
  if (std::memcmp(data.data() + 1, kStandInTag, tag) != 0) return "";
  const size_t first = 1 + tag;
  // With the name starting at index 7, the search ends before index 208. A name of 200 characters
  // has its NUL at 207 and is still found; one character more and it is not.
  const size_t last = std::min(data.size(), first + kLongestName + 1);
  for (size_t i = first; i < last; ++i) {
    // For 0xFF, "QVCFG:", "ictest" and a NUL, i stops at 13 and bytes 7 to 12 are returned. A NUL
    // directly after the tag gives "", the same answer as no tag.
    if (data[i] == 0) return std::string(data.begin() + std::ptrdiff_t(first), data.begin() + std::ptrdiff_t(i));
  }
  // The name has not ended yet. The first piece leaves 53 bytes for it, so a name longer than 52
  // characters is recognised only when a later piece brings its NUL.
  return "";
}

std::string PinMapName(const std::vector<uint8_t>& blocks) {
  // Fails unless the blocks add up to exactly 151 bytes (59 + 56 + 36).
  std::optional<SimPinMap> map = DecodePinMap(blocks);
  if (!map) return "";
  // Built once, at the first map that decodes. Registering a decoder later adds no map here, so it
  // can only serve names the table already holds.
  static const std::vector<std::pair<std::string, SimPinMap>> known = KnownPinMaps();
  for (const auto& [name, wiring] : known) {
    // The comparison covers every field, including empty slots and the order of pins within a row:
    // 1, 2 does not equal 2, 1. One differing byte leaves the map unknown, and PinMapBlock then
    // loads no configuration.
    if (wiring == *map) return name;
  }
  return "";
}
