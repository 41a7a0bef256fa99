/*
 * Routes requests made on handles to the driver chosen for them. The environment's choice is
 * parsed at first need and cached in one locked table, beside an override and the open handles.
 * Opening binds the driver picked at that moment to a new handle, so a later change of choice does
 * not redirect handles already open. Calls into a driver's Open and Control run with the table's
 * lock released.
 */
#include "platform/kernel_driver.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <optional>

#include "platform/libusb_driver.h"
#include "platform/sim_driver.h"

// Goes byte by byte, so the field may be unaligned and the host's byte order does not matter: 78
// 56 34 12 reads as 0x12345678.
uint32_t KdGet32(const void* record, size_t offset) {
  uint8_t b[4];
  std::memcpy(b, static_cast<const uint8_t*>(record) + offset, 4);
  return uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
}

void KdPut32(void* record, size_t offset, uint32_t value) {
  uint8_t b[4] = {uint8_t(value), uint8_t(value >> 8), uint8_t(value >> 16), uint8_t(value >> 24)};
  std::memcpy(static_cast<uint8_t*>(record) + offset, b, 4);
}

ProgrammerChoice ParseProgrammerChoice(const char* text) {
  ProgrammerChoice choice;
  if (!text || !*text || std::strcmp(text, "usb") == 0) return choice;
  const std::string whole = text;
  const size_t comma = whole.find(',');
  // Without a comma this takes the whole text. For "sim:A:B:C:D,stall=3" the value is
  // "sim:A:B:C:D", giving model A, firmware B, chip "C:D" and link fault "stall=3".
  std::string value = whole.substr(0, comma);
  if (value == "sim" || value.rfind("sim:", 0) == 0) {
    choice.backend = ProgrammerBackend::kSim;
    if (comma != std::string::npos) choice.linkFault = whole.substr(comma + 1);
    std::string rest = value.size() > 3 ? value.substr(4) : std::string();
    std::string* fields[] = {&choice.model, &choice.firmware};
    for (std::string* field : fields) {
      size_t colon = rest.find(':');
      *field = rest.substr(0, colon);
      rest = colon == std::string::npos ? std::string() : rest.substr(colon + 1);
    }
    choice.chip = rest;  // a chip name keeps whatever follows
    return choice;
  }
  choice.backend = ProgrammerBackend::kNone;
  choice.error = "QUOLVENDER_PROGRAMMER=" + whole +
                 " is not understood; use usb or sim[:MODEL[:FIRMWARE[:CHIP]]][,unplug=N|,stall=N|,short=N]";
  return choice;
}

namespace {

struct DriverTable {
  std::mutex lock;
  std::optional<ProgrammerChoice> choice;
  KernelDriver* override = nullptr;
  std::map<KdHandle, KernelDriver*> open;
  KdHandle next = 1;
};

DriverTable& Table() {
  static DriverTable* table = new DriverTable;  // outlives every thread that may still ask
  return *table;
}

// The caller holds t.lock. A refused value is cached like a good one, so its error is printed
// once, not at each open.
const ProgrammerChoice& ChoiceLocked(DriverTable& t) {
  if (!t.choice) {
    t.choice = ParseProgrammerChoice(std::getenv("QUOLVENDER_PROGRAMMER"));
    if (t.choice->backend == ProgrammerBackend::kNone) std::fprintf(stderr, "%s\n", t.choice->error.c_str());
    if (t.choice->backend == ProgrammerBackend::kSim) ApplySimChoice(*t.choice);
  }
  return *t.choice;
}

// The caller holds t.lock. With an override in place the environment is not even read.
KernelDriver* DriverLocked(DriverTable& t) {
  if (t.override) return t.override;
  switch (ChoiceLocked(t).backend) {
    case ProgrammerBackend::kUsb: return &LibusbKernelDriver();
    case ProgrammerBackend::kSim: return &SimKernelDriver();
    case ProgrammerBackend::kNone: return nullptr;
  }
  return nullptr;
}

}  // namespace

const ProgrammerChoice& CurrentProgrammerChoice() {
  DriverTable& t = Table();
  std::lock_guard<std::mutex> guard(t.lock);
  return ChoiceLocked(t);
}

void ChooseProgrammer(const ProgrammerChoice& choice) {
  DriverTable& t = Table();
  std::lock_guard<std::mutex> guard(t.lock);
  t.choice = choice;
}

void UseKernelDriver(KernelDriver* driver) {
  DriverTable& t = Table();
  std::lock_guard<std::mutex> guard(t.lock);
  t.override = driver;
}

void ResetKernelDriverChoice() {
  DriverTable& t = Table();
  std::lock_guard<std::mutex> guard(t.lock);
  t.choice.reset();
  t.override = nullptr;
  t.open.clear();
}

KdHandle KernelDriverOpen(const std::string& path) {
  if (path != kKitDevicePath) return kKdNoHandle;
  DriverTable& t = Table();
  KernelDriver* driver;
  {
    std::lock_guard<std::mutex> guard(t.lock);
    driver = DriverLocked(t);
  }
  // Opening may start libusb; not under the table's lock.
  if (!driver || !driver->Open()) return kKdNoHandle;
  std::lock_guard<std::mutex> guard(t.lock);
  // Numbers only go up, and a reset leaves the counter alone, so a stale handle finds nothing
  // instead of somebody else's driver.
  KdHandle handle = t.next++;
  t.open[handle] = driver;
  return handle;
}

bool KernelDriverControl(KdHandle handle, uint32_t code, void* record, size_t size, uint32_t* status) {
  DriverTable& t = Table();
  KernelDriver* driver;
  {
    // The lock covers the lookup only. Closing the handle during a blocked request neither waits
    // for that request nor ends it.
    std::lock_guard<std::mutex> guard(t.lock);
    auto it = t.open.find(handle);
    if (it == t.open.end()) return false;
    driver = it->second;
  }
  // Outside the lock: a wait request blocks until an event or a stop.
  uint32_t answer = driver->Control(code, record, size);
  if (status) *status = answer;
  return true;
}

// Only the table forgets the handle; the driver is not told. An unknown handle changes nothing.
void KernelDriverClose(KdHandle handle) {
  DriverTable& t = Table();
  std::lock_guard<std::mutex> guard(t.lock);
  t.open.erase(handle);
}
