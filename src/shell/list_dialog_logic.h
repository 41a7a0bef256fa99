// The list dialog of device selection without its widgets: category buttons by
// programmer model, the makers of a category, the devices of a maker in file
// order with their line tails, the search, and the choices it remembers between
// openings. The list file stays open from the first fill of an opening until the
// dialog closes and is read again from its start by every fill.
#pragma once

#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

class ListDialogLogic {
 public:
  // The SelType command: prepared unless it already is for an ordinary model.
  // True when it prepared. The list variant becomes 0 only with a chosen device.
  bool Open();
  // Category buttons for the model, initial button, makers and devices.
  void Prepare();

  // Operator input: a category button, a maker (click or key), a device row, the
  // search field.
  void CategoryClick(int index);
  void MakerClick(int index);
  void DeviceClick(int index);
  void SearchChange(const std::string& text);

  // OK or a double click on a device: closes the dialog and chooses the device
  // (a refused line changes nothing). False when nothing was chosen (the dialog
  // stays open).
  bool Ok();
  // The dialog closes: the list file is closed.
  void Close();

  // What the form shows.
  const std::string& Caption() const { return caption_; }
  const std::vector<std::string>& Buttons() const { return buttons_; }
  int ButtonIndex() const { return buttonIndex_; }
  const std::string& CategoryCode() const { return categoryCode_; }
  const std::vector<std::string>& Makers() const { return makers_; }
  int MakerIndex() const { return makerIndex_; }
  const std::vector<std::string>& Devices() const { return devices_; }
  int DeviceIndex() const { return deviceIndex_; }
  const std::string& Search() const { return search_; }

  // The tail of each listed device's line, in the order of Devices().
  const std::vector<std::string>& LineTails() const { return tails_; }
  const std::string& RememberedMaker() const { return rememberedMaker_; }
  const std::string& SelectedDeviceName() const { return selectedDeviceName_; }
  // Full path of the list file; "NoLoad" before the first fill.
  const std::string& DeviceListPath() const { return path_; }
  bool ListFileOpen() const { return file_.is_open(); }
  // 0 never prepared, 1 prepared for an ordinary model, 2 for model 159, 81 or 82.
  int PreparedMode() const { return preparedMode_; }

 private:
  bool OpenDeviceList();
  bool OpenCheckedList();
  std::vector<std::string> ReadCategoryLines();
  void FillMakerList();
  void FillDeviceList();
  void SelectRememberedMaker();
  void SetCategory(int index);
  bool LineMatchesSearch(const std::string& line) const;

  std::string caption_;
  std::vector<std::string> buttons_;
  int buttonIndex_ = 2;
  std::string categoryCode_ = "MPU";
  std::string rememberedMaker_ = "ATMEL";
  int devicePosition_ = 0;
  std::string search_;
  std::vector<std::string> makers_;
  int makerIndex_ = -1;
  std::vector<std::string> devices_;
  std::vector<std::string> tails_;
  int deviceIndex_ = -1;
  bool fillAllowed_ = true;
  int preparedMode_ = 0;
  std::string selectedDeviceName_;
  std::string path_ = "NoLoad";
  std::ifstream file_;
};

// The program's one list dialog.
ListDialogLogic& TypeDlgLogic();
// Back to the start-up state (tests).
void ResetTypeDlgLogic();
