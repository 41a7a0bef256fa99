/*
 * Turns the authored device source into one text per declared list, along with errors, category
 * captions and device records. The source is read once: directives declare the lists and set the
 * current restriction, while list lines are checked and copied to the lists that show their
 * category. A bad line is noted and reading goes on, so one run can report several. After the last
 * line each list is put together, roots first, and closed with its end mark.
 */
#include "catalogue/list_source.h"

#include <algorithm>
#include <set>
#include <sstream>

#include "catalogue/device_list.h"

namespace {

// The tree dialog looks for its roots among the first lines only.
constexpr size_t kMaxRoots = 20;

// Roots and body are gathered apart because the roots come first in the finished text, wherever
// the source has them.
struct List {
  std::string name;
  std::set<std::string> codes;
  std::vector<std::string> roots;
  std::vector<std::string> body;
};

bool KnownCode(const std::string& code) {
  return std::any_of(std::begin(CategoryCodes), std::end(CategoryCodes), [&](const char* c) { return code == c; });
}

std::vector<std::string> Words(const std::string& line) {
  std::istringstream in(line);
  std::vector<std::string> words;
  for (std::string w; in >> w;) words.push_back(w);
  return words;
}

// Why a list line would not reach the readers whole, or "".
std::string Unreadable(const std::string& line) {
  if (line.size() > kListLineLimit) return "is longer than " + std::to_string(kListLineLimit) + " characters";
  for (unsigned char c : line)
    if (c < 0x20 || c > 0x7E) return "holds a byte outside printable ASCII";
  // Run passes on no empty line, so there is a first character to look at.
  if (line[0] == '/' || line[0] == '-' || line[0] == ' ') return "would be read as a comment";
  return "";
}

// The restriction and the last maker header carry over from line to line, so the order of the
// source decides where a device line goes.
class Builder {
 public:
  DeviceLists Run(std::istream& source) {
    std::string line;
    // Blank lines and notes count too, so the number in an error is the line's place in the
    // source.
    for (number_ = 1; std::getline(source, line); ++number_) {
      // With CRLF line ends getline leaves the '\r', which Unreadable would refuse as a control
      // byte.
      if (!line.empty() && line.back() == '\r') line.pop_back();
      if (line.empty() || line[0] == ';') continue;
      if (line[0] == '@')
        Directive(line);
      else
        ListLine(line);
    }
    // Goes past Error because this fault belongs to no single line.
    if (lists_.empty()) result_.errors.push_back("no @list declares a list file");
    for (const auto& list : lists_) Finish(list);
    // The result is moved out, so a Builder serves for one run.
    return std::move(result_);
  }

 private:
  void Error(const std::string& what) { result_.errors.push_back("line " + std::to_string(number_) + ": " + what); }

  List* Find(const std::string& name) {
    for (auto& list : lists_)
      if (list.name == name) return &list;
    return nullptr;
  }

  void Directive(const std::string& line) {
    auto words = Words(line);
    if (words[0] == "@list") {
      // Lines are copied as they are read, so a list declared later would lack the earlier ones.
      if (sawListLine_) return Error("@list after the first list line");
      if (words.size() < 3) return Error("@list needs a file name and category codes");
      if (Find(words[1])) return Error("list " + words[1] + " declared twice");
      // Stored only after all its codes pass; a refused @list declares nothing, and an @only
      // naming it is then refused as well.
      List list{words[1], {}, {}, {}};
      for (size_t i = 2; i < words.size(); ++i) {
        if (!KnownCode(words[i]) && words[i] != "ALL") return Error("unknown category code " + words[i]);
        list.codes.insert(words[i]);
      }
      lists_.push_back(std::move(list));
    } else if (words[0] == "@only") {
      // Each @only replaces the one before it, and without names it leaves the set empty, which
      // lifts the restriction.
      only_.clear();
      for (size_t i = 1; i < words.size(); ++i) {
        if (!Find(words[i])) return Error("@only names an undeclared list " + words[i]);
        only_.insert(words[i]);
      }
    } else {
      Error("unknown directive " + words[0]);
    }
  }

  void ListLine(const std::string& line) {
    // Set before the checks, so even a refused list line ends the declarations.
    sawListLine_ = true;
    if (auto why = Unreadable(line); !why.empty()) return Error("the line " + why);
    switch (KindOfLine(line)) {
      case ListLineKind::CategoryRoot: {
        // "$#ALL Everything" gives the code "ALL" from characters 2 to 4 and the caption
        // "Everything" from character 6.
        std::string code = line.substr(2, 3);
        if (!KnownCode(code) && code != "ALL") return Error("root of unknown category " + code);
        for (auto& list : lists_)
          if (list.codes.count(code)) list.roots.push_back(line);
        if (line.size() > 6) result_.categories.emplace_back(code, line.substr(6));
        return;
      }
      case ListLineKind::MakerHeader: {
        std::string code = line.substr(1, 3);
        if (!KnownCode(code)) return Error("maker header of unknown category " + code);
        // Six characters are the least: '#', three of code, '-' and one of maker.
        if (line.size() < 6 || line[4] != '-') return Error("a maker header reads #CODE-Maker");
        header_ = line;
        for (auto& list : lists_)
          if (list.codes.count(code)) list.body.push_back(line);
        return;
      }
      case ListLineKind::Device: {
        std::string code = line.substr(0, 3);
        if (!KnownCode(code)) return Error("device line of unknown category " + code);
        auto device = ParseListedDevice(line);
        if (!device || device->name.empty()) return Error("a device line reads CODE Maker Name,KEY variant ...");
        if (device->tail.find(' ') == std::string::npos) return Error("no blank after the family key");
        // A header groups the device lines that follow it.
        if (header_ != "#" + code + "-" + device->maker)
          return Error("device line of " + code + " " + device->maker + " not under the header #" + code + "-" +
                       device->maker);
        // The key is the tail up to its first blank, which the check above made sure of.
        SourceDevice shown{code, device->maker, device->name, device->tail.substr(0, device->tail.find(' ')), {}, {}};
        for (auto& list : lists_) {
          if (!list.codes.count(code)) continue;
          if (!only_.empty() && !only_.count(list.name)) {
            // With lists A and B both showing the code and "@only A" in force, A gets the line,
            // lists becomes {A} and notIn {B}.
            shown.notIn.push_back(list.name);
            continue;
          }
          list.body.push_back(line);
          if (!only_.empty()) shown.lists.push_back(list.name);
        }
        // A line no list takes shows nowhere, so the documentation leaves it out too.
        if (!only_.empty() && shown.lists.empty()) return;
        if (shown.notIn.empty()) shown.lists.clear();  // "@only" naming every list that shows it
        result_.devices.push_back(std::move(shown));
        return;
      }
    }
  }

  void Finish(const List& list) {
    // A list with no root or more than 20 yields an error and no file; the other lists are still
    // made.
    if (list.roots.empty() || list.roots.size() > kMaxRoots) {
      result_.errors.push_back(list.name + ": " + std::to_string(list.roots.size()) + " category roots, 1 to " +
                               std::to_string(kMaxRoots) + " wanted");
      return;
    }
    std::string text = "// Made from devices.src when the program is built.\n";
    for (const auto& l : list.roots) text += l + "\n";
    for (const auto& l : list.body) text += l + "\n";
    // The readers tell a whole list by this last line.
    text += DeviceListEndMark(size_t(std::count(text.begin(), text.end(), '\n'))) + "\n";
    result_.files.emplace_back(list.name, std::move(text));
  }

  DeviceLists result_;
  std::vector<List> lists_;
  std::set<std::string> only_;
  std::string header_;  // the last maker header
  bool sawListLine_ = false;
  int number_ = 0;
};

}  // namespace

DeviceLists BuildDeviceLists(std::istream& source) { return Builder().Run(source); }
