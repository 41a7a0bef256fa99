// The USB access dialog: installs the udev rule that gives the logged-in user
// access to the programmer, then polls the link's readiness once a second.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

constexpr int kDriverPollLimit = 30;
constexpr int32_t kDriverVersionRequired = 1000;
extern const char kUdevRuleFile[];  // below ProgramFolder

// Program that runs the installation as root; tests point it elsewhere.
extern std::string DriverInstaller;

// Timer ticks since the installation started (the dialog's progress, 0..30).
extern int32_t DriverTickCount;

struct ChangeUsbTexts {
  std::string caption, label, button;
};
ChangeUsbTexts ChangeUsbDialogTexts();

// The installer's argument list for the rule file.
std::vector<std::string> DriverInstallArguments(const std::string& rulePath);
// The same steps for the operator to type.
std::string DriverInstallCommands(const std::string& rulePath);

// The install button: the unplug message, the count back to 0, the installer
// started. When it cannot run, the commands are shown. The caller then starts
// its one-second timer.
void StartDriverInstall();

enum class DriverPoll { Waiting, Ready, GaveUp };
// One timer tick, given the link's version just read. Ready: the success box was
// shown, stop the timer and close. GaveUp: the failure message was shown, stop the timer.
DriverPoll PollDriverInstall(int32_t driverVersion);

// Back to the start-up state (tests).
void ResetDriverInstall();
