// Both selection dialogs on a device list of 20,000 lines: the tree read and
// built, a root and a maker opened, a search; the list dialog prepared and one
// keystroke in its search field (each of its fills reads the file again). Then
// the same through the dialogs' widgets, as the operator sees them filled.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QLineEdit>
#include <QListWidget>
#include <QTreeWidget>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "catalogue/device_list.h"
#include "ground/shell_state.h"
#include "link/link_state.h"
#include "shell/forms/sel_type_tree.h"
#include "shell/forms/type_dlg.h"
#include "shell/list_dialog_logic.h"
#include "shell/tree_logic.h"

namespace {

constexpr int kListLines = 20000;
constexpr const char* kCodes[] = {"EPR", "EEP", "MPU", "SER", "PLD", "RAM", "ISP"};
constexpr int kMakersPerCategory = 40;

// Roots, a header per maker and devices spread over the makers, 20,000 lines in all.
void WriteBenchList() {
  static bool written = false;
  if (written) return;
  static const auto folder = std::filesystem::temp_directory_path() / "quolvender_selection_bench";
  std::filesystem::create_directories(folder);
  std::atexit([] {
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
  });
  ProgramFolder = folder.string() + "/";
  ProgrammerModel = 2004;

  const int makers = int(std::size(kCodes)) * kMakersPerCategory;
  const int devices = kListLines - 1 - int(std::size(kCodes)) - makers;
  std::ofstream out(DeviceListPath(2004, 0), std::ios::binary);
  out << "$#ALL All devices\n";
  for (const char* code : kCodes) out << "$#" << code << " Category " << code << "\n";
  for (int m = 0; m < makers; ++m) {
    const char* code = kCodes[m / kMakersPerCategory];
    std::string maker = "MAKER" + std::to_string(m % kMakersPerCategory);
    out << "#" << code << "-" << maker << "\n";
    int count = devices / makers + (m < devices % makers ? 1 : 0);
    for (int d = 0; d < count; ++d)
      out << code << " " << maker << " AT" << code << d << "C5" << (d % 10) << ",P89C51 " << (d % 8 + 1)
          << " #1E 51 FF 00 vcc=5000 cfg=1 len=0x" << std::hex << (0x1000 << (d % 4)) << std::dec << "\n";
  }
  written = true;
}

void BM_TreeReadAndBuild20000(benchmark::State& state) {
  WriteBenchList();
  TreeLogic tree;
  for (auto _ : state) {
    tree.ForgetList();
    if (tree.FillCategories(0) != 8) state.SkipWithError("roots missing");
  }
}
BENCHMARK(BM_TreeReadAndBuild20000)->Unit(benchmark::kMillisecond);

void BM_TreeOpenRootAndMaker20000(benchmark::State& state) {
  WriteBenchList();
  TreeLogic tree;
  tree.FillCategories(0);
  for (auto _ : state) {
    tree.Select(NodePath{0});  // all devices: every maker
    tree.Select(NodePath{0, 0});
    if (tree.Node(NodePath{0, 0})->children.empty()) state.SkipWithError("no devices");
  }
}
BENCHMARK(BM_TreeOpenRootAndMaker20000)->Unit(benchmark::kMillisecond);

void BM_TreeSearch20000(benchmark::State& state) {
  WriteBenchList();
  TreeLogic tree;
  tree.FillCategories(0);
  tree.Select(NodePath{0});
  tree.SetSearchText("c53");
  for (auto _ : state) tree.Search();
}
BENCHMARK(BM_TreeSearch20000)->Unit(benchmark::kMillisecond);

void BM_ListPrepare20000(benchmark::State& state) {
  WriteBenchList();
  for (auto _ : state) {
    ListDialogLogic dlg;
    dlg.Open();
    if (dlg.Devices().empty()) state.SkipWithError("no devices");
  }
}
BENCHMARK(BM_ListPrepare20000)->Unit(benchmark::kMillisecond);

void BM_ListSearchKeystroke20000(benchmark::State& state) {
  WriteBenchList();
  ListDialogLogic dlg;
  dlg.Open();
  bool longer = false;
  for (auto _ : state) {
    dlg.SearchChange(longer ? "ATMPU1C5" : "ATMPU1");
    longer = !longer;
  }
}
BENCHMARK(BM_ListSearchKeystroke20000)->Unit(benchmark::kMillisecond);

// The widgets need the application object; no screen is needed.
void NeedApplication() {
  static int argc = 1;
  static char name[] = "quolvender_bench";
  static char* argv[] = {name, nullptr};
  if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  static QApplication app(argc, argv);
}

// The tree dialog opened on a fresh list: roots shown, then the all-devices root
// and its first maker chosen, as a click fills them.
void BM_TreeDialogFill20000(benchmark::State& state) {
  WriteBenchList();
  NeedApplication();
  for (auto _ : state) {
    ResetSelTypeTreeLogic();
    TSelTypeTree1 dialog(nullptr);
    SelTypeTreeLogic().FillCategories(0);
    dialog.ShowState();
    QTreeWidgetItem* all = dialog.TreeView1->topLevelItem(0);
    dialog.TreeView1Change(all);  // as the tree reports the click
    if (all->childCount() == 0) state.SkipWithError("no makers");
    dialog.TreeView1Change(all->child(0));
    if (all->child(0)->childCount() == 0) state.SkipWithError("no devices");
  }
}
BENCHMARK(BM_TreeDialogFill20000)->Unit(benchmark::kMillisecond);

// The list dialog opened on a fresh list, then one character typed into its
// search field and taken away again.
void BM_ListDialogFillAndType20000(benchmark::State& state) {
  WriteBenchList();
  NeedApplication();
  for (auto _ : state) {
    ResetTypeDlgLogic();
    TTypeDlg dialog(nullptr);
    TypeDlgLogic().Open();
    dialog.ShowState();
    if (dialog.ListBox2->count() == 0) state.SkipWithError("no devices");
    dialog.Edit2->setText("A");
    dialog.Edit2->setText("");
  }
}
BENCHMARK(BM_ListDialogFillAndType20000)->Unit(benchmark::kMillisecond);

}  // namespace
