/*
 * Checks the part of a device line after its comma and returns the problems found as sentences.
 * The grammar comes first: family key, adapter caption, variant, identification bytes and
 * parameters. If the key leads to a record with both an entry and facts, the variant and values
 * are then held against that module's limits. The words are views into the caller's text, so that
 * text must outlive the call.
 */
#include "catalogue/list_check.h"

#include "catalogue/device_list.h"

#include <algorithm>
#include <cctype>
#include <set>

// Names are kept with their '=', except "bot", which is looked up without it.
const std::vector<std::string> kParameterKeys = {
    "cfg=", "vcc=", "len=", "pkg=", "dly=", "ee=",  "cfa=", "fla=", "sec=", "isp=", "era=", "pag=",
    "mem=", "fps=", "eps=", "vpp=", "we0=", "cal=", "osc=", "rvc=", "prt=", "edt=", "jbs=", "fus=",
    "tmp=", "cfs=", "cm3=", "eet=", "ext=", "le1=", "le2=", "msk=", "p07=", "pm=",  "ptw=", "s53=",
    "upr=", "vp2=", "bla=", "clk=", "ems=", "gnd=", "hls=", "ln1=", "ln2=", "ms=",  "new=", "oth=",
    "otp=", "pic=", "vdd=", "vp1=", "vpv=", "wbs=", "wrt=", "cf2=", "bot"};

namespace {

constexpr std::string_view kAdapterKey = "adp=";
constexpr size_t kAdapterCaptionLength = 15;

// Empty text fails, which is what refuses "len=" and a bare "0x". The cast is needed because the
// ctype functions are undefined for negative char values.
bool AllOf(std::string_view text, int (*test)(int)) {
  return !text.empty() &&
         std::all_of(text.begin(), text.end(), [&](char c) { return test(static_cast<unsigned char>(c)); });
}

// Stricter than the reading of values: a plus sign, a capital 0X and digits followed by letters
// are refused here. A minus is for decimal values, since "-0x5" fails at its x.
bool IsNumber(std::string_view value) {
  if (value.starts_with("0x")) return AllOf(value.substr(2), isxdigit);
  if (value.starts_with("-")) value.remove_prefix(1);
  return AllOf(value, isdigit);
}

// "#hh hh hh hh": four two-digit bytes, one blank between them.
bool IsIdGroup(std::string_view token) {
  // One '#', eight digits and three blanks make 12. The digit pairs start at 1, 4, 7 and 10, and
  // the blanks stand at 3, 6 and 9.
  if (token.size() != 12 || token[0] != '#') return false;
  for (size_t i = 0; i < 4; ++i) {
    if (!AllOf(token.substr(1 + 3 * i, 2), isxdigit)) return false;
    if (i < 3 && token[3 + 3 * i] != ' ') return false;
  }
  return true;
}

// A run of blanks gives no empty words. The views point into text, and the caller relies on that
// to find a word's place in the tail.
std::vector<std::string_view> Split(std::string_view text) {
  std::vector<std::string_view> words;
  size_t k = 0;
  while (k < text.size()) {
    size_t end = text.find(' ', k);
    if (end == std::string_view::npos) end = text.size();
    if (end > k) words.push_back(text.substr(k, end - k));
    k = end + 1;
  }
  return words;
}

}  // namespace

// Problems add up so that one run shows them all. Two of them end the check at once, a missing
// blank and a bad variant, because the later steps build on these parts.
std::vector<std::string> CheckDeviceTail(std::string_view tail, const FamilyLookup& find) {
  std::vector<std::string> problems;
  size_t blank = tail.find(' ');
  if (blank == std::string_view::npos) return {"no blank after the family key"};
  std::string key(tail.substr(0, blank));
  // The IC test key belongs to no family, so it is not looked up; its record stays null and the
  // grammar alone is checked.
  const FamilyRecord* record = key == kIcTestKey ? nullptr : find(key);
  if (key != kIcTestKey && record == nullptr) problems.push_back("unknown family key " + key);

  // The adapter caption runs to the end of the line.
  std::string_view rest = tail.substr(blank + 1);
  size_t adapter = rest.find(kAdapterKey);
  // Cut off before the split, since a caption may hold blanks: "Adapter 44 TSOP" has exactly 15
  // characters and would fall into three words.
  if (adapter != std::string_view::npos) {
    std::string_view caption = rest.substr(adapter + kAdapterKey.size());
    if (caption.size() > kAdapterCaptionLength) problems.push_back("adapter caption longer than 15 characters");
    if (caption.find('=') != std::string_view::npos) problems.push_back("a parameter after adp=");
    rest = rest.substr(0, adapter);
  }

  std::vector<std::string_view> words = Split(rest);
  // Nine digits at most keep the number within 32 bits, so stoi below cannot throw.
  if (words.empty() || !AllOf(words[0], isdigit) || words[0].size() > 9) {
    problems.push_back("the variant is no number");
    return problems;
  }
  int32_t variant = std::stoi(std::string(words[0]));
  size_t next = 1;
  if (next < words.size() && words[next].starts_with("#")) {
    // The split broke the group into four words, so the 12 characters are taken again from the
    // tail, at the place where the first word points.
    size_t at = words[next].data() - tail.data();
    if (!IsIdGroup(tail.substr(at, 12))) problems.push_back("identification bytes are not #hh hh hh hh");
    // This may pass the end, as "2 #1E 72" gives 5 with three words; the loop below then does not
    // run.
    next += 4;
  }

  std::set<std::string> given;
  for (; next < words.size(); ++next) {
    std::string_view word = words[next];
    size_t eq = word.find('=');
    if (eq == std::string_view::npos) {
      problems.push_back("parameter " + std::string(word) + " has no value");
      continue;
    }
    std::string name(word.substr(0, eq + 1));
    if (name == "bot=") name = "bot";
    if (std::find(kParameterKeys.begin(), kParameterKeys.end(), name) == kParameterKeys.end())
      problems.push_back("unknown parameter " + name);
    if (!IsNumber(word.substr(eq + 1))) problems.push_back("the value of " + name + " is no number");
    if (!given.insert(name).second) problems.push_back(name + " given twice");
  }

  if (record == nullptr || record->entry == nullptr || record->facts == nullptr) return problems;
  const FamilyFacts& facts = *record->facts;
  // Both ends count as valid: with rows 1 to 4, variants 0 and 5 are refused.
  if (variant < facts.firstVariant || variant > facts.lastVariant)
    problems.push_back("variant " + std::to_string(variant) + " has no row in the chip table (" +
                       std::to_string(facts.firstVariant) + ".." + std::to_string(facts.lastVariant) + ")");
  // The module's own key table: every key the line gives is one of them, within
  // its range; every key it requires is given.
  for (const auto& name : given) {
    auto read = std::find_if(facts.keys.begin(), facts.keys.end(),
                             [&](const DeviceKey& key) { return name == key.name; });
    if (read == facts.keys.end()) problems.push_back(name + " is not read by the module");
  }
  for (const DeviceKey& key : facts.keys) {
    // The lookup is a plain search: a key the module reads must not first turn up inside another word.
    size_t at = tail.find(key.name);
    // In "AT89X8252 2 len=4 ems=20" the search for "ms=" stops at index 19, after the 'e' of
    // "ems=", and would return 20 for a key the line does not give.
    if (at != std::string_view::npos && (at == 0 || tail[at - 1] != ' '))
      problems.push_back(std::string(key.name) + " would be found inside another word");
    if (at == std::string_view::npos) {
      if (key.required) problems.push_back(std::string(key.name) + " is missing, and the module requires it");
      continue;
    }
    std::string_view value = tail.substr(at + std::string_view(key.name).size());
    value = value.substr(0, value.find(' '));
    // Converted before the comparison, so cfg=0x4 is held as 4 against 0..3, while the message
    // shows the value as it was written.
    int32_t v = value.starts_with("0x") ? ReadHex(value.substr(2)) : ReadDecimal(value);
    if (v < key.min || v > key.max)
      problems.push_back(std::string(key.name) + std::string(value) + " is outside what the module serves (" +
                         std::to_string(key.min) + ".." + std::to_string(key.max) + ")");
  }
  return problems;
}
