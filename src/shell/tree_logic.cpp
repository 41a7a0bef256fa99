/*
 * Builds the device-selection tree from the lines of a list file and turns the operator's choice
 * back into one of those lines. FillCategories stores the lines and makes the roots. Select then
 * replaces a root's makers or a maker's devices, and Ok hands the current device's line to
 * ChooseDevice. Nodes are addressed by position, so when children are replaced the remembered
 * paths are reset or moved up with them. Nodes also hold indexes into the stored lines, which Ok
 * checks because the lines can be forgotten while the tree stays. The free functions at the end
 * work on one shared tree, created on first use.
 */
#include "shell/tree_logic.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <memory>
#include <unordered_set>

#include "catalogue/device_list.h"
#include "catalogue/registry.h"
#include "ground/shell_state.h"
#include "ground/ui_services.h"
#include "link/link_state.h"
#include "shell/select_family.h"

namespace {

constexpr size_t kRootSearchLines = 20;  // roots are looked for among the first lines only
constexpr size_t kCaptionLength = 30;

std::string Upper(std::string text) {
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

// The sort is stable, so captions that differ in case alone, or not at all, keep the order of
// their lines in the list.
void SortByCaption(std::vector<TreeNode>& nodes) {
  std::stable_sort(nodes.begin(), nodes.end(), [](const TreeNode& a, const TreeNode& b) {
    return std::lexicographical_compare(
        a.caption.begin(), a.caption.end(), b.caption.begin(), b.caption.end(), [](char x, char y) {
          return std::toupper(static_cast<unsigned char>(x)) < std::toupper(static_cast<unsigned char>(y));
        });
  });
}

bool IsDeviceLine(const std::string& line) { return KindOfLine(line) == ListLineKind::Device; }

// The maker of a device line with the blank after it, as the tree shows it.
std::optional<std::string> MakerWithBlank(const std::string& line) {
  // The maker starts at column 4, after a three-character category and a blank: "MCU ATMEL
  // AT89C51,..." has its next blank at 9 and gives "ATMEL ". A blank at column 4 itself would mean
  // an empty maker and is refused.
  if (line.size() < 5) return std::nullopt;
  size_t blank = line.find(' ', 4);
  if (blank == std::string::npos || blank == 4) return std::nullopt;
  return line.substr(4, blank - 4 + 1);
}

std::string CategoryOf(const TreeNode& root) { return root.caption.substr(0, 3); }

}  // namespace

// For "MCU ATMEL AT89C51,..." the maker's blank is at 9, the name starts at 10 and the comma at 17
// ends it, giving "AT89C51". With no blank or comma after it, the name runs to the end of the
// line; an empty result means the line yields no caption.
std::string TreeDeviceCaption(std::string_view line) {
  if (line.size() < 5) return {};
  size_t blank = line.find(' ', 4);  // the maker runs to it
  if (blank == std::string_view::npos) return {};
  size_t start = blank + 1;
  size_t end = line.find_first_of(" ,", start);
  return std::string(line.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
}

// The cast shares the range checks of MutableNode, which changes nothing itself.
const TreeNode* TreeLogic::Node(NodePath path) const { return const_cast<TreeLogic*>(this)->MutableNode(path); }

// Walks down until the first negative index. An index past the end gives null instead of the
// parent, so an outdated path is not mistaken for a shorter one. The pointer holds until the
// vector containing the node is rebuilt.
TreeNode* TreeLogic::MutableNode(NodePath path) {
  if (path.root < 0 || path.root >= int(roots_.size())) return nullptr;
  TreeNode* node = &roots_[size_t(path.root)];
  if (path.maker < 0) return node;
  if (path.maker >= int(node->children.size())) return nullptr;
  node = &node->children[size_t(path.maker)];
  if (path.device < 0) return node;
  if (path.device >= int(node->children.size())) return nullptr;
  return &node->children[size_t(path.device)];
}

void TreeLogic::ReadList(int32_t variant) {
  std::string path = DeviceListPath(Model(), variant);
  DeviceListFile list = OpenDeviceListFile(path);
  if (list.status == DeviceListFile::kCannotOpen) {
    // The path is shown as it stands, with the system's reason.
    Ui().MessageBox("Не найден " + path + (list.error ? "\n" + std::string(std::strerror(list.error)) : ""));
  }
  // The lines are moved out after TakeDeviceList has been given the list. A refusal leaves nothing
  // stored, which makes the next FillCategories read again.
  if (!TakeDeviceList(list, path)) {
    lines_.clear();
    return;
  }
  lines_ = std::move(list.lines);
}

int32_t TreeLogic::FillCategories(int32_t variant) {
  switchItem_ = variant;
  switchVisible_ = Model() == 3200;
  // A list read for the other switch position would be chosen from under the wrong variant.
  if (!lines_.empty() && listVariant_ == variant) return int32_t(roots_.size());

  ReadList(variant);
  // Set even when the read failed: the empty lines_ then still forces a new read for the same
  // variant.
  listVariant_ = variant;
  roots_.clear();
  // Both paths point into the roots just dropped.
  current_ = makerNode_ = NodePath{};
  for (size_t i = 0; i < lines_.size() && i < kRootSearchLines; ++i) {
    if (KindOfLine(lines_[i]) != ListLineKind::CategoryRoot) continue;
    TreeNode root{lines_[i].substr(2, kCaptionLength), i, {}, false};
    const std::string code = "#" + lines_[i].substr(2, 3);
    // Headers are looked for in the whole list, unlike the roots.
    for (size_t k = 0; k < lines_.size(); ++k) {
      const std::string& line = lines_[k];
      // The ALL root gathers the maker headers of all categories; another root takes the lines
      // that start with its own code, such as "#MCU".
      bool under = code == "#ALL" ? KindOfLine(line) == ListLineKind::MakerHeader : line.starts_with(code);
      // A root name shorter than three characters gives a code too short to tell categories apart,
      // so that root stays without makers.
      if (!under || code.size() < 4) continue;
      // "#MCU-ATMEL" has its dash at 4 and gives "ATMEL"; without a dash the start of the line
      // itself is the caption.
      size_t dash = line.find('-');
      std::string caption =
          dash == std::string::npos ? line.substr(0, kCaptionLength) : line.substr(dash + 1, kCaptionLength);
      root.children.push_back(TreeNode{std::move(caption), k, {}, false});
    }
    roots_.push_back(std::move(root));
  }
  if (roots_.empty()) {
    Ui().MessageBox("Нет .lst!!!");
    return 0;
  }
  current_ = NodePath{0};
  categoryFilter_ = "ALL";
  makerFilter_ = "ATMEL";
  return int32_t(roots_.size());
}

// An empty search passes lines even without a comma. Otherwise the text from column 3 to the comma
// is searched, so in "MCU ATMEL ATmega168,..." both "mega1" and "atmel" are found.
bool TreeLogic::PassesSearch(const std::string& line) const {
  if (search_.empty()) return true;
  size_t comma = line.find(',');
  // With a comma before column 3 the unsigned length comma - 3 would wrap around.
  if (comma == std::string::npos || comma < 3) return false;
  // Names are written in mixed case (ATmega168, dsPIC30F2010): the search ignores it.
  return Upper(line.substr(3, comma - 3)).find(Upper(search_)) != std::string::npos;
}

// Replaces a root's header-based makers with those found in device lines that pass the search, so
// makers without a match disappear. The caller must pass an existing root.
void TreeLogic::RebuildMakers(int root) {
  TreeNode& node = roots_[size_t(root)];
  node.children.clear();
  // The maker positions under this root are about to change; a maker remembered under another root
  // stays valid.
  if (makerNode_.root == root) makerNode_ = NodePath{};
  const std::string code = CategoryOf(node) + " ";
  std::unordered_set<std::string> added;
  // Every device line takes part, so a maker with a single device is listed too.
  for (size_t i = 0; i < lines_.size(); ++i) {
    const std::string& line = lines_[i];
    if (!IsDeviceLine(line) || (code != "ALL " && !line.starts_with(code)) || !PassesSearch(line)) continue;
    auto maker = MakerWithBlank(line);
    // The set keeps one node per maker text, and the node holds the index of the first line that
    // named it.
    if (maker && added.insert(*maker).second) node.children.push_back(TreeNode{*maker, i, {}, false});
  }
  SortByCaption(node.children);
}

// The devices of a maker node in its own root's category, each with its own line.
void TreeLogic::FillDevices(NodePath makerPath) {
  TreeNode& maker = *MutableNode(makerPath);
  const std::string category = CategoryOf(roots_[size_t(makerPath.root)]);
  // A caption from RebuildMakers ends in a blank, so the key is " ATMEL " and does not match
  // inside a longer word.
  const std::string key = " " + maker.caption;
  search_ = Upper(search_);
  maker.children.clear();
  for (size_t i = 0; i < lines_.size(); ++i) {
    const std::string& line = lines_[i];
    if (!IsDeviceLine(line) || (category != "ALL" && !line.starts_with(category))) continue;
    if (line.find(key) == std::string::npos || !PassesSearch(line)) continue;
    std::string caption = TreeDeviceCaption(line);
    if (!caption.empty()) maker.children.push_back(TreeNode{std::move(caption), i, {}, false});
  }
  SortByCaption(maker.children);
}

// Makes the node current and refills what hangs below it: makers for a root, devices for a maker.
// The refill happens on each selection, so the present search text takes effect. Selecting a
// device changes no children and returns nothing.
std::optional<NodePath> TreeLogic::Select(NodePath path) {
  TreeNode* node = MutableNode(path);
  if (node == nullptr) return std::nullopt;
  current_ = path;
  node->expanded = true;
  std::optional<NodePath> changed;
  switch (path.Level()) {
    case 0:
      categoryFilter_ = CategoryOf(*node);
      RebuildMakers(path.root);
      changed = path;
      break;
    case 1:
      categoryFilter_ = CategoryOf(roots_[size_t(path.root)]);
      // Remembered for Search, which refills this maker even when a device is current.
      makerNode_ = path;
      makerFilter_ = node->caption;
      FillDevices(path);
      changed = path;
      break;
    case 2:
      deviceCaption_ = node->caption;
      break;
  }
  return changed;
}

// Unlike Select, leaves current_ alone, so Ok still acts on the selected node. A maker's devices
// are filled in only when it has none yet; later expansions keep them.
std::optional<NodePath> TreeLogic::Expand(NodePath path) {
  TreeNode* node = MutableNode(path);
  if (node == nullptr) return std::nullopt;
  node->expanded = true;
  switch (path.Level()) {
    case 0:
      categoryFilter_ = CategoryOf(*node);
      return std::nullopt;
    case 1:
      if (!node->children.empty()) return std::nullopt;
      FillDevices(path);
      return path;
    default:
      deviceCaption_ = node->caption;
      return std::nullopt;
  }
}

void TreeLogic::Collapse(NodePath path) {
  if (TreeNode* node = MutableNode(path)) node->expanded = false;
}

void TreeLogic::SearchExit() { search_ = Upper(search_); }

std::optional<NodePath> TreeLogic::Search() {
  search_ = Upper(search_);
  switch (current_.Level()) {
    case 0: {
      RebuildMakers(current_.root);
      TreeNode& root = roots_[size_t(current_.root)];
      root.expanded = true;
      for (auto& maker : root.children) maker.expanded = true;
      return current_;
    }
    case 1:
    case 2: {
      // The maker last selected; when the tree no longer holds it, the current node's.
      NodePath maker = MutableNode(makerNode_) ? makerNode_ : NodePath{current_.root, current_.maker};
      FillDevices(maker);
      TreeNode& node = *MutableNode(maker);
      node.expanded = true;
      for (auto& device : node.children) device.expanded = true;
      // The device positions were just replaced, so the current node moves up to the maker. Ok
      // then refuses until a device is selected again.
      current_ = makerNode_ = maker;
      makerFilter_ = node.caption;
      return maker;
    }
    default:
      return std::nullopt;
  }
}

bool TreeLogic::Ok() {
  const TreeNode* node = Node(current_);
  // The line check matters after ForgetList: the nodes are still there, but their indexes no
  // longer lie inside the emptied list.
  if (node == nullptr || current_.Level() != 2 || node->line >= lines_.size()) return false;
  const std::string& line = lines_[node->line];
  size_t comma = line.find(',');
  if (comma == std::string::npos) return false;

  // ChooseDevice gets the text after the first comma; a result of 0 keeps the dialog open.
  okFlag_ = ChooseDevice(node->caption, line.substr(comma + 1), switchItem_) != 0 ? 1 : 0;
  return okFlag_ == 1;
}

void TreeLogic::SwitchList(int32_t variant) {
  // Emptying the lines forces a read even if the stored list was read for the same variant.
  lines_.clear();
  FillCategories(variant);
}

std::optional<size_t> TreeLogic::FindDeviceLine(std::string_view tail, int32_t variant) {
  int32_t model = Model();
  if (variant != 0 && model >= 853 && model <= 2999) return std::nullopt;
  if (lines_.empty()) FillCategories(ListVariant);

  // The blank or comma that ends the word is kept: tail "ABC 12,3" gives the pattern ",ABC ",
  // which does not match a longer key such as ",ABCD ". The comma counts only when tail has no
  // blank, and an empty tail finds nothing.
  size_t end = tail.find(' ');
  if (end == std::string_view::npos) end = tail.find(',');
  std::string_view word = end == std::string_view::npos ? tail : tail.substr(0, end + 1);
  if (word.empty()) return std::nullopt;
  const std::string pattern = "," + std::string(word);
  for (size_t i = 0; i < lines_.size(); ++i)
    if (lines_[i].find(pattern) != std::string::npos) return i;
  return std::nullopt;
}

namespace {
// Owns the shared tree. References from SelTypeTreeLogic end with ResetSelTypeTreeLogic, after
// which the next call makes a fresh one.
std::unique_ptr<TreeLogic> TheTree;
}

TreeLogic& SelTypeTreeLogic() {
  if (!TheTree) TheTree = std::make_unique<TreeLogic>();
  return *TheTree;
}

int32_t FillCategories(int32_t variant) { return SelTypeTreeLogic().FillCategories(variant); }

std::optional<size_t> FindDeviceLine(std::string_view tail, int32_t variant) {
  return SelTypeTreeLogic().FindDeviceLine(tail, variant);
}

void ForgetDeviceList() { SelTypeTreeLogic().ForgetList(); }

void ResetSelTypeTreeLogic() { TheTree.reset(); }
