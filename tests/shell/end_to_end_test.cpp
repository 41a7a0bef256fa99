// The first chip end to end through the shell, headless: an Intel HEX file
// loaded by its extension, a 27C256 chosen by its line in the programmer's
// device list, Go, the chip read back into a cleared buffer, and the buffer
// saved as binary.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "catalogue/device_list.h"
#include "catalogue/registry.h"
#include "link/contact_check.h"
#include "link/link_state.h"
#include "shell/apply_chip.h"
#include "shell/buffer_files.h"
#include "shell/file_format.h"
#include "shell/operations.h"
#include "shell/pictures.h"
#include "shell/shell_state.h"
#include "sim/chips/eprom_27.h"
#include "support/hex_image.h"
#include "support/shell_reset.h"
#include "support/sim_link.h"
#include "support/temp_folder.h"

namespace {

class EndToEndTest : public testing::Test {
 protected:
  void SetUp() override {
    ResetOperatorShell();
    ResetBufferFiles();
    ResetFileFormat();
    ProgramFolder = QUOLVENDER_PROGRAM_FOLDER;
    ASSERT_TRUE(scope.Detect());
  }
  void TearDown() override {
    ResetRegistryState();
    ResetDeviceListState();
    ResetChipWindow();
    ResetShellState();
    ProgramFolder.clear();
  }

  // As the list dialog takes a device: its name and the rest of its line.
  bool SelectFromDeviceList(const std::string& maker, const std::string& name) {
    auto lines = ReadDeviceListFile(DeviceListPath(ProgrammerModel, 0));
    if (!lines) return false;
    for (const auto& line : *lines) {
      std::optional<ListedDevice> device = ParseListedDevice(line);
      if (!device || device->maker != maker || device->name != name) continue;
      DeviceName = device->name;
      DeviceLine = device->tail;
      return SelectFamily(DeviceLine) == 1;
    }
    return false;
  }

  // Model 2009: its 40-pin socket takes a 28-pin chip at row 7.
  SimLinkScope scope{2009, "6.00"};
  RecordingUi& ui = scope.ui;
  TempFolder folder;
};

TEST_F(EndToEndTest, AnEpromProgrammedFromAHexFileReadsBackAsTheFile) {
  const HexImage image = MakeHexImage(0x8000);
  const std::string hex = folder.Write("image.hex", image.text);
  ui.onFileFormatDialog = [] { suiButtonOKClick(); };  // the proposed format
  ASSERT_EQ(LoadFileByExt(hex, 0), 1);
  EXPECT_EQ(ui.fileFormatDialogs, 1);
  EXPECT_EQ(FileFormatExt, ".HEX");

  auto chip = std::make_shared<Eprom27>(Eprom27C256());
  scope.sim.InsertChip(chip, 7);
  ASSERT_TRUE(SelectFromDeviceList("INTEL", "27C256"));
  EXPECT_EQ(CodeEnd, 0x7FFF);
  ASSERT_TRUE(ChipWindow.goEnabled);
  EXPECT_TRUE(std::equal(image.bytes.begin(), image.bytes.end(), CodeBuffer));

  ui.log.clear();
  ButtonGoClick();
  ASSERT_EQ(ui.log.size(), 2u) << ui.LastLog();
  EXPECT_EQ(ui.log[1].text.rfind("Завершено, обработка заняла ", 0), 0u) << ui.log[1].text;
  EXPECT_TRUE(ui.messages.empty()) << ui.messages.front();
  EXPECT_EQ(chip->memory, image.bytes);

  std::fill(CodeBuffer, CodeBuffer + 0x8000, 0x00);
  ToolReadExecute();
  EXPECT_EQ(ErrorFlag, 0);
  SaveBufferFile(folder.File("back"), 1);
  EXPECT_EQ(DataFileName, folder.File("back.BIN"));
  const std::string saved = ReadWholeFile(DataFileName);
  EXPECT_EQ(std::vector<uint8_t>(saved.begin(), saved.end()), image.bytes);
  EXPECT_TRUE(scope.sim.errors.empty());
}

}  // namespace
