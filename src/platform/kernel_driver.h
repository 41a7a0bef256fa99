// The USB kernel driver as the driver kit's library sees it: a device that is
// opened by path, asked with control requests (code, record, size; the driver
// answers in the record and in a 32-bit status word) and closed. Two backends
// answer: libusb for real hardware and the simulated programmer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// Control codes.
constexpr uint32_t kKdVersion = 0x95382443;
constexpr uint32_t kKdDebugLine = 0x95382593;
constexpr uint32_t kKdRegisterEvents = 0x95382703;
constexpr uint32_t kKdUnregisterEvents = 0x9538261f;
constexpr uint32_t kKdFetchEvent = 0x95382623;
constexpr uint32_t kKdAcknowledgeEvent = 0x95382627;
constexpr uint32_t kKdStartEvents = 0x953826db;
constexpr uint32_t kKdWaitEvent = 0x953826e7;
constexpr uint32_t kKdStopEvents = 0x953826ef;
constexpr uint32_t kKdDeviceInfo = 0x9538269f;
constexpr uint32_t kKdTransfer = 0x9538260f;

// Statuses the driver and the kit report.
constexpr uint32_t kKdOk = 0;
constexpr uint32_t kKdInvalidKitHandle = 0xFFFFFFFF;
constexpr uint32_t kKdError = 0x20000000;
constexpr uint32_t kKdInvalidHandle = 0x20000001;
constexpr uint32_t kKdInvalidPipe = 0x20000002;
constexpr uint32_t kKdDirectionConflict = 0x20000003;
constexpr uint32_t kKdInsufficientResources = 0x20000005;
constexpr uint32_t kKdUnknownPipeType = 0x20000006;
constexpr uint32_t kKdSystemError = 0x20000007;
constexpr uint32_t kKdNotImplemented = 0x2000000a;
constexpr uint32_t kKdDeviceNotFound = 0x2000000f;
constexpr uint32_t kKdDescriptorError = 0x20000012;
constexpr uint32_t kKdTimeout = 0x20000015;
constexpr uint32_t kKdCancelled = 0x20000016;
constexpr uint32_t kKdInvalidParameter = 0x2000001b;
constexpr uint32_t kKdWrongVersion = 0x2000001c;
constexpr uint32_t kKdInvalidIoctl = 0x2000001f;
constexpr uint32_t kKdOperationFailed = 0x20000020;
constexpr uint32_t kKdStalledEndpoint = 0xC0000030;
constexpr uint32_t kKdDataOverrun = 0xC0000008;
constexpr uint32_t kKdBusy = 0x80000400;

// Oldest driver version the kit works with.
constexpr uint32_t kKdLowestVersion = 1000;
// The version answered while the programmer may not be opened: too old to use,
// as a missing driver is.
constexpr uint32_t kKdNoAccessVersion = 1;

// Records. Integers are 32-bit; pointer fields are pointer-sized, so offsets past
// a pointer follow the platform's alignment.
struct KdVersionRecord {
  uint32_t version;
  char text[128];
};
static_assert(sizeof(KdVersionRecord) == 132);

struct KdDebugRecord {
  uint32_t level;
  uint32_t section;
  char text[256];
};
static_assert(sizeof(KdDebugRecord) == 264);

struct KdDeviceInfoRequest {
  uint32_t uniqueId;
  void* buffer;   // null: ask for the size
  uint32_t size;  // written by the driver when asked
  uint32_t zero;
};

struct KdTransferRecord {
  uint32_t uniqueId;
  uint32_t pipe;
  uint32_t direction;  // 1 = in
  uint32_t options;
  void* buffer;
  uint32_t length;
  uint32_t transferred;  // written by the driver
  uint8_t setup[8];
  uint32_t timeoutMs;
};

struct KdEventWaitRecord {
  uint32_t eventHandle;
  uint32_t reserved[10];
  uint32_t state;  // after a wait: 1 stopped, 2 nothing to deliver, else pending
  uint32_t reserved2[2];
};
static_assert(sizeof(KdEventWaitRecord) == 56);
static_assert(offsetof(KdEventWaitRecord, state) == 44);
constexpr uint32_t kKdWaitStopped = 1;
constexpr uint32_t kKdWaitNothing = 2;
constexpr uint32_t kKdWaitPending = 0;

// One match entry: 0 in any field matches anything.
struct KdMatchEntry {
  uint16_t vendorId;
  uint16_t productId;
  uint8_t classes[6];  // device class, subclass, protocol; interface class, subclass, protocol
};
static_assert(sizeof(KdMatchEntry) == 10);

// Event record: a byte layout of 58 + 10 x n bytes (at least one entry counted).
constexpr size_t kKdEventHandleAt = 0;
constexpr size_t kKdEventActionsAt = 4;
constexpr size_t kKdEventBusTypeAt = 16;
constexpr size_t kKdEventOptionsAt = 24;
constexpr size_t kKdEventUniqueIdAt = 36;
constexpr size_t kKdEventMarkAt = 48;
constexpr size_t kKdEventCountAt = 52;
constexpr size_t kKdEventMatchesAt = 56;
constexpr uint32_t kKdBusUsb = 0xFFFFFFFE;
constexpr uint32_t kKdActionInsert = 1;
constexpr uint32_t kKdActionRemove = 2;
constexpr uint32_t kKdOptionAcknowledge = 1;
constexpr uint32_t kKdOptionAccepted = 2;
constexpr size_t KdEventRecordSize(uint32_t entries) { return 58 + 10 * size_t(entries ? entries : 1); }

uint32_t KdGet32(const void* record, size_t offset);
void KdPut32(void* record, size_t offset, uint32_t value);

// Device information block: the device descriptor first; the pointer at byte 48
// leads to the active interface, whose pointer at byte 8 leads to the active
// alternate setting's interface descriptor.
struct KdInterfaceInfo {
  uint32_t alternateCount;
  uint32_t reserved;
  const uint8_t* activeAlternate;
};
struct KdDeviceInfoBlock {
  uint8_t deviceDescriptor[18];
  uint8_t reserved[30];
  const KdInterfaceInfo* activeInterface;
};
static_assert(offsetof(KdDeviceInfoBlock, activeInterface) == 48);
static_assert(offsetof(KdInterfaceInfo, activeAlternate) == 8);

// The driver behind the device path. Its Control may be called from several
// threads at once (the wait request blocks).
class KernelDriver {
 public:
  virtual ~KernelDriver() = default;
  // False: the driver is missing.
  virtual bool Open() = 0;
  // Answers one request in the record; returns the status.
  virtual uint32_t Control(uint32_t code, void* record, size_t size) = 0;
};

// The one device path the driver answers on.
constexpr const char* kKitDevicePath = "\\\\.\\usbkdrv";

using KdHandle = intptr_t;
constexpr KdHandle kKdNoHandle = -1;

// kKdNoHandle when the path is not the driver's or the driver is missing.
KdHandle KernelDriverOpen(const std::string& path);
// Writes the driver's status into *status; false when the handle is not open
// (the status word is then left as it was).
bool KernelDriverControl(KdHandle handle, uint32_t code, void* record, size_t size, uint32_t* status);
void KernelDriverClose(KdHandle handle);

// QUOLVENDER_PROGRAMMER: unset or "usb" = libusb, "sim[:MODEL[:FIRMWARE[:CHIP]]]" = simulator,
// which may end in ",unplug=N", ",stall=N" or ",short=N": a link that fails after N transfers.
enum class ProgrammerBackend { kUsb, kSim, kNone };
struct ProgrammerChoice {
  ProgrammerBackend backend = ProgrammerBackend::kUsb;
  std::string model;
  std::string firmware;
  std::string chip;
  std::string linkFault;  // what follows the ','
  std::string error;  // why the value was refused (backend kNone)
};
ProgrammerChoice ParseProgrammerChoice(const char* text);

// The choice in force: the environment's unless ChooseProgrammer set one.
const ProgrammerChoice& CurrentProgrammerChoice();
void ChooseProgrammer(const ProgrammerChoice& choice);
// Tests: a driver of their own in place of the choice; nullptr goes back to it.
void UseKernelDriver(KernelDriver* driver);
// Back to the environment's choice, all handles closed (tests).
void ResetKernelDriverChoice();
