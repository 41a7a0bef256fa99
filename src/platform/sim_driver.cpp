/*
 * Puts one simulated programmer behind the shared driver core, as a bus with a single device that
 * can come and go. Transfers that reach the bus end in the programmer's BulkIn or BulkOut, while
 * plugging and unplugging become arrival and departure reports to the core. The bus holds its
 * mutex during both, and the core takes its own lock inside a report, so the lock order is bus
 * first, then core. The rest sets the programmer up from a user's choice and reports unusable
 * fields on standard error.
 */
#include "platform/sim_driver.h"

#include <memory>
#include <cstdio>
#include <cstdlib>
#include <mutex>

#include "platform/usb_driver_core.h"
#include "platform/kernel_driver.h"
#include "sim/chip_catalogue.h"
#include "sim/sim_programmer.h"

namespace {

// Takes a snapshot of the programmer's identity: a later change reaches the driver only when
// Attach calls this again. Both pipes have type 2, bulk, the only type ChooseEndpoint lets
// through.
UsbDeviceFacts FactsOf(const SimProgrammer& programmer) {
  UsbDeviceFacts facts;
  uint16_t vendor = programmer.vendorId;
  MakeDeviceDescriptor(vendor, programmer.productId, facts.deviceDescriptor);
  facts.interfaceClass = 0xFF;
  // The programmer's pipes: 0x02/0x82 under vendor 0x2471, 0x03/0x81 otherwise.
  if (vendor == 0x2471) {
    facts.endpoints = {{0x02, 2}, {0x82, 2}};
  } else {
    facts.endpoints = {{0x03, 2}, {0x81, 2}};
  }
  return facts;
}

class SimBus : public UsbBus {
 public:
  bool Start() override { return true; }
  std::string VersionText() override { return "simulated programmer"; }

  bool AccessRefused() override {
    std::lock_guard<std::mutex> guard(lock_);
    return attached_ && TheSimProgrammer().accessRefused;
  }

  void Watch(UsbBusListener* listener) override {
    std::lock_guard<std::mutex> guard(lock_);
    listener_ = listener;
    if (attached_) listener_->DeviceArrived(key_, facts_);
  }

  // Reports are made under the lock, so none comes after this returns.
  void Unwatch() override {
    std::lock_guard<std::mutex> guard(lock_);
    listener_ = nullptr;
  }

  uint32_t Transfer(uint64_t key, uint8_t endpoint, bool in, uint8_t* data, uint32_t length, uint32_t* transferred,
                    uint32_t timeoutMs) override {
    std::lock_guard<std::mutex> guard(lock_);
    // A key from before a replug is refused even though a device is present: after one Detach and
    // Attach key_ is 2, and a transfer still carrying 1 fails here.
    if (!attached_ || key != key_) return kKdDeviceNotFound;
    SimProgrammer& p = TheSimProgrammer();
    // Checked before any data moves. DetachLocked is used because lock_ is already held and a
    // std::mutex must not be locked twice by one thread.
    if (p.DepartureDue()) {
      DetachLocked();
      return kKdDeviceNotFound;  // as libusb's transfer to a device that has gone
    }
    if (p.accessRefused) return kKdSystemError;  // as libusb's refused open
    *transferred = uint32_t(in ? p.BulkIn(data, length) : p.BulkOut(data, length));
    return kKdOk;
  }

  void Attach() {
    std::lock_guard<std::mutex> guard(lock_);
    if (attached_) return;
    attached_ = true;
    ++key_;  // a new device each time it is plugged in
    facts_ = FactsOf(TheSimProgrammer());
    if (listener_) listener_->DeviceArrived(key_, facts_);
  }

  void Detach() {
    std::lock_guard<std::mutex> guard(lock_);
    DetachLocked();
  }

  bool Attached() {
    std::lock_guard<std::mutex> guard(lock_);
    return attached_;
  }

 private:
  // The caller holds lock_. The early return makes a repeated unplug harmless, so power loss and
  // departure happen once per plug-in. key_ is left alone until the next Attach, so the departure
  // carries the same key as the arrival.
  void DetachLocked() {
    if (!attached_) return;
    attached_ = false;
    TheSimProgrammer().PowerLost();
    if (listener_) listener_->DeviceLeft(key_);
  }

  std::mutex lock_;
  bool attached_ = true;
  uint64_t key_ = 1;
  UsbDeviceFacts facts_ = FactsOf(TheSimProgrammer());
  UsbBusListener* listener_ = nullptr;
};

// The casts are unchecked and hold because SimKernelDriver builds its core over a SimBus; changing
// the bus type there means changing it here.
SimBus& Bus() {
  return static_cast<SimBus&>(static_cast<UsbDriverCore&>(SimKernelDriver()).Bus());
}

}  // namespace

KernelDriver& SimKernelDriver() {
  // Built on first use and never deleted, so it outlives other static objects at exit.
  static UsbDriverCore* driver = new UsbDriverCore(std::make_unique<SimBus>());
  return *driver;
}

void SimAttach() { Bus().Attach(); }
void SimDetach() { Bus().Detach(); }
bool SimAttached() { return Bus().Attached(); }

// The order matters: listeners see the old device leave first, and Attach then reads the identity
// left by the reset. It ends plugged in even if it began unplugged.
void ResetSimDriver() {
  SimDetach();
  ResetSimProgrammer();
  SimAttach();
}

namespace {

// The decoded commands go to the file QUOLVENDER_SIM_TRACE names, line by line so
// that a crash keeps what led to it.
void OpenTraceLog(SimProgrammer& sim) {
  const char* path = std::getenv("QUOLVENDER_SIM_TRACE");
  // A log already open is kept; opening it again with "w" would empty it.
  if (!path || !*path || sim.traceLog) return;
  std::FILE* file = std::fopen(path, "w");
  if (!file) {
    std::fprintf(stderr, "QUOLVENDER_SIM_TRACE: cannot write %s\n", path);
    return;
  }
  std::setvbuf(file, nullptr, _IOLBF, 0);
  sim.traceLog = file;
}

// "unplug=N", "stall=N" or "short=N": the link fails once N more transfers have passed.
void PlanLinkFault(SimProgrammer& sim, const std::string& text) {
  static const struct {
    const char* name;
    SimProgrammer::LinkFault fault;
  } kinds[] = {{"unplug", SimProgrammer::LinkFault::kUnplug},
               {"stall", SimProgrammer::LinkFault::kStall},
               {"short", SimProgrammer::LinkFault::kShortReply}};
  // "stall=12" splits into "stall" and "12". Without '=' the whole text becomes the name and the
  // count stays empty, which the loop refuses for each kind.
  const size_t equals = text.find('=');
  const std::string name = text.substr(0, equals);
  const char* count = equals == std::string::npos ? "" : text.c_str() + equals + 1;
  char* end = nullptr;
  const unsigned long long transfers = std::strtoull(count, &end, 10);
  for (const auto& kind : kinds) {
    // strtoull would wrap "-1" to a huge count, hence the test for a minus; the test of *end
    // refuses trailing text such as "5x".
    if (name != kind.name || !*count || *end != '\0' || *count == '-') continue;
    sim.PlanLinkFault(kind.fault, transfers);
    return;
  }
  std::fprintf(stderr, "QUOLVENDER_PROGRAMMER: not a link fault: %s (unplug=N, stall=N or short=N)\n",
               text.c_str());
}

}  // namespace

void ApplySimChoice(const ProgrammerChoice& choice) {
  SimProgrammer& sim = TheSimProgrammer();
  // A session may run for hours: the record of the wire would fill the memory.
  sim.recording = false;
  OpenTraceLog(sim);
  if (!choice.model.empty()) {
    char* end = nullptr;
    long model = std::strtol(choice.model.c_str(), &end, 10);
    // strtol stops at the first character it cannot use, so "12a" leaves end at 'a' and is
    // refused.
    if (*end != '\0' || model <= 0) {
      std::fprintf(stderr, "QUOLVENDER_PROGRAMMER: not a programmer model: %s\n", choice.model.c_str());
    } else {
      sim.SetIdentity(int32_t(model), choice.firmware.empty() ? sim.firmware : choice.firmware);
    }
  }
  if (!choice.chip.empty()) {
    if (!PlaceSimChipByName(sim, choice.chip)) {
      std::fprintf(stderr, "QUOLVENDER_PROGRAMMER: no simulated chip is called %s\n", choice.chip.c_str());
    }
  }
  if (!choice.linkFault.empty()) PlanLinkFault(sim, choice.linkFault);
}
