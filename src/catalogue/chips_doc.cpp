/*
 * Turns a device source and a notes stream into the text of one Markdown document. The mistakes of
 * both inputs gather in one list, and a single one ends the work before text is written. Otherwise
 * the devices are gathered into families, the families go under the heading of their home
 * category, and each is followed by the notes that name its key. Notes that match no family close
 * the document.
 */
#include "catalogue/chips_doc.h"

#include <algorithm>
#include <map>
#include <set>
#include <string_view>
#include <utility>

#include "catalogue/list_source.h"

namespace {

struct Note {
  std::vector<std::string> keys;
  std::string text;
};

struct Notes {
  std::string opening;
  std::vector<Note> byKeys;  // in the notes' order
};

// Takes newlines off both ends only; blanks and inner empty lines stay. Text made of newlines
// alone gives "", which callers test to leave a note out.
std::string Trimmed(const std::string& text) {
  size_t first = text.find_first_not_of('\n');
  if (first == std::string::npos) return "";
  return text.substr(first, text.find_last_not_of('\n') - first + 1);
}

std::vector<std::string> Words(const std::string& line) {
  std::vector<std::string> words;
  for (size_t at = 0; (at = line.find_first_not_of(' ', at)) != std::string::npos;) {
    // At the last word find gives npos, the largest size_t, so min turns it into the line's end. "
    // A  B" gives "A" from [1, 2) and "B" from [4, 5).
    size_t end = std::min(line.find(' ', at), line.size());
    words.push_back(line.substr(at, end - at));
    at = end;
  }
  return words;
}

Notes ReadNotes(std::istream& in, std::vector<std::string>& errors) {
  Notes notes;
  // Where the next plain line goes: the opening until the first heading, then the text of the
  // latest section.
  std::string* into = &notes.opening;
  std::string line;
  for (int number = 1; std::getline(in, line); ++number) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    // The blank after "###" is needed: "####" or "###KEY" stays ordinary text of the current
    // section.
    if (line.rfind("### ", 0) == 0 || line == "###") {
      auto keys = Words(line.substr(3));
      if (keys.empty()) {
        errors.push_back("notes line " + std::to_string(number) + ": a family note opens with \"### KEY...\"");
        continue;
      }
      notes.byKeys.push_back({std::move(keys), ""});
      // Taken anew after every push_back, which may move the notes to new storage and leave the
      // old pointer dangling.
      into = &notes.byKeys.back().text;
      continue;
    }
    *into += line + "\n";
  }
  notes.opening = Trimmed(notes.opening);
  for (auto& note : notes.byKeys) note.text = Trimmed(note.text);
  return notes;
}

// Names such as "27C1024-W*P44" or "PIC16F628A(87XA)" shown as written.
std::string Escaped(std::string_view text) {
  std::string out;
  for (char c : text) {
    if (std::string_view("\\`*_[]<>#|").find(c) != std::string_view::npos) out += '\\';
    out += c;
  }
  return out;
}

std::string Joined(const std::vector<std::string>& items, const char* separator) {
  std::string out;
  for (const auto& item : items) out += (out.empty() ? "" : separator) + item;
  return out;
}

// One line of a family: the chips of one maker, category and set of lists.
struct Group {
  std::string category, maker;
  // lists is part of what makes a group; notIn is not compared and comes from the group's first
  // device.
  std::vector<std::string> lists, notIn;
  std::vector<std::string> names;
};

struct Family {
  std::string key, home;  // home: the category it first appears in
  std::vector<Group> groups;
};

// Keeps families, groups and names in the order the devices first show them. The map holds
// positions rather than pointers, since the vector moves its elements as it grows.
std::vector<Family> Families(const std::vector<SourceDevice>& devices) {
  std::vector<Family> families;
  std::map<std::string, size_t> index;
  for (const auto& d : devices) {
    // The size before the push is the new family's position, so at->second is right for a new key
    // and a known one alike.
    auto [at, added] = index.try_emplace(d.key, families.size());
    if (added) families.push_back({d.key, d.category, {}});
    auto& groups = families[at->second].groups;
    auto group = std::find_if(groups.begin(), groups.end(), [&](const Group& g) {
      return g.category == d.category && g.maker == d.maker && g.lists == d.lists;
    });
    // insert may move the groups, so the iterator it returns replaces the old one.
    if (group == groups.end()) group = groups.insert(groups.end(), {d.category, d.maker, d.lists, d.notIn, {}});
    if (std::find(group->names.begin(), group->names.end(), d.name) == group->names.end())
      group->names.push_back(d.name);
  }
  return families;
}

std::string FamilyText(const Family& family, const std::map<std::string, std::string>& captions) {
  std::string text = "### " + Escaped(family.key) + "\n\n";
  for (const auto& g : family.groups) {
    // With 5 lists that carry the chips and 2 that do not, the label names the 2 after "not in";
    // at equal counts it names those that carry them.
    std::string label = Escaped(g.maker);
    if (g.category != family.home) label += " (" + captions.at(g.category) + ")";
    // Whichever is shorter: the lists that carry them or those that do not.
    if (!g.lists.empty())
      label += g.notIn.size() < g.lists.size() ? ", not in " + Joined(g.notIn, ", ") : ", only in " + Joined(g.lists, ", ");
    std::vector<std::string> names;
    for (const auto& n : g.names) names.push_back(Escaped(n));
    text += "- " + label + ": " + Joined(names, ", ") + "\n";
  }
  return text;
}

}  // namespace

ChipsDoc MakeChipsDoc(std::istream& source, std::istream& notesIn) {
  ChipsDoc doc;
  DeviceLists lists = BuildDeviceLists(source);
  doc.errors = lists.errors;
  Notes notes = ReadNotes(notesIn, doc.errors);
  // Checked after both readers, so one run reports the mistakes of both inputs; text is then still
  // empty.
  if (!doc.errors.empty()) return doc;

  std::map<std::string, std::string> captions(lists.categories.begin(), lists.categories.end());
  // A category without a root is captioned with its own code. This gives every category in use an
  // entry, which the captions.at calls here and in FamilyText need, as at throws on a missing key.
  for (const auto& d : lists.devices) captions.try_emplace(d.category, d.category);
  std::vector<Family> families = Families(lists.devices);
  std::set<std::string> keysWithLines;
  for (const auto& f : families) keysWithLines.insert(f.key);

  std::string& text = doc.text;
  text = "# Supported chips\n\n<!-- Made by " + std::string(kChipsDocCommand) +
         " from data/devices.src and docs/chips-notes.md: edit those, not this file. -->\n";
  if (!notes.opening.empty()) text += "\n" + notes.opening + "\n";

  std::vector<std::string> order;  // categories, the roots' order first
  auto addCategory = [&](const std::string& code) {
    if (std::find(order.begin(), order.end(), code) == order.end()) order.push_back(code);
  };
  for (const auto& [code, caption] : lists.categories) addCategory(code);
  // Home categories that have no root come after all the roots, in family order.
  for (const auto& f : families) addCategory(f.home);
  for (const auto& code : order) {
    bool headed = false;
    for (const auto& f : families) {
      if (f.home != code) continue;
      // Written at the first family only, so a category that is home to none gets no heading.
      if (!headed) text += "\n## " + captions.at(code) + "\n";
      headed = true;
      text += "\n" + FamilyText(f, captions);
      // A note naming several families is repeated under each of them, but stands once under a
      // family it names twice.
      for (const auto& note : notes.byKeys)
        if (!note.text.empty() && std::count(note.keys.begin(), note.keys.end(), f.key))
          text += "\n" + note.text + "\n";
    }
  }

  bool headed = false;
  for (const auto& note : notes.byKeys) {
    // One key with device lines is enough to keep a note out of the closing part, as it already
    // stands under that family.
    if (std::any_of(note.keys.begin(), note.keys.end(), [&](const auto& k) { return keysWithLines.count(k); }))
      continue;
    if (!headed) text += "\n## Families without device lines\n";
    headed = true;
    text += "\n### " + Escaped(Joined(note.keys, " ")) + "\n";
    // Unlike under a family, a note without text still shows here, by its heading.
    if (!note.text.empty()) text += "\n" + note.text + "\n";
  }
  return doc;
}
