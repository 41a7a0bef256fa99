/*
 * Resets link and UI state around a test, and lets log lookups on an empty log fail the test
 * rather than crash it.
 */
#include "support/recording_ui.h"

#include <gtest/gtest.h>

#include "ground/texts.h"
#include "link/link_state.h"

RecordingUiScope::RecordingUiScope() {
  ResetLinkState();
  ResetUiState();
  LanguageFlag = 0;
  InstallUiServices(&ui);
}

RecordingUiScope::~RecordingUiScope() {
  InstallUiServices(nullptr);
  LanguageFlag = 0;
}

std::string LastLine(const std::vector<std::string>& lines, std::source_location where) {
  if (!lines.empty()) return lines.back();
  ADD_FAILURE_AT(where.file_name(), int(where.line())) << "the log is empty: nothing was logged";
  return "";
}

LoggedLine RecordingUi::LastLogLine(std::source_location where) const {
  if (!log.empty()) return log.back();
  // Called just for the failure it reports at the caller's line; its empty string is dropped.
  LastLine({}, where);
  return {};
}
