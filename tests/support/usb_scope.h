// USB tests: the simulated programmer chosen and plugged in, the kit and the
// device unit at their start-up values, and a configuration folder of the test's own.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "link/link_state.h"
#include "link/usb_device.h"
#include "link/usbkit.h"
#include "platform/kernel_driver.h"
#include "platform/sim_driver.h"
#include "sim/sim_programmer.h"

// Polls until the condition holds or `seconds` pass; the result says which.
inline bool WaitUntil(const std::function<bool()>& condition, int seconds = 10) {
  auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  while (!condition()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

// Passes every request on and remembers its code and, for registrations, the identities asked for.
class RecordingDriver : public KernelDriver {
 public:
  explicit RecordingDriver(KernelDriver& inner) : inner_(inner) {}
  bool Open() override { return inner_.Open(); }
  uint32_t Control(uint32_t code, void* record, size_t size) override {
    {
      std::lock_guard<std::mutex> guard(lock_);
      codes_.push_back(code);
      if (code == kKdRegisterEvents && size >= KdEventRecordSize(1)) {
        KdMatchEntry e;
        std::memcpy(&e, static_cast<uint8_t*>(record) + kKdEventMatchesAt, sizeof e);
        identities_.emplace_back(e.vendorId, e.productId);
      }
    }
    return inner_.Control(code, record, size);
  }
  size_t Count(uint32_t code) {
    std::lock_guard<std::mutex> guard(lock_);
    size_t n = 0;
    for (uint32_t c : codes_) n += c == code;
    return n;
  }
  std::vector<std::pair<uint16_t, uint16_t>> Identities() {
    std::lock_guard<std::mutex> guard(lock_);
    return identities_;
  }

 private:
  KernelDriver& inner_;
  std::mutex lock_;
  std::vector<uint32_t> codes_;
  std::vector<std::pair<uint16_t, uint16_t>> identities_;
};

class SimUsbScope {
 public:
  // The USB tests plug the programmer in as 2471:3001, the last identity tried.
  explicit SimUsbScope(uint16_t vendor = 0x2471, uint16_t product = 0x3001) {
    const char* old = std::getenv("XDG_CONFIG_HOME");
    hadConfig_ = old != nullptr;
    if (old) oldConfig_ = old;
    char pattern[] = "/tmp/quolvender-usb-XXXXXX";
    folder_ = mkdtemp(pattern);
    setenv("XDG_CONFIG_HOME", folder_.c_str(), 1);
    Reset();
    ProgrammerChoice sim;
    sim.backend = ProgrammerBackend::kSim;
    ChooseProgrammer(sim);
    Replug(vendor, product);
  }
  ~SimUsbScope() {
    Reset();
    if (hadConfig_) {
      setenv("XDG_CONFIG_HOME", oldConfig_.c_str(), 1);
    } else {
      unsetenv("XDG_CONFIG_HOME");
    }
    std::error_code ec;
    std::filesystem::remove_all(folder_, ec);
  }
  // Plugs the programmer in again under another identity.
  void Replug(uint16_t vendor, uint16_t product) {
    SimDetach();
    TheSimProgrammer().SetUsbIdentity(vendor, product);
    SimAttach();
  }

 private:
  static void Reset() {
    ResetUsbDevice();
    ResetUsbKit();
    ResetKernelDriverChoice();
    ResetSimDriver();
    ResetLinkState();
  }
  bool hadConfig_ = false;
  std::string oldConfig_;
  std::string folder_;
};
