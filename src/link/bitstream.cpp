#include "link/bitstream.h"

#include <filesystem>
#include <fstream>
#include <optional>
#include <vector>

#include "ground/shell_state.h"
#include "ground/ui_services.h"
#include "link/commands.h"
#include "link/link_failure.h"
#include "link/link_state.h"
#include "link/pin_map.h"
#include "link/power_pins.h"

std::string LastBitstreamName = kNoBitstream;

namespace {

namespace fs = std::filesystem;

constexpr size_t kHeaderLimit = 100;  // the header ends before the first 0xFF within these
constexpr size_t kPacketData = 60;
constexpr size_t kNewRoadPackets = 533;
constexpr size_t kOldRoadPackets = 136;
constexpr size_t kWaitBoxEvery = 256;

// Models that check for their FPGA first and take the whole file in one write.
bool NewRoad(int model) {
  return model == 2006 || model == 2007 || model == 2009 || model == 2049 || model >= 3000;
}

bool SameNoCase(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

// The file as named; failing that, the one in the folder whose name differs only
// in case (the modules spell names as they were on a case-blind file system).
std::optional<fs::path> Locate(const std::string& folder, const std::string& name) {
  std::error_code ec;
  fs::path exact = fs::path(folder) / name;
  if (fs::is_regular_file(exact, ec)) return exact;
  std::optional<fs::path> found;
  fs::directory_iterator it(folder, ec), end;
  for (; !ec && it != end; it.increment(ec)) {
    const fs::path& candidate = it->path();
    if (!SameNoCase(candidate.filename().string(), name) || !fs::is_regular_file(candidate, ec)) continue;
    if (!found || candidate < *found) found = candidate;  // the same pick on every run
  }
  return found;
}

enum class ReadResult { kMissing, kEmpty, kTooLong, kOk };

// The configuration data of a bitstream file: from the first 0xFF within its
// first 100 bytes to its end (from byte 99 when there is none).
ReadResult ReadConfiguration(const std::string& folder, const std::string& name, size_t maxPackets,
                             std::vector<uint8_t>& data) {
  std::optional<fs::path> path = Locate(folder, name);
  if (!path) return ReadResult::kMissing;
  std::ifstream file(*path, std::ios::binary);
  if (!file) return ReadResult::kMissing;

  const size_t maxData = maxPackets * kPacketData;
  std::vector<uint8_t> bytes(kHeaderLimit + maxData + 1);  // enough to tell an over-long file
  file.read(reinterpret_cast<char*>(bytes.data()), std::streamsize(bytes.size()));
  bytes.resize(size_t(file.gcount()));

  size_t start = 0;
  while (start < kHeaderLimit && start < bytes.size() && bytes[start] != 0xFF) ++start;
  if (start == kHeaderLimit) start = kHeaderLimit - 1;
  if (start >= bytes.size()) return ReadResult::kEmpty;  // nothing but header

  data.assign(bytes.begin() + std::ptrdiff_t(start), bytes.end());
  return data.size() > maxData ? ReadResult::kTooLong : ReadResult::kOk;
}

// Refuses a file that holds no configuration or more than the programmer takes.
bool Usable(ReadResult result, const std::string& name) {
  switch (result) {
    case ReadResult::kEmpty:
      ShowMsg("Пустой .bit файл: " + name + "*.bit文件为空: " + name);
      return false;
    case ReadResult::kTooLong:
      ShowMsg("Слишком длинный .bit файл: " + name + "*.bit文件太长: " + name);
      return false;
    default:
      return true;
  }
}

// Packets 0x0E 0x22 0 0 + 60 bytes; the last one is the packet in which the data
// ran out, so data of a multiple of 60 bytes ends with an all-zero packet.
size_t PacketCount(size_t dataSize, size_t maxPackets) {
  size_t count = dataSize / kPacketData + 1;
  return count < maxPackets ? count : maxPackets;
}

void QueuePacket(const std::vector<uint8_t>& data, size_t k) {
  PutCmd4(0x0E, 0x22, 0x00, 0x00);
  for (size_t j = 0; j < kPacketData; ++j) {
    size_t i = k * kPacketData + j;
    PutCmd1(i < data.size() ? data[i] : 0x00);
  }
}

void LoadNewRoad(const std::string& folder, const std::string& name) {
  const std::string path = ProgramFolder + folder + name;
  if (path == LastBitstreamName) return;  // already loaded
  // From here on the configuration the FPGA holds is not the one asked for until
  // this load succeeds: the contact check refuses to let the chip's operations run.
  LastBitstreamName = kNoBitstream;
  std::vector<uint8_t> data;
  ReadResult result = ReadConfiguration(ProgramFolder + folder, name, kNewRoadPackets, data);
  if (result == ReadResult::kMissing) {
    ShowMsg("Не найден .bit файл!");
    return;
  }
  if (!Usable(result, name)) return;

  SendParam(0x21, 0);
  if (ReadReply64(ReplyBuffer) == 0) {
    LogLine("Отсутствует FPGA!");
    return;
  }
  const size_t packets = PacketCount(data.size(), kNewRoadPackets);
  for (size_t k = 0; k < packets; ++k) {
    if (k % kWaitBoxEvery == 0) ShowWaitBox();
    QueuePacket(data, k);
  }
  FlushCommands();
  HideWaitBox();
  LastBitstreamName = path;
}

void LoadOldRoad(const std::string& name) {
  const std::string folder = BitstreamFolder();
  LastBitstreamName = kNoBitstream;  // until this load succeeds
  std::vector<uint8_t> data;
  ReadResult result = ReadConfiguration(ProgramFolder + folder, name, kOldRoadPackets, data);
  if (result == ReadResult::kMissing) EndOnLinkFailure("Не найден .bit файл!");
  if (!Usable(result, name)) return;

  SendParam(0x21, 0);
  const size_t packets = PacketCount(data.size(), kOldRoadPackets);
  for (size_t k = 0; k < packets; ++k) {
    QueuePacket(data, k);
    FlushCommands();
  }
  SendParam(0x23, 0);
  if (ReadReply64(ReplyBuffer) == 0) {
    LogLine("Load bit status error!(FPGA bit status error!)");
  } else {
    // Recorded here too: the contact check waits for a loaded configuration.
    LastBitstreamName = ProgramFolder + folder + name;
  }
  SetVppPin(0);
}

}  // namespace

std::string BitstreamFolder() {
  const int model = Model();
  const uint8_t digit = FirmwareMajor();
  if (digit >= '5' || model <= 853) return "";
  if (!NewRoad(model)) return "BLib/";
  if (digit < '2') return "BLib2/";
  if (digit == '2') return "BLib3/";
  return "BLib4/";
}

void LoadFpgaBitstream(const std::string& name) {
  if (FirmwareMajor() >= '5') {
    // A name without a map leaves the fallback map in the programmer: not the
    // chip's wiring, so nothing may run on it.
    LastBitstreamName = SelectPinMap(name) ? kPinMapPrefix + name : kNoBitstream;
    return;
  }
  const int model = Model();
  if (model < 853) return;
  SetPinTestMode(0);
  if (model == 853) return;
  if (NewRoad(model)) {
    LoadNewRoad(BitstreamFolder(), name);
  } else {
    LoadOldRoad(name);
  }
}

bool TakesConfiguration() { return Model() > 853 || FirmwareMajor() >= '5'; }

BuiltInLogic ProgrammerBuiltInLogic() {
  if (Model() <= 0 || TakesConfiguration()) return BuiltInLogic::kNone;
  return Model() == 853 ? BuiltInLogic::kSocketPins : BuiltInLogic::kSpiEngine;
}

bool RunsOnProgrammer(BuiltInLogic builtIn) {
  // With no programmer a chip may still be chosen, to edit and keep its image.
  if (Model() <= 0 || TakesConfiguration()) return true;
  return builtIn != BuiltInLogic::kNone && builtIn == ProgrammerBuiltInLogic();
}

bool ConfigurationLoaded() { return LastBitstreamName != kNoBitstream || !TakesConfiguration(); }

void ResetBitstream() { LastBitstreamName = kNoBitstream; }
