#include "support/recording_ui.h"

#include "link/link_state.h"
#include "shell/texts.h"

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
