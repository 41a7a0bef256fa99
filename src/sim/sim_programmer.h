// The simulated programmer. It sees only what crosses the wire: bulk writes of
// command packets and bulk reads of replies. It parses the packets as the real
// programmer does, keeps the socket's pins and supplies, and answers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <deque>
#include <initializer_list>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "sim/sim_chip.h"

class SimProgrammer;
class SimSocketView;

// Lengths, in nanoseconds, that the simulator gives the programmer's pauses.
// The real ones are the firmware's; modules label 0x19 "100 µs" and 0x1A "1 ms".
constexpr uint64_t kWaitFill = 1'000;         // 0x00, also the fill byte
constexpr uint64_t kWait19 = 100'000;         // shortest wait
constexpr uint64_t kWait1A = 1'000'000;       // short wait
constexpr uint64_t kWait1B = 10'000'000;      // long wait
constexpr uint64_t kWait1C = 100'000'000;
constexpr uint64_t kWait1D = 10'000;          // strobe pulse
constexpr uint64_t kUsbTransferTime = 1'000'000;  // one bulk transfer
constexpr uint64_t kVppSwitchNs = 1'000;       // routing VPP to a pin (0x14)
// What is left of the VCC level on its pins under the weak-supply fault.
constexpr int kWeakVccPercent = 50;
// Parameter 0x1D p n: wait, up to n of these, until socket pin p reads high
// (a chip's RDY/BSY, released by the pin option); then go on either way.
constexpr uint64_t kReadyWaitUnit = 100'000;

// With no configuration loaded, port 0 reaches socket pins 1 to 8 (bit 0 on
// pin 1): port mode 0 drives them with the port, mode 1 releases them, and
// 0x01 latches their levels into the reply.
constexpr int kPort0Pins[8] = {1, 2, 3, 4, 5, 6, 7, 8};
constexpr int kBarePortDrive = 0;
constexpr int kBarePortRead = 1;
constexpr uint8_t kCapturePort0 = 0x01;

constexpr int kSocketPins = 48;

// The clock the programmer gives a chip (parameter 0x17), 8 MHz as the
// in-circuit pictures label it.
constexpr uint32_t kSimChipClockHz = 8'000'000;

// Identity of a fresh simulated programmer: a 48-pin model 3000 with firmware
// 4.00. Below firmware 5 every module loads a configuration file by name, and we
// ship a stand-in for each, so the simulator learns every configuration; from
// firmware 5 on most names have no built-in pin map and fall back with a
// message. Modules that insist on firmware 5 or 6 are run with an identity of
// their own (QUOLVENDER_PROGRAMMER=sim:MODEL:FIRMWARE, SetIdentity in tests).
constexpr int32_t kSimDefaultModel = 3000;
// The first model with the second VPP switch of parameter 0x2B.
constexpr int32_t kSecondVppSwitchModel = 3000;
constexpr const char* kSimDefaultFirmware = "4.00";

// What the programmer drives onto one socket pin.
struct SimPin {
  int8_t driven = -1;  // -1 not driven, 0 low, 1 high
  bool vcc = false;
  bool vpp = false;
  bool gnd = false;
  bool aux = false;  // auxiliary 12 V programming supply
  // The VPP level through the second VPP switch (parameter 0x2B), which
  // routes it to one pin beside whatever parameter 0x14 routes.
  bool vpp2 = false;
  // Released by the per-pin option (parameter 0x1A, 0x1B drives it again):
  // the programmer stops driving the pin whatever its pin commands or ports
  // say, so the chip can answer on it. A new configuration starts with none.
  bool released = false;
};

// The programmer's own registers, written whatever configuration is loaded (the
// contact check and detection do): pin-test mode (0x1B) and the auxiliary
// switches (0x1D). The core decodes them; a configuration has no say in them
// unless it owns the auxiliary switches.
constexpr bool ProgrammerOwnRegister(uint8_t reg) { return reg == 0x1B || reg == 0x1D; }

// A loaded FPGA configuration: it gives the module commands their lengths and
// meanings. One decoder per configuration name.
class SimConfiguration {
 public:
  virtual ~SimConfiguration() = default;
  virtual std::string Name() const = 0;
  // Length of the module command that starts at bytes[0] (available bytes follow),
  // 0 when this configuration does not know it.
  virtual size_t CommandLength(const uint8_t* bytes, size_t available) const { return 0; }
  virtual void Execute(SimProgrammer& programmer, const uint8_t* bytes, size_t length) {}
  // Raw bytes a command of this configuration announced: the next ones on the
  // wire go to RawBytes() whatever packet they arrive in.
  virtual size_t RawBytesAwaited() const { return 0; }
  virtual void RawBytes(SimProgrammer& programmer, const uint8_t* bytes, size_t length) {}
  // Notifications of what the core commands changed.
  virtual void PortWritten(SimProgrammer& programmer, int port, uint8_t value) {}
  virtual void RegisterWritten(SimProgrammer& programmer, uint8_t reg, uint8_t value) {}
  virtual void PinsChanged(SimProgrammer& programmer) {}
  virtual void TimePassed(SimProgrammer& programmer, uint64_t ns) {}
  // Command 0x20. A configuration whose bitstream gives it a block read of its
  // own answers it here and returns true; otherwise the pending reply leaves as
  // 256 bytes.
  virtual bool Reply256(SimProgrammer& programmer) { return false; }
  // The socket pin the programmer's clock reaches: by default the one
  // parameter 0x17 names (0: none).
  virtual int ClockPin(const SimProgrammer& programmer) const;
  // How long the no-operation byte 0x00 lasts while this configuration is loaded.
  virtual uint64_t FillByteNs() const { return kWaitFill; }
  // A bitstream that gives the serial shifts (0x35, 0x36) a meaning takes them
  // here (the core knows only their lengths); false leaves them unmodelled.
  virtual bool Shift(SimProgrammer& programmer, const uint8_t* bytes) { return false; }
  // The auxiliary switches of register 0x1D are this configuration's own lines:
  // the core's ground release on switch 6 does not apply while it is loaded.
  virtual bool OwnsAuxSwitches() const { return false; }
  // A parameter this configuration's bitstream reads otherwise than the core:
  // true when taken (the core then leaves it alone).
  virtual bool TakeParam(SimProgrammer& programmer, uint8_t param, uint8_t value) { return false; }
};

class SimProgrammer {
 public:
  SimProgrammer();

  // The wire. Bytes accepted / bytes delivered. A read shorter than the transfer
  // waiting in front leaves the rest for the next read.
  size_t BulkOut(const uint8_t* data, size_t length);
  size_t BulkIn(uint8_t* data, size_t length);

  // USB identity (the first identity the link tries, so start-up finds it at
  // once) and whether it answers at all.
  uint16_t vendorId = 0x2471;
  uint16_t productId = 0x0853;
  void SetUsbIdentity(uint16_t vendor, uint16_t product);
  bool attached = true;
  // Present on the bus, but this user may not open it (no udev rule yet).
  bool accessRefused = false;

  // Identity: model number and four-character firmware version; the
  // identification text follows from them unless set by hand.
  void SetIdentity(int32_t model, const std::string& firmware);
  int32_t model = kSimDefaultModel;
  std::string firmware = kSimDefaultFirmware;
  std::string idText;  // answered to parameter 0x11
  uint8_t info[64] = {};  // information block, answered to 0x0D
  std::string stateReply;  // answered to parameter 0x25

  // Programmer state.
  uint8_t params[256] = {};
  uint8_t registers[256] = {};
  uint8_t ports[6] = {};
  SimPin pins[kSocketPins + 1];  // index 1..48
  int vccMv = 0;
  int vppMv = 0;
  bool pullUps = true;
  bool testMode = false;
  int portMode = 15;
  // Parameter 0x17: the socket pin that gets the programmer's clock (0 none).
  int clockPin = 0;
  // Frame lengths of the serial byte engine (0x4A out, 0x4B in). The programmer
  // keeps them across configuration loads: modules set them before loading.
  uint8_t shiftOutBits = 8;
  uint8_t shiftInBits = 8;

  // Faults and the socket's contents.
  // A weak supply: VCC sags on every pin it reaches (to kWeakVccPercent of its
  // level), so the check fails and a chip sees what a module does next on it.
  bool weakSupply = false;
  // The supply sags while VPP is switched to any pin: the check that follows
  // routing the high voltage answers weak.
  bool weakSupplyUnderVpp = false;
  // Models 2006 on answer the power query with two status readings: 1 or 2
  // makes that one alone read bad (0: both follow the supply).
  int badPowerReading = 0;
  // The next n replies (0x07, 0x20) arrive cut short, as from a failing link.
  int shortReplies = 0;
  // A failing link, planned in bulk transfers (either way) from now: once that
  // many more have passed, the programmer is unplugged (the bus reports its
  // departure and every later transfer fails), stalls (no reply comes any more:
  // reads time out, writes are still taken) or cuts its next reply short.
  enum class LinkFault { kNone, kUnplug, kStall, kShortReply };
  void PlanLinkFault(LinkFault fault, uint64_t transfers);
  // A planned departure that is due now; the plan is then spent. The bus asks
  // before each transfer and unplugs the programmer.
  bool DepartureDue();
  // Stalled: no reply reaches the host.
  bool stalled = false;
  // Unplugged: a programmer powered by the bus loses its supplies, pin drivers,
  // loaded configuration and the replies it had waiting.
  void PowerLost();
  // Faults of the programmer's own pin drivers (bit k-1 = socket pin k): a VCC,
  // VPP or ground switch that never closes, a pull-up resistor that is open.
  uint64_t deadVccDrivers = 0;
  uint64_t deadVppDrivers = 0;
  uint64_t deadGndDrivers = 0;
  uint64_t deadPullUps = 0;
  // VPP switches that never open: the pin carries the VPP level routed or not.
  uint64_t stuckVppDrivers = 0;
  // The auxiliary 12 V programming supply is dead: its output sits at 0 V and
  // holds a pin routed to it low.
  bool auxSupplyDead = false;
  // Socket pins tied together (a solder bridge): both read what the stronger
  // source on either leaves; ground wins a tie with a supply.
  std::vector<std::pair<int, int>> shortedPins;
  uint64_t chipPins = 0;  // socket pins of an inserted chip, bit k-1 = pin k
  uint64_t badPins = 0;   // chip pins without contact
  // A chip without a model: only its pins, for contact sensing.
  void InsertChip(uint64_t pinMask, uint64_t bad = 0);
  // A modelled DIP chip with pin 1 in socket row `row`, or turned end for end
  // over the same rows; bad is a mask of socket pins.
  void InsertChip(std::shared_ptr<SimChip> model, int row, uint64_t bad = 0, bool turned = false);
  // Any other placement (a board or adapter in the socket): chip pin k reaches
  // socket pin socketPins[k-1] (0 for a pin that reaches none).
  void InsertChipAt(std::shared_ptr<SimChip> model, const std::vector<int>& socketPins, uint64_t bad = 0);
  void RemoveChip();
  SimChip* chip() const { return chip_.get(); }
  // Socket pin of a chip pin of the inserted model (0 when none).
  int SocketPinOf(int chipPin) const;

  // The level a read of socket pin p latches (0 or 1): the chip's output where
  // it drives, else what the programmer leaves on the pin.
  int PinLevel(int pin) const;
  // The level the programmer leaves on a socket pin, whatever the chip does.
  int ProgrammerLevel(int pin) const;
  bool Powered(int pin) const;
  // The programmer's clock on a socket pin, where the configuration routes it.
  uint32_t ClockHz(int pin) const;
  // What the supply check (parameter 0x1F) reports: good while VCC is switched
  // on to a pin and, with a modelled chip inserted, lies inside the window the
  // chip accepts on its VCC pin; never with the weak-supply fault, nor with
  // the sag fault while VPP is routed.
  bool SupplyGood() const;
  // Socket pins the programmer leaves VCC, VPP or the auxiliary 12 V switched
  // to, at a level above 0 V, whatever the chip or a fault does with them.
  std::vector<int> PinsCarryingSupply() const;
  int Millivolts(int pin) const;
  // The pin is held low: by the programmer's ground switch, or by a dead supply routed to it.
  bool Grounded(int pin) const;
  // The pin serves a chip as its ground: Grounded, or (on models whose pin
  // drivers sink a chip's supply current, see fixed_logic.h) driven low.
  bool GroundsChip(int pin) const;
  // Tell the configuration and the chip that pins or supplies changed.
  void PinsChanged();
  // For a configuration that tells the chip a whole serial frame at once, as
  // its edges would: true when the chip in the socket sees each of `lines`
  // (socket pins) exactly as the programmer drives it or, where the chip drives
  // it, as the chip does: no test mode, no shorted pins, contact on each line,
  // none carrying a supply or ground, none released.
  bool QuietLines(std::initializer_list<int> lines) const;
  // The chip's view of the socket, as PinsChanged() gives it.
  SimSocketView ChipView() const;
  // The frame's time has passed: the chip kept its own clock through it; the
  // rules it saw broken are filed.
  void FramePassed(uint64_t ns);
  // A configuration drives a socket pin (level -1 releases it); the chip sees
  // a change at once. Pin 0, a line wired nowhere, is left alone.
  void DrivePin(int pin, int level);

  // Replies: latching commands append to the pending reply; 0x07 and 0x20 turn it
  // into an IN transfer. Configurations may queue IN transfers of their own.
  std::vector<uint8_t> pending;
  void Latch(uint8_t byte);
  void QueueIn(std::vector<uint8_t> transfer);
  std::deque<std::vector<uint8_t>> inQueue;
  size_t QueuedReplies() const;

  // The loaded configuration (none until a bitstream or pin map is loaded).
  void SetConfiguration(std::unique_ptr<SimConfiguration> configuration);
  SimConfiguration* configuration() const { return config_.get(); }

  // Blocks sent with the 60-byte upload command, by offset.
  std::vector<uint8_t> uploaded;

  // Bitstream bytes received since the last load started (parameter 0x21).
  std::vector<uint8_t> bitstream;
  bool fpgaFitted = true;
  bool bitstreamOk = true;
  // Built-in pin map: the blocks of parameter 0x2D received since block 1.
  std::vector<uint8_t> pinMap;
  // Flash command cycles, taken from registers 3 to 7 by 0x4F 0x1A j.
  struct GpioEntry {
    uint32_t address = 0;
    uint16_t data = 0;
  };
  GpioEntry gpio[256];
  // Name of the loaded configuration, "" while none is known.
  std::string ConfigurationName() const;

  // Time in nanoseconds, advanced by waits and transfers.
  uint64_t now = 0;
  void Advance(uint64_t ns);

  // Bulk transfers each way, counted whether recording or not.
  uint64_t bulkWrites = 0;
  uint64_t bulkReads = 0;
  // Transfers both ways up to the last read that delivered bytes.
  uint64_t transfersToLastAnswer = 0;
  // Bytes of the bulk writes, and of those that carried 1 KiB or more.
  uint64_t bulkWriteBytes = 0;
  uint64_t largeWriteBytes = 0;

  // Record of the wire: each bulk write as it came, and one decoded line per
  // command. Big round trips may switch recording off; so does the program,
  // where a long session would fill the memory.
  bool recording = true;
  // Debugging log: when open, every decoded line is also written to it,
  // whether recording or not.
  std::FILE* traceLog = nullptr;
  // One decoded line of the wire.
  void Trace(const std::string& line);
  std::vector<std::vector<uint8_t>> writes;
  // The same, safe to call while another thread drives the wire.
  std::vector<std::vector<uint8_t>> Writes() const;
  size_t WriteCount() const;
  std::vector<std::string> trace;
  // Protocol faults the simulator noticed (unknown command, straddled packet,
  // a command whose effect it does not model), and the rules the chip in the
  // socket saw broken, after its name.
  std::vector<std::string> errors;

  // Lines of the trace that start with prefix.
  std::vector<std::string> TraceWith(const std::string& prefix) const;
  void ClearRecord();

 private:
  void Packet(const uint8_t* packet, size_t length);
  size_t CoreLength(const uint8_t* bytes, size_t available) const;
  void Execute(const uint8_t* bytes, size_t length);
  void Param(uint8_t p, uint8_t v, const uint8_t* payload);
  void RouteSupply(bool SimPin::*field, uint8_t pin);
  void LoadConfiguration(const std::string& name);
  // Level on one pin before shorts, with how hard it is held: 3 ground or a
  // supply, 2 driven by the chip or the programmer, 1 pull-up, 0 floating.
  struct Drive {
    int level;
    int strength;
  };
  Drive OwnDrive(int pin) const;
  void TakeChipViolations();
  std::vector<std::string> taken_;  // TakeChipViolations' scratch: it runs at every edge
  void PinMapBlock(uint8_t k, const uint8_t* payload);
  void NotModelled(const std::string& what);
  void FollowBarePort0();
  void ReadyWait(int pin, int units);
  uint8_t pinMapNext_ = 1;  // the block expected next
  // The planned link fault and the transfer count at which it strikes.
  void TakeDueFault();
  LinkFault fault_ = LinkFault::kNone;
  uint64_t faultAt_ = 0;

  // Tests watch the wire from another thread; a fresh programmer gets a fresh lock.
  struct WireLock {
    mutable std::recursive_mutex m;
    WireLock() = default;
    WireLock(const WireLock&) {}
    WireLock& operator=(const WireLock&) { return *this; }
  } wire_;

  std::unique_ptr<SimConfiguration> config_;
  bool fixedLogic_ = false;  // config_ is the model's built-in logic
  std::shared_ptr<SimChip> chip_;
  // What Millivolts() and Grounded() answer from, as last seen by
  // SupplyGeneration(). Tests set the fields directly, so it compares rather
  // than counts.
  struct SupplyState {
    uint8_t routes[kSocketPins + 1] = {};
    uint64_t deadVcc = 0, deadVpp = 0, deadGnd = 0, stuckVpp = 0, bad = 0;
    int vccMv = 0, vppMv = 0;
    int32_t model = 0;
    bool auxDead = false, weak = false;
  };
  // A number that changes whenever the supplies a chip sees may have (never 0).
  uint64_t SupplyGeneration() const;
  mutable SupplyState supplyState_;
  mutable uint64_t supplyGeneration_ = 0;  // 0: take a fresh one
  // Within a transfer only the core's own commands change the supplies, and
  // they say so (SuppliesChanged): between two of them the chips' asks, one
  // at every edge, are answered without comparing. Outside a transfer every
  // ask compares, since tests set the fields directly.
  void SuppliesChanged() { supplyChecked_ = false; }
  mutable bool supplyChecked_ = false;
  bool inTransfer_ = false;
  class TransferScope;

  // ProgrammerLevel() of every socket pin (index 1..48) as the pins and
  // fields stand now. A chip asks for most of its pins at every edge, and an
  // edge changes a few: the levels are kept with what they were worked out
  // from, and only those of changed pins are worked out again.
  const int8_t* ProgrammerLevels() const;
  struct LevelInputs {
    uint64_t stuckVpp, deadVcc, deadVpp, deadGnd, deadPullUps;
    int vccMv, vppMv;
    int32_t model;
    bool testMode, pullUps, auxDead, weak;
    bool operator==(const LevelInputs& o) const {
      return stuckVpp == o.stuckVpp && deadVcc == o.deadVcc && deadVpp == o.deadVpp && deadGnd == o.deadGnd &&
             deadPullUps == o.deadPullUps && vccMv == o.vccMv && vppMv == o.vppMv && model == o.model &&
             testMode == o.testMode && pullUps == o.pullUps && auxDead == o.auxDead && weak == o.weak;
    }
  };
  struct LevelCache {
    bool valid = false;
    LevelInputs inputs{};
    LevelInputs now{};  // ProgrammerLevels()' scratch
    SimPin pins[kSocketPins + 1];
    int8_t level[kSocketPins + 1] = {};
  };
  mutable LevelCache levelCache_;
  friend class SimSocketView;
  int socketOf_[kSocketPins + 1] = {};  // chip pin -> socket pin
  int chipOf_[kSocketPins + 1] = {};    // socket pin -> chip pin
};

// A chip's view of its pins through the socket.
class SimSocketView : public SimChipPins {
 public:
  SimSocketView(const SimProgrammer& programmer, const int* socketOf, uint64_t bad)
      : programmer_(programmer), socketOf_(socketOf), bad_(bad) {}
  int Level(int pin) const override;
  void Levels(const int* pinList, int count, int8_t* out) const override;
  int Millivolts(int pin) const override;
  bool Grounded(int pin) const override;
  uint32_t ClockHz(int pin) const override;
  uint64_t Now() const override;
  uint64_t SupplyGeneration() const override;

 private:
  // 0 for a pin outside the socket or without contact: it floats.
  int Socket(int pin) const {
    if (pin < 1 || pin > kSocketPins) return 0;
    int s = socketOf_[pin];
    if (!s || (bad_ >> (s - 1)) & 1) return 0;
    return s;
  }
  const SimProgrammer& programmer_;
  const int* socketOf_;
  uint64_t bad_;
};

// The one simulated programmer that the simulator backend of the USB link uses.
SimProgrammer& TheSimProgrammer();
// Fresh programmer with the default identity (tests).
void ResetSimProgrammer();
