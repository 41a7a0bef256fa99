/*
 * Checks how the text that picks a programmer is split into backend, model, firmware and chip, and
 * how the driver calls treat handles and records. A handle comes from KernelDriverOpen, serves
 * KernelDriverControl, and is dead after KernelDriverClose. A control call answers twice: its
 * return value tells whether the handle was accepted, and the status tells how the request went.
 */
#include "platform/kernel_driver.h"

#include <gtest/gtest.h>

#include "support/usb_scope.h"

namespace {

TEST(KernelDriver, ProgrammerChoiceFromTheEnvironmentText) {
  struct Case {
    const char* text;
    ProgrammerBackend backend;
    const char* model;
    const char* firmware;
    const char* chip;
  } cases[] = {
      {nullptr, ProgrammerBackend::kUsb, "", "", ""},
      {"", ProgrammerBackend::kUsb, "", "", ""},
      {"usb", ProgrammerBackend::kUsb, "", "", ""},
      {"sim", ProgrammerBackend::kSim, "", "", ""},
      {"sim:2049", ProgrammerBackend::kSim, "2049", "", ""},
      {"sim:2049:5.03", ProgrammerBackend::kSim, "2049", "5.03", ""},
      {"sim:3000:6.10:AT28C256", ProgrammerBackend::kSim, "3000", "6.10", "AT28C256"},
      {"sim::6.10:", ProgrammerBackend::kSim, "", "6.10", ""},
      {"simulator", ProgrammerBackend::kNone, "", "", ""},
      {"USB", ProgrammerBackend::kNone, "", "", ""},
  };
  // An empty field does not shift the ones after it: "sim::6.10:" gives no model, firmware 6.10
  // and no chip. The backend word must match whole and in lower case, so "simulator" and "USB"
  // give kNone with an error text.
  for (const Case& c : cases) {
    ProgrammerChoice choice = ParseProgrammerChoice(c.text);
    const char* shown = c.text ? c.text : "(unset)";
    EXPECT_EQ(choice.backend, c.backend) << shown;
    EXPECT_EQ(choice.model, c.model) << shown;
    EXPECT_EQ(choice.firmware, c.firmware) << shown;
    EXPECT_EQ(choice.chip, c.chip) << shown;
    EXPECT_EQ(choice.error.empty(), c.backend != ProgrammerBackend::kNone) << shown;
  }
}

TEST(KernelDriver, OnlyTheDriverPathOpensAndClosedHandlesAreRefused) {
  SimUsbScope scope;
  EXPECT_EQ(KernelDriverOpen("\\\\.\\other"), kKdNoHandle);
  KdHandle handle = KernelDriverOpen(kKitDevicePath);
  ASSERT_NE(handle, kKdNoHandle);
  KdVersionRecord version = {};
  // Starts as a failure, so the 0 below must have been written by the call.
  uint32_t status = 0x20000000;
  EXPECT_TRUE(KernelDriverControl(handle, kKdVersion, &version, sizeof version, &status));
  EXPECT_EQ(status, 0u);
  EXPECT_GE(version.version, 1000u);
  // Records too small for their request are refused, not overrun.
  EXPECT_TRUE(KernelDriverControl(handle, kKdVersion, &version, 100, &status));
  EXPECT_EQ(status, 0x2000001bu);
  uint8_t shortEvent[60] = {};
  KdPut32(shortEvent, kKdEventBusTypeAt, kKdBusUsb);
  KdPut32(shortEvent, kKdEventCountAt, 3);
  EXPECT_TRUE(KernelDriverControl(handle, kKdRegisterEvents, shortEvent, sizeof shortEvent, &status));
  EXPECT_EQ(status, 0x2000001bu);
  EXPECT_TRUE(KernelDriverControl(handle, 0x12345678, &version, sizeof version, &status));
  EXPECT_EQ(status, 0x2000001fu);
  KernelDriverClose(handle);
  // Set to a known value again to show that a call on a closed handle leaves the status alone.
  status = 0x20000000;
  EXPECT_FALSE(KernelDriverControl(handle, kKdVersion, &version, sizeof version, &status));
  EXPECT_EQ(status, 0x20000000u);
}

}  // namespace
