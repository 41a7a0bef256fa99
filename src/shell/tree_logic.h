// The tree dialog of device selection without its widgets: the whole list file
// in memory, category roots, makers and devices built from it, the search, the
// switch between the ordinary and the in-circuit list, and the chosen line.
// Every device node keeps the index of its own line, so devices with the same
// caption never stand for each other.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct TreeNode {
  std::string caption;
  size_t line = 0;  // index in the stored list of the line the node was made from
  std::vector<TreeNode> children;
  bool expanded = false;
};

// A node by position: its root, its maker under the root, its device under the
// maker; -1 where the path ends.
struct NodePath {
  int root = -1;
  int maker = -1;
  int device = -1;
  // 0 root, 1 maker, 2 device, -1 no node.
  int Level() const { return root < 0 ? -1 : maker < 0 ? 0 : device < 0 ? 1 : 2; }
  bool operator==(const NodePath&) const = default;
};

class TreeLogic {
 public:
  // Reads the list when none is stored for `variant` and builds the roots with
  // the makers of their headers; returns the number of roots (0 with a message when there are
  // none). The list switch shows item `variant`, visible for model 3200 only.
  int32_t FillCategories(int32_t variant);

  // Operator input. Each returns the node whose children were replaced, if any.
  std::optional<NodePath> Select(NodePath node);
  std::optional<NodePath> Expand(NodePath node);
  void Collapse(NodePath node);
  std::optional<NodePath> Search();
  void SetSearchText(const std::string& text) { search_ = text; }
  // Leaving the search field upper-cases it.
  void SearchExit();

  // OK or a double click: the current device's line becomes the device line and
  // its family is selected. True when the dialog closes.
  bool Ok();
  void Cancel() { okFlag_ = 0; }
  // The list switch: the other list is read and the tree built again.
  void SwitchList(int32_t variant);
  // A double click on the form shows or hides the list switch.
  void ToggleSwitch() { switchVisible_ = !switchVisible_; }

  // Position (from 0) of the first stored line holding ',' and the family key
  // of tail with the blank after it; nothing when no line does, or when the
  // in-circuit list is asked of a model from 853 to 2999.
  std::optional<size_t> FindDeviceLine(std::string_view tail, int32_t variant);
  // Forgets the stored list: the next use reads it again.
  void ForgetList() { lines_.clear(); }

  const std::vector<std::string>& Lines() const { return lines_; }
  const std::vector<TreeNode>& Roots() const { return roots_; }
  const TreeNode* Node(NodePath path) const;
  NodePath Current() const { return current_; }
  const std::string& SearchText() const { return search_; }
  const std::string& CategoryFilter() const { return categoryFilter_; }
  const std::string& MakerFilter() const { return makerFilter_; }
  const std::string& DeviceCaption() const { return deviceCaption_; }
  int32_t SwitchItem() const { return switchItem_; }
  bool SwitchVisible() const { return switchVisible_; }
  int OkFlag() const { return okFlag_; }

 private:
  TreeNode* MutableNode(NodePath path);
  void ReadList(int32_t variant);
  void RebuildMakers(int root);
  void FillDevices(NodePath maker);
  bool PassesSearch(const std::string& line) const;

  std::vector<std::string> lines_;
  int32_t listVariant_ = 0;  // the switch position the stored list was read for
  std::vector<TreeNode> roots_;
  std::string categoryFilter_;
  std::string makerFilter_;
  std::string deviceCaption_;
  std::string search_;
  NodePath current_;
  NodePath makerNode_;  // the maker last selected, while it exists
  int32_t switchItem_ = 0;
  bool switchVisible_ = false;
  int okFlag_ = 0;
};

// The caption of a device line in the tree: its name up to a blank or ','.
std::string TreeDeviceCaption(std::string_view line);

// The program's one tree dialog, and what others ask of it.
TreeLogic& SelTypeTreeLogic();
int32_t FillCategories(int32_t variant);
std::optional<size_t> FindDeviceLine(std::string_view tail, int32_t variant);
// Project loading: the next use reads the list again.
void ForgetDeviceList();
// Back to the start-up state (tests).
void ResetSelTypeTreeLogic();
