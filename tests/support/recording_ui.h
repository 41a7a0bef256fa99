// UiServices for tests: keeps what the operator would have seen and answers
// questions from a script.
#pragma once

#include <deque>
#include <functional>
#include <source_location>
#include <string>
#include <vector>

#include "ground/ui_services.h"

// The last of `lines`; none: "" and a failure of the running test at the
// caller's line, so a module that logged nothing fails its test instead of
// crashing the test process.
std::string LastLine(const std::vector<std::string>& lines,
                     std::source_location where = std::source_location::current());

struct LoggedLine {
  std::string text;
  uint32_t colour;
  bool operator==(const LoggedLine&) const = default;
};

class RecordingUi : public UiServices {
 public:
  std::vector<LoggedLine> log;
  std::vector<std::string> messages;
  std::vector<std::string> questions;
  std::deque<bool> answers;  // answers to AskYesNo in order; none left: Cancel
  std::vector<unsigned> beeps;
  std::vector<std::pair<int, int>> tones;
  std::vector<int> tabs;
  std::vector<std::string> packages;  // captions of the Package label in order
  std::vector<std::vector<int32_t>> badPinDialogs;  // pins shown by each dialog
  std::deque<int> badPinAnswers;                     // none left: Cancel
  int chipWindowShows = 0;
  int placementShows = 0;
  std::vector<std::string> autoProgramCaptions;
  bool splashVisible = false;
  int splashShows = 0;
  int driverDialogs = 0;
  int mainWindowCloses = 0;

  // Progress window as the operator sees it.
  bool progressExists = true;
  bool progressVisible = false;
  std::string progressCaption;
  int32_t progressMaximum = 0;
  int32_t progressPosition = 0;
  int progressOpenCount = 0;

  bool ProgressExists() override { return progressExists; }
  void ProgressCaption(const std::string& caption) override { progressCaption = caption; }
  void ProgressOpen(int32_t maximum) override {
    progressVisible = true;
    progressMaximum = maximum;
    progressPosition = 0;
    ++progressOpenCount;
  }
  void ProgressPosition(int32_t position) override { progressPosition = position; }
  void ProgressClose() override { progressVisible = false; }

  void LogAppend(const std::string& line, uint32_t colour) override { log.push_back({line, colour}); }
  void LogClear() override { log.clear(); }

  void MessageBox(const std::string& text) override { messages.push_back(text); }
  bool AskYesNo(const std::string& text) override {
    questions.push_back(text);
    if (answers.empty()) return false;
    bool answer = answers.front();
    answers.pop_front();
    return answer;
  }

  void MessageBeep(unsigned kind) override { beeps.push_back(kind); }
  void Tone(int hertz, int milliseconds) override { tones.emplace_back(hertz, milliseconds); }
  void ShowMainTab(int page) override { tabs.push_back(page); }
  void ShowPackage(const std::string& caption) override { packages.push_back(caption); }
  std::vector<std::string> typeNames;  // texts of the TypeName label in order
  std::string statusText;
  std::vector<std::string> statusTexts;  // every text of the status line in order
  void TypeNameText(const std::string& name) override { typeNames.push_back(name); }
  void StatusText(const std::string& text) override {
    statusText = text;
    statusTexts.push_back(text);
  }

  // Wait box: how often it was shown and whether it is up.
  int waitBoxShows = 0;
  bool waitBoxVisible = false;
  void WaitBoxShow() override {
    ++waitBoxShows;
    waitBoxVisible = true;
  }
  void WaitBoxHide() override { waitBoxVisible = false; }

  int refreshes = 0;
  void RefreshViews() override { ++refreshes; }
  int bufferViewChanges = 0;
  void BufferViewChanged() override { ++bufferViewChanges; }
  std::string mainCaption;
  void MainCaption(const std::string& text) override { mainCaption = text; }

  // What the operator does in the file-format dialog; unset: nothing, the
  // preselection stays as the chosen format.
  std::function<void()> onFileFormatDialog;
  int fileFormatDialogs = 0;
  void ShowFileFormatDialog() override {
    ++fileFormatDialogs;
    if (onFileFormatDialog) onFileFormatDialog();
  }

  int BadPinDialog(const std::vector<int32_t>& pins) override {
    badPinDialogs.push_back(pins);
    if (badPinAnswers.empty()) return kBadPinCancel;
    int answer = badPinAnswers.front();
    badPinAnswers.pop_front();
    return answer;
  }
  void ShowChipWindow() override { ++chipWindowShows; }
  void ShowPlacement() override { ++placementShows; }

  // What the auto-programming window answers; unset: 0 (stopped).
  std::function<int(int32_t, uint64_t, uint64_t)> onAutoProgramWait;
  int AutoProgramWait(int32_t gnd, uint64_t reserved, uint64_t mask) override {
    return onAutoProgramWait ? onAutoProgramWait(gnd, reserved, mask) : 0;
  }
  void AutoProgramCaption(const std::string& text) override { autoProgramCaptions.push_back(text); }

  void SplashShow() override {
    splashVisible = true;
    ++splashShows;
  }
  void SplashClose() override { splashVisible = false; }
  void DriverDialog() override { ++driverDialogs; }
  void CloseMainWindow() override { ++mainWindowCloses; }
  std::vector<std::string> openedDocuments;
  bool documentViewer = true;  // whether a viewer starts
  bool OpenDocument(const std::string& path) override {
    openedDocuments.push_back(path);
    return documentViewer;
  }

  // Texts of the log, without colours.
  std::vector<std::string> LogTexts() const {
    std::vector<std::string> texts;
    for (const auto& line : log) texts.push_back(line.text);
    return texts;
  }
  // The last line of the log, as LastLine: an empty log fails the test.
  std::string LastLog(std::source_location where = std::source_location::current()) const {
    return LastLine(LogTexts(), where);
  }
  LoggedLine LastLogLine(std::source_location where = std::source_location::current()) const;
};

// Installs a fresh RecordingUi for the test's lifetime, with every shared state reset.
class RecordingUiScope {
 public:
  RecordingUiScope();
  ~RecordingUiScope();
  RecordingUi ui;
};
