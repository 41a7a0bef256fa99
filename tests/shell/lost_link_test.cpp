// The programmer's link fails in the middle of an operation: unplugged, stalled,
// a reply cut short, the command queue overflowing. The program ends with exit
// code 1 as before, but the operator's work goes into the start-up project
// first, with the supplies off where the link still answers, and the next start
// brings it back. Whole runs of the program against the simulated programmer,
// without windows.
#include "shell/kept_work.h"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "catalogue/device_list.h"
#include "catalogue/registry.h"
#include "ground/shell_state.h"
#include "ground/texts.h"
#include "link/bitstream.h"
#include "link/commands.h"
#include "link/contact_check.h"
#include "link/detect.h"
#include "link/link_failure.h"
#include "link/link_state.h"
#include "link/pin_map.h"
#include "link/power_pins.h"
#include "platform/end_process.h"
#include "platform/folders.h"
#include "platform/sim_driver.h"
#include "shell/apply_chip.h"
#include "shell/file_names.h"
#include "shell/operations.h"
#include "shell/pictures.h"
#include "shell/project_file.h"
#include "shell/select_family.h"
#include "shell/settings_file.h"
#include "shell/startup.h"
#include "sim/chip_catalogue.h"
#include "sim/chips/eeprom_24c.h"
#include "sim/chips/eprom_27.h"
#include "sim/chips/pic_baseline.h"
#include "sim/chips/pic_midrange.h"
#include "sim/chips/spi_chip.h"
#include "support/fake_forms.h"
#include "support/shell_reset.h"
#include "support/sim_link.h"
#include "support/temp_folder.h"
#include "support/xdg_scope.h"

namespace {

using LinkFault = SimProgrammer::LinkFault;

std::vector<uint8_t>& MemoryOf(SimChip& chip) {
  if (auto* eprom = dynamic_cast<Eprom27*>(&chip)) return eprom->memory;
  if (auto* spi = dynamic_cast<SpiChip*>(&chip)) return spi->memory;
  return dynamic_cast<Eeprom24C&>(chip).memory;
}

std::vector<uint8_t> Pattern(size_t size, uint32_t seed) {
  std::vector<uint8_t> bytes(size);
  for (auto& b : bytes) {
    seed = seed * 1664525u + 1013904223u;
    b = uint8_t(seed >> 24);
  }
  return bytes;
}

// The code area of a project file: from its image offset on.
std::string ImageOf(const std::string& project, size_t size) {
  const std::string bytes = ReadWholeFile(project);
  return bytes.size() < size_t(kProjectImageOffset) ? "" : bytes.substr(size_t(kProjectImageOffset), size);
}

std::string Russian(const char* text) {
  const std::string s = text;
  return s.substr(0, s.find('*'));
}

class LostLinkTest : public testing::Test {
 protected:
  void SetUp() override { NewProcess(); }
  void TearDown() override {
    NewProcess();
    ProgramFolder.clear();
    InstallWorkKeeper(KeepWorkAtEnd);  // as the test main left it
  }

  // What a new process starts from; the programmer keeps what it has. Nothing
  // keeps the work until the program's start installs the keeper.
  void NewProcess() {
    InstallWorkKeeper(nullptr);
    ResetStartup();
    ResetOperatorShell();
    ResetCommandQueue();
    ResetDetection();
    ResetPowerPins();
    ResetBitstream();
    ResetPinMap();
    ProgramFolder.clear();
  }

  std::shared_ptr<SimChip> Insert(const std::string& name) {
    std::shared_ptr<SimChip> chip = MakeSimChipByName(name);
    const SimSocketPlace place = SimChipPlace(*chip, link.sim.model);
    link.sim.InsertChip(chip, place.row, 0, place.turned);
    return chip;
  }

  // As the list dialog takes a device of the programmer's list.
  static bool Choose(const std::string& name) {
    auto lines = ReadDeviceListFile(DeviceListPath(ProgrammerModel, 0));
    for (const auto& line : lines.value_or(std::vector<std::string>{})) {
      std::optional<ListedDevice> device = ParseListedDevice(line);
      if (device && device->name == name) return ChooseDevice(device->name, device->tail, 0) == 1;
    }
    return false;
  }

  // A run of the program in which the operator does `work`; the exit code
  // when the process ended, nullopt when it closed normally.
  std::optional<int> Run(const std::function<void()>& work) {
    FakeForms forms;
    forms.whileRunning = work;
    try {
      WinMain(forms);
    } catch (const ProcessEnded& ended) {
      return ended.code;
    }
    return std::nullopt;
  }

  SimLinkScope link{2009, "4.00"};
  XdgScope xdg;  // after the link: the program's folders are the test's own
  RecordingUi& ui = link.ui;
};

// A command that queues more than the queue holds.
void OverflowQueue() {
  for (;;) PutCmd1(0x1A);
}

struct Interrupted {
  const char* what;
  const char* chip;    // model in the socket
  const char* device;  // its name in the device list
  void (*command)();   // the operator's command, cut short
  LinkFault fault;
  uint64_t cutAfter;    // transfers into the command; 0: half of a whole run of it
  const char* message;  // of the failure that ends the program
};

// Before the command the buffer holds the operator's image; the chip holds it
// too, except for the read, where the chip holds another one. A command whose
// length is not given runs once whole first, to count its transfers.
TEST_F(LostLinkTest, AnOperationCutShortKeepsTheWorkForTheNextStart) {
  constexpr uint64_t kHalf = 0;
  constexpr uint64_t kInto2MiBRead = 2000;  // of about 65,000
  const Interrupted cases[] = {
      {"27C256 write, unplugged", "27C256", "M27C256B", ToolWriteExecute, LinkFault::kUnplug, kHalf,
       "Ошибка чтения USB!"},
      {"W25Q16 read, unplugged", "W25Q16", "W25Q16", ToolReadExecute, LinkFault::kUnplug, kInto2MiBRead,
       "Ошибка чтения USB!"},
      {"24C02 verify, unplugged", "24C02", "AT24C02", ToolVerifyExecute, LinkFault::kUnplug, kHalf,
       "Ошибка чтения USB!"},
      {"24C02 verify, stalled", "24C02", "AT24C02", ToolVerifyExecute, LinkFault::kStall, kHalf,
       "Ошибка чтения USB!"},
      {"27C256 verify, stalled", "27C256", "M27C256B", ToolVerifyExecute, LinkFault::kStall, kHalf,
       "Ошибка чтения USB!"},
      {"W25Q16 read, a reply cut short", "W25Q16", "W25Q16", ToolReadExecute, LinkFault::kShortReply, kInto2MiBRead,
       "Ошибка чтения USB!"},
      {"24C02 chosen, the command queue overflowing", "24C02", "AT24C02", OverflowQueue, LinkFault::kNone, 1,
       "USB буфер полон! "},
  };
  for (const Interrupted& c : cases) {
    SCOPED_TRACE(c.what);
    NewProcess();
    std::filesystem::remove_all(xdg.ConfigFolderPath());
    ui.log.clear();
    ui.messages.clear();
    link.sim.recording = false;
    std::shared_ptr<SimChip> chip = Insert(c.chip);
    std::vector<uint8_t>& memory = MemoryOf(*chip);
    const bool read = c.command == ToolReadExecute;
    const std::vector<uint8_t> image = Pattern(memory.size(), 7);
    memory = read ? Pattern(memory.size(), 11) : image;
    std::vector<uint8_t> atEnd;

    std::optional<int> ended = Run([&] {
      ASSERT_TRUE(Choose(c.device));
      std::copy(image.begin(), image.end(), CodeBuffer);
      ProjectChangeFlags |= 1;  // as the operator's edit
      uint64_t cut = c.cutAfter;
      if (cut == kHalf) {
        const uint64_t before = link.sim.bulkWrites + link.sim.bulkReads;
        c.command();
        ASSERT_EQ(ErrorFlag, 0) << ui.LastLog();
        cut = (link.sim.bulkWrites + link.sim.bulkReads - before) / 2;
      }
      link.sim.PlanLinkFault(c.fault, cut);
      struct Snapshot {
        std::vector<uint8_t>& bytes;
        size_t size;
        ~Snapshot() { bytes.assign(CodeBuffer, CodeBuffer + size); }  // the buffer as the program ends
      } snapshot{atEnd, memory.size()};
      c.command();
      ADD_FAILURE() << "the command went on";
    });
    ASSERT_EQ(ended, 1);

    const std::string kept = Russian(read ? kWorkKeptAfterRead : kWorkKept);
    EXPECT_EQ(ui.messages, std::vector<std::string>{std::string(c.message) + "\n" + kept});
    if (c.command == OverflowQueue) { EXPECT_EQ(ui.LastLog(), c.message); }  // where it always went
    EXPECT_EQ(link.sim.PinsCarryingSupply(), std::vector<int>{});
    ASSERT_EQ(atEnd.size(), memory.size());
    EXPECT_TRUE(ImageOf(StartupProjectPath(), atEnd.size()) ==
                std::string(atEnd.begin(), atEnd.end()));
    if (read) {
      // Part chip, part the image of before: no chip image.
      EXPECT_TRUE(std::equal(memory.begin(), memory.begin() + 64, atEnd.begin()));
      EXPECT_FALSE(atEnd == memory);
      EXPECT_TRUE(std::equal(image.end() - 64, image.end(), atEnd.end() - 64));
    } else {
      EXPECT_TRUE(atEnd == image);
    }

    // Plugged in again (or, after the stall, powered anew), the next start finds the programmer.
    SimAttach();
    link.sim.stalled = false;
    NewProcess();
    ui.log.clear();
    ui.messages.clear();
    std::string device;
    std::vector<uint8_t> restored;
    EXPECT_EQ(Run([&] {
                device = DeviceName;
                restored.assign(CodeBuffer, CodeBuffer + memory.size());
              }),
              std::nullopt);
    EXPECT_EQ(ProgrammerModel, 2009);
    EXPECT_EQ(ui.driverDialogs, 0);
    EXPECT_EQ(ui.messages, std::vector<std::string>{});
    EXPECT_EQ(device, c.device);
    EXPECT_TRUE(restored == atEnd);
    std::vector<std::string> log = ui.LogTexts();
    std::vector<std::string> said = {Russian(kWorkRestored)};
    if (read) said.push_back(Russian(kRestoredReadCut));
    EXPECT_TRUE(std::search(log.begin(), log.end(), said.begin(), said.end()) != log.end()) << log.size();

    // The note is used up: the start after says nothing of it.
    NewProcess();
    ui.log.clear();
    Run([] {});
    log = ui.LogTexts();
    EXPECT_EQ(std::count(log.begin(), log.end(), Russian(kWorkRestored)), 0);
  }
}

// A write whose last transfers only send: a link that stalls after the last
// of them takes them silently, so the operation asks for one more reply before
// it may say it is done; none comes and the program ends as on any lost reply,
// the supplies off and the work kept.
TEST_F(LostLinkTest, AWriteEndingOnWritesIsNotDoneOnAStalledLink) {
  for (const char* device : {"PIC16F628A", "GAL16V8"}) {
    SCOPED_TRACE(device);
    NewProcess();
    std::filesystem::remove_all(xdg.ConfigFolderPath());
    ui.log.clear();
    ui.messages.clear();
    link.sim.recording = false;
    Insert(device);
    const auto transfers = [this] { return link.sim.bulkWrites + link.sim.bulkReads; };
    std::optional<int> ended = Run([&] {
      ASSERT_TRUE(Choose(device));
      ProjectChangeFlags |= 1;
      // The module alone ends on writes.
      ASSERT_EQ(CheckPinContact(GndPin, 0, PinMask), kContactGood);
      uint64_t before = transfers();
      ASSERT_EQ(CurrentEntry(kOpWrite, CodeBuffer, Options, nullptr), 0) << ui.LastLog();
      ASSERT_LT(link.sim.transfersToLastAnswer - before, transfers() - before);
      // The write as the shell runs it, whole, on a fresh chip: its last
      // transfer is the reply it asks for after them.
      link.sim.RemoveChip();
      Insert(device);
      before = transfers();
      ToolWriteExecute();
      ASSERT_EQ(ErrorFlag, 0) << ui.LastLog();
      const uint64_t whole = transfers() - before;
      ASSERT_EQ(link.sim.transfersToLastAnswer - before, whole) << "no reply asked for after the writes";
      // Again on a fresh chip, the link stalling after the writes.
      link.sim.RemoveChip();
      Insert(device);
      link.sim.PlanLinkFault(LinkFault::kStall, whole - 1);
      ToolWriteExecute();
      ADD_FAILURE() << "the write went on: " << ui.LastLog();
    });
    EXPECT_EQ(ended, 1);
    EXPECT_EQ(ui.messages, std::vector<std::string>{"Ошибка чтения USB!\n" + Russian(kWorkKept)});
    EXPECT_EQ(link.sim.PinsCarryingSupply(), std::vector<int>{});
    link.sim.stalled = false;
  }
}

// The factory calibration of a PIC in the socket, as the tests below see it:
// the OSCCAL word (the last program word), the band-gap bits of the mid-range
// parts and the backup copy of the baseline ones.
struct Calibration {
  uint32_t lastWord = 0;  // the OSCCAL word's word address
  uint16_t osccal = 0;
  int32_t bandGap = -1;  // configuration bits 13:12, -1 without
  std::function<bool()> kept;
};

Calibration CalibrationOf(const std::shared_ptr<SimChip>& chip) {
  if (auto midrange = std::dynamic_pointer_cast<PicMidrange>(chip)) {
    const PicMidrangePart& part = midrange->part();
    return {part.calibrationAddress, part.factoryCalibration, int32_t(part.factoryBandGap & part.bandGapMask),
            [midrange] { return midrange->CalibrationKept(); }};
  }
  auto baseline = std::dynamic_pointer_cast<PicBaseline>(chip);
  const uint16_t osccal = baseline->part().factoryCalibration;
  return {baseline->OscCalAddress(), osccal, -1,
          [baseline, osccal] { return baseline->CalibrationKept() && baseline->backupCalibration == osccal; }};
}

uint16_t WordAt(const std::string& bytes, uint32_t word) {
  if (bytes.size() < 2 * size_t(word) + 2) return 0;
  return uint16_t(uint8_t(bytes[2 * word]) | uint8_t(bytes[2 * word + 1]) << 8);
}

// Options [0] as a project file keeps it.
int32_t GridWordOf(const std::string& project) {
  std::istringstream lines(ReadWholeFile(project));
  std::string line;
  for (int k = 0; k <= 6 && std::getline(lines, line); ++k) {
  }
  return int32_t(std::strtol(line.c_str(), nullptr, 10));
}

// An erase that takes the chip's factory calibration with it, cut by the link
// at the transfer that carries the bulk erase and, unplugged, at the last
// transfer before the chip has it all back: the chip keeps its
// calibration, or the work kept for the next start holds it (the OSCCAL word
// in the buffer's last word, the band-gap bits in the grid's configuration
// word) and the log named it; that start's erase gives it back. The buffer's
// last word held no calibration of the operator's that could stand in.
TEST_F(LostLinkTest, AnEraseCutShortKeepsTheChipsCalibrationForTheNextStart) {
  const struct {
    const char* chip;
    const char* device;
    LinkFault fault;  // besides the unplugged cable
  } cases[] = {
      {"PIC12F629", "PIC12F629", LinkFault::kShortReply},  // PIC12F
      {"PIC16F676", "PIC16F676", LinkFault::kStall},       // PIC16F630
      {"PIC16F505", "PIC16F505", LinkFault::kShortReply},  // PIC16F5XX
      {"PIC12F509", "PIC12F509(OSCCAL)", LinkFault::kStall},  // P12F508
      {"PIC10F200", "PIC10F200-PDIP8", LinkFault::kShortReply},  // P10F200
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.device);
    std::shared_ptr<SimChip> chip;
    // A run with a fresh chip, its program memory not blank, whose erase the
    // link cuts `cut` transfers in (0: never); the transfers it took.
    const auto eraseCut = [&](LinkFault fault, uint64_t cut) {
      SimAttach();
      link.sim.stalled = false;
      link.sim.errors.clear();
      NewProcess();
      std::filesystem::remove_all(xdg.ConfigFolderPath());
      ui.log.clear();
      ui.messages.clear();
      chip = Insert(c.chip);
      if (auto midrange = std::dynamic_pointer_cast<PicMidrange>(chip)) midrange->program[0] = 0;
      if (auto baseline = std::dynamic_pointer_cast<PicBaseline>(chip)) baseline->program[0] = 0;
      uint64_t took = 0;
      std::optional<int> ended = Run([&] {
        ASSERT_TRUE(Choose(c.device));
        std::fill(CodeBuffer, CodeBuffer + 0x1000, uint8_t{0xFF});
        const uint64_t before = link.sim.bulkWrites + link.sim.bulkReads;
        if (cut != 0) link.sim.PlanLinkFault(fault, cut);
        ToolEraseExecute();
        took = link.sim.bulkWrites + link.sim.bulkReads - before;
        if (cut != 0) ADD_FAILURE() << "the erase went on";
      });
      EXPECT_EQ(ended, cut != 0 ? std::optional<int>(1) : std::nullopt);
      return took;
    };
    const auto programErased = [&] {
      if (auto midrange = std::dynamic_pointer_cast<PicMidrange>(chip)) return midrange->program[0] == 0x3FFF;
      return std::dynamic_pointer_cast<PicBaseline>(chip)->program[0] == 0xFFF;
    };

    const uint64_t transfers = eraseCut(LinkFault::kNone, 0);
    ASSERT_TRUE(programErased());
    // The first cut in [low, high) at which `done` holds, high when none;
    // `done` holds from some cut on.
    const auto firstCut = [&](uint64_t low, uint64_t high, const std::function<bool()>& done) {
      while (low < high) {
        const uint64_t mid = (low + high) / 2;
        eraseCut(LinkFault::kUnplug, mid);
        if (done()) {
          high = mid;
        } else {
          low = mid + 1;
        }
      }
      return low;
    };
    // The transfer that carries the bulk erase, and the first after it whose
    // cut leaves the chip its calibration.
    const uint64_t bulkErase = firstCut(1, transfers, programErased);
    const uint64_t back = firstCut(bulkErase, transfers, [&] { return CalibrationOf(chip).kept(); });

    std::set<std::vector<uint16_t>> statesSeen;  // of the chip where it lost its calibration
    int lost = 0;
    const auto cutAt = [&](LinkFault fault, uint64_t cut) {
      SCOPED_TRACE("cut after transfer " + std::to_string(cut) + " of " + std::to_string(transfers) +
                   (fault == LinkFault::kUnplug ? ", unplugged" : ""));
      eraseCut(fault, cut);
      const Calibration calibration = CalibrationOf(chip);
      if (calibration.kept()) return;
      ++lost;
      char value[16];
      std::snprintf(value, sizeof value, "OSCCAL=%04X", unsigned(calibration.osccal));
      const std::vector<std::string> log = ui.LogTexts();
      EXPECT_TRUE(std::any_of(log.begin(), log.end(),
                              [&](const std::string& line) { return line.find(value) != std::string::npos; }));
      EXPECT_EQ(WordAt(ImageOf(StartupProjectPath(), 2 * (calibration.lastWord + 1)), calibration.lastWord),
                calibration.osccal);
      if (calibration.bandGap >= 0) {
        EXPECT_EQ(GridWordOf(StartupProjectPath()) & 0x3000, calibration.bandGap);
      }

      // Each state the chip was left in once: the next start gives it back.
      std::vector<uint16_t> state;
      if (auto midrange = std::dynamic_pointer_cast<PicMidrange>(chip)) {
        state = {midrange->program[calibration.lastWord], midrange->config};
      } else {
        auto baseline = std::dynamic_pointer_cast<PicBaseline>(chip);
        state = {baseline->program[calibration.lastWord], baseline->backupCalibration};
      }
      if (!statesSeen.insert(state).second) return;
      SimAttach();
      link.sim.stalled = false;
      link.sim.errors.clear();
      NewProcess();
      ui.log.clear();
      EXPECT_EQ(Run([&] {
                  EXPECT_EQ(DeviceName, c.device);
                  ToolEraseExecute();
                  EXPECT_EQ(ErrorFlag, 0) << ui.LastLog();
                }),
                std::nullopt);
      EXPECT_TRUE(calibration.kept());
    };
    cutAt(c.fault, bulkErase);
    cutAt(LinkFault::kUnplug, bulkErase);
    // The last cut before the chip has it all back: between the steps that put it back.
    if (back - 1 > bulkErase) cutAt(LinkFault::kUnplug, back - 1);
    EXPECT_GT(lost, 0) << "no cut fell between the bulk erase and the calibration put back";
  }
}

// A chip selection the program does not survive (its configuration file is
// missing on a model that loads files by the old road): the start-up project
// keeps the chip chosen before, with its options and buffer, so that the next
// start does not select the chip that ended this one.
TEST_F(LostLinkTest, ASelectionThatEndsTheProgramKeepsTheChipChosenBefore) {
  link.sim.SetIdentity(2004, "4.00");
  TempFolder folder;  // the program folder, with only the 24C02's configuration file
  std::filesystem::create_directories(folder.Path() / "BLib");
  const std::string programFolder = ExecutableFolder();
  std::filesystem::copy_file(programFolder + "device77.lst", folder.File("device77.lst"));
  std::filesystem::copy_file(programFolder + "BLib/i2c24c.bit", folder.File("BLib/i2c24c.bit"));
  Insert("24C02");
  const std::vector<uint8_t> image = Pattern(256, 5);
  int32_t options[kOptionCount];

  EXPECT_EQ(Run([&] {
              ProgramFolder = folder.Path().string() + "/";
              ASSERT_TRUE(Choose("AT24C02"));
              std::copy(image.begin(), image.end(), CodeBuffer);
              ProjectChangeFlags |= 1;
              Options[64] = 0x5A;  // as the operator's choice on the word grid
              std::copy(Options, Options + kOptionCount, options);
              Choose("AT27C256R");
              ADD_FAILURE() << "the selection went on";
            }),
            1);
  EXPECT_EQ(ui.messages, std::vector<std::string>{"Не найден .bit файл!\n" + Russian(kWorkKept)});

  NewProcess();
  ui.messages.clear();
  std::string device;
  std::vector<uint8_t> restored;
  std::vector<int32_t> restoredOptions;
  EXPECT_EQ(Run([&] {
              device = DeviceName;
              restored.assign(CodeBuffer, CodeBuffer + image.size());
              restoredOptions.assign(Options, Options + kOptionCount);
            }),
            std::nullopt);
  EXPECT_EQ(ui.messages, std::vector<std::string>{});
  EXPECT_EQ(device, "AT24C02");
  EXPECT_TRUE(restored == image);
  EXPECT_EQ(restoredOptions, std::vector<int32_t>(options, options + kOptionCount));
}

}  // namespace

// Straight at the forced end, without a run of the program.
namespace {

class KeptWorkTest : public testing::Test {
 protected:
  void SetUp() override {
    ResetStartup();
    ResetShellState();
    ResetRegistryState();
    SettingsPath = xdg.ConfigFolderPath() + kSettingsFileName;
    std::filesystem::create_directories(xdg.ConfigFolderPath());
    std::ofstream(StartupProjectPath(), std::ios::binary) << kOld;
  }
  void TearDown() override {
    InstallWorkKeeper(KeepWorkAtEnd);  // as the test main left it
    ResetStartup();
    ResetShellState();
  }
  int End() {
    try {
      EndOnLinkFailure("Ошибка чтения!");
    } catch (const ProcessEnded& ended) {
      return ended.code;
    }
    return -1;
  }
  bool Untouched() const { return ReadWholeFile(StartupProjectPath()) == kOld; }

  const std::string kOld = "the start-up project of before";
  XdgScope xdg;
  RecordingUiScope scope;
  RecordingUi& ui = scope.ui;
};

// Before start-up has loaded the start-up project, the one on disk is the
// latest work; with nothing loaded there is nothing to keep; with the
// keep-project option off a close keeps no project either. Without the
// shell's keeper (the link alone) the end is the same, keeping nothing.
TEST_F(KeptWorkTest, NothingIsKeptBeforeStartUpNorWhenNothingWasLoaded) {
  const struct {
    const char* what;
    bool startupDone;
    int32_t changes;
    bool keepOption;
    bool keeper;
    bool kept;
  } cases[] = {
      {"start-up under way", false, 1, true, true, false},
      {"nothing loaded", true, 0, true, true, false},
      {"keep-project option off", true, 1, false, true, false},
      {"no keeper installed", true, 1, true, false, false},
      {"an edited buffer", true, 1, true, true, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ResetStartup();
    ui.messages.clear();
    InstallWorkKeeper(c.keeper ? KeepWorkAtEnd : nullptr);
    if (c.startupDone) StartupFinished(false);
    ProjectChangeFlags = c.changes;
    OptionTicks[kOptionKeepProject] = c.keepOption;
    EXPECT_EQ(End(), 1);
    EXPECT_EQ(Untouched(), !c.kept);
    EXPECT_EQ(std::filesystem::exists(ChangeFileExt(StartupProjectPath(), ".kept")), c.kept);
    EXPECT_EQ(ui.messages, std::vector<std::string>{c.kept ? "Ошибка чтения!\n" + Russian(kWorkKept) : "Ошибка чтения!"});
    std::filesystem::remove(ChangeFileExt(StartupProjectPath(), ".kept"));
    std::ofstream(StartupProjectPath(), std::ios::binary) << kOld;
  }

  // A failure told in the log gets a message box for the kept line; each half
  // in the operator's language.
  LanguageFlag = 1;
  ProjectChangeFlags = 1;
  ui.messages.clear();
  ui.log.clear();
  try {
    EndOnLinkFailure("USB буфер полон! *USB buf溢出", FailureShown::kLog);
  } catch (const ProcessEnded&) {
  }
  EXPECT_EQ(ui.LogTexts(), std::vector<std::string>{"USB buf溢出"});
  EXPECT_EQ(ui.messages, std::vector<std::string>{"USB buf溢出\n工作已保存, 下次启动时恢复."});
}

class KeptWorkDeathTest : public KeptWorkTest {
 protected:
  void SetUp() override {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    KeptWorkTest::SetUp();
  }
};

// A full disk at the forced end: the save fails, the start-up project of
// before stays whole, and the program still ends with its message.
TEST_F(KeptWorkDeathTest, AStartupProjectThatCannotBeWrittenAtTheEndKeepsTheOldOne) {
  const std::string old(0x100000, 'O');
  std::ofstream(StartupProjectPath(), std::ios::binary) << old;
  EXPECT_EXIT(
      {
        SetEndProcessHook(nullptr);
        std::signal(SIGXFSZ, SIG_IGN);
        rlimit files{};
        getrlimit(RLIMIT_FSIZE, &files);
        files.rlim_cur = 4096;
        setrlimit(RLIMIT_FSIZE, &files);
        StartupFinished(false);
        CodeEnd = 0xFFFFF;
        ProjectChangeFlags = 1;
        EndOnLinkFailure("Ошибка чтения!");
      },
      testing::ExitedWithCode(1), "");
  EXPECT_TRUE(ReadWholeFile(StartupProjectPath()) == old);
  EXPECT_FALSE(std::filesystem::exists(ChangeFileExt(StartupProjectPath(), ".kept")));
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(xdg.ConfigFolderPath()), {}), 1);
}

}  // namespace
