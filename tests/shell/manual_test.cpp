/*
 * Runs the manual command on a temporary program folder, with the PDF and the viewer present or
 * absent, and compares the documents handed over and the messages shown.
 */
#include "shell/manual.h"

#include <gtest/gtest.h>

#include "ground/shell_state.h"
#include "support/recording_ui.h"
#include "support/temp_folder.h"

namespace {

TEST(Manual, OpensTheProgramsPdfOrSaysItCannot) {
  struct Case {
    const char* name;
    bool present;
    bool viewer;
    bool opened;  // handed to the viewer
    bool message;
  } cases[] = {
      {"opened", true, true, true, false},
      {"no viewer", true, false, true, true},
      {"no manual", false, true, false, true},  // the opener would start and say nothing
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RecordingUiScope scope;
    TempFolder folder;
    // The slash is needed because file names are appended to this string directly.
    ProgramFolder = folder.Path().string() + "/";
    if (c.present) folder.Write("zo77manual.pdf", "%PDF-1.4\n");
    scope.ui.documentViewer = c.viewer;
    ManualExecute();
    // Without a viewer the path is still handed over, and the message follows.
    EXPECT_EQ(scope.ui.openedDocuments,
              c.opened ? std::vector<std::string>{ProgramFolder + "zo77manual.pdf"} : std::vector<std::string>{});
    EXPECT_EQ(scope.ui.messages,
              c.message ? std::vector<std::string>{"Не могу открыть PDF-файл!"} : std::vector<std::string>{});
  }
  // This global outlives the loop and would still name the last case's temporary folder.
  ProgramFolder.clear();
}

}  // namespace
