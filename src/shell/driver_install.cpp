/*
 * Copies the udev rule into place through a root helper and watches for the outcome.
 * StartDriverInstall resets the state and launches the helper; PollDriverInstall, called once per
 * timer tick afterwards, collects its exit code but decides success by the driver version alone.
 * If the helper cannot start or fails, ShowCommands gives the operator the same steps to type, at
 * most once per start.
 */
#include "shell/driver_install.h"

#include "ground/shell_state.h"
#include "ground/texts.h"
#include "ground/ui_services.h"
#include "platform/process.h"

const char kUdevRuleFile[] = "udev/60-quolvender.rules";
std::string DriverInstaller = "pkexec";
int32_t DriverTickCount = 0;

namespace {

// Negative while no helper is being watched, which is also what a failed start leaves here.
ProcessId Installer = -1;
bool CommandsShown = false;

const char kInstallScript[] =
    "cp \"$1\" /etc/udev/rules.d/ && udevadm control --reload-rules && udevadm trigger";

// A quote inside the text closes the string, adds an escaped quote and reopens it: it's becomes
// 'it'\''s'.
std::string ShellQuote(const std::string& text) {
  std::string out = "'";
  for (char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

std::string RulePath() { return ProgramFolder + kUdevRuleFile; }

void ShowCommands() {
  if (CommandsShown) return;
  CommandsShown = true;
  std::string text = LangText("Выполните от имени администратора:*请以管理员身份运行:");
  Ui().MessageBox(text + "\n\n" + DriverInstallCommands(RulePath()));
}

}  // namespace

ChangeUsbTexts ChangeUsbDialogTexts() {
  ChangeUsbTexts t;
  t.caption = "USB драйвер";
  t.label = LanguageFlag == 1 ? "Ошибка USB драйвера!  " : "Ошиб. USB!";
  t.button = LanguageFlag == 1 ? "Reload USB drv." : "Reload USB driver";
  return t;
}

std::vector<std::string> DriverInstallArguments(const std::string& rulePath) {
  // The second "sh" fills $0, so the path arrives as $1 and is not parsed as script text.
  return {DriverInstaller, "/bin/sh", "-c", kInstallScript, "sh", rulePath};
}

std::string DriverInstallCommands(const std::string& rulePath) {
  return "sudo cp " + ShellQuote(rulePath) + " /etc/udev/rules.d/\n"
         "sudo udevadm control --reload-rules\n"
         "sudo udevadm trigger";
}

void StartDriverInstall() {
  ShowMsg("Отключите USB кабель..*先断开编程器的USB连接...");
  DriverTickCount = 0;
  CommandsShown = false;
  Installer = StartProcess(DriverInstallArguments(RulePath()));
  if (Installer < 0) ShowCommands();
}

DriverPoll PollDriverInstall(int32_t driverVersion) {
  ++DriverTickCount;
  int code = 0;
  if (Installer >= 0 && ProcessFinished(Installer, code)) {
    Installer = -1;
    if (code != 0) ShowCommands();  // refused, cancelled or failed
  }
  // Tested before the limit, so a driver that is ready on tick 30 still counts, even if the helper
  // failed.
  if (driverVersion >= kDriverVersionRequired) {
    MessageBeep(kBeepOk);
    Ui().MessageBox(
        "OK\nЧтобы продолжить  :\n1.Выход из ZP;\n2.Подключить USB;   \n3.Запустить ZP снова  ");
    return DriverPoll::Ready;
  }
  if (DriverTickCount < kDriverPollLimit) return DriverPoll::Waiting;
  MessageBeep(kBeepError);
  ShowMsg("Не могу загрузить USB драйвер!\nПрим.: Проверьте подключение!");
  return DriverPoll::GaveUp;
}

void ResetDriverInstall() {
  DriverInstaller = "pkexec";
  DriverTickCount = 0;
  Installer = -1;
  CommandsShown = false;
}
