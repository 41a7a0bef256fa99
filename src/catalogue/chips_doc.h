// docs/chips.md: the chips the device lists carry, by family, made from the
// catalogue's source and merged with hand-written notes, so that the document
// is never edited by hand.
//
// Notes: text up to the first "### KEY..." line opens the document; each
// "### KEY..." section stands under the chips of every family it names. A
// section none of whose families a device line names any more goes to a
// closing part of its own, so a line removed from the source never stops the
// document from being made.
#pragma once

#include <istream>
#include <string>
#include <vector>

struct ChipsDoc {
  std::string text;
  std::vector<std::string> errors;  // the source's and the notes' mistakes
};

// The one command that remakes the committed document.
constexpr const char* kChipsDocCommand = "scripts/chips-doc";

ChipsDoc MakeChipsDoc(std::istream& source, std::istream& notes);
