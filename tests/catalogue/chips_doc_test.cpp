/*
 * Feeds a device list source and a text of family notes to MakeChipsDoc and compares the Markdown
 * it makes, or the error it gives, with the exact text expected. Two tests run on short texts held
 * in memory: one follows a sound source through grouping, merging and escaping, the other gives
 * one mistake at a time. The last test runs on the real data files and holds the committed
 * document to their result, so a change of the result must reach the document too.
 */
#include "catalogue/chips_doc.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

namespace {

ChipsDoc Make(const std::string& source, const std::string& notes) {
  std::istringstream s(source), n(notes);
  return MakeChipsDoc(s, n);
}

// A path that cannot be opened gives an empty string, which then shows up as a failed comparison.
std::string FileText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Variants 1 and 3 of AT89C51 must merge into one name. The @only line naming a.lst, b.lst and
// c.lst must read like no limit, as those are all the lists that take MPU. NOWHERE is limited to
// b.lst, which takes no ISP, so no list holds it and GONE counts as a family without device lines.
const char* const kSource =
    "@list a.lst ALL MPU ISP\n"
    "@list b.lst ALL MPU\n"
    "@list c.lst ALL MPU\n"
    "$#ALL All devices\n"
    "$#MPU Microcontrollers\n"
    "$#ISP In-circuit devices\n"
    "#MPU-ATMEL\n"
    "MPU ATMEL AT89C51,P89C51 1\n"
    "MPU ATMEL AT89C51*P44,P89C51 2\n"
    "MPU ATMEL AT89C51,P89C51 3\n"
    "@only b.lst\n"
    "MPU ATMEL AT89C52_X,P89C51 4\n"
    "@only b.lst c.lst\n"
    "MPU ATMEL AT89C55,P89C51 6\n"
    "@only a.lst b.lst c.lst\n"
    "MPU ATMEL AT89C51RC,P89C51 7\n"
    "@only\n"
    "#MPU-PHILIPS\n"
    "MPU PHILIPS P87LPC760,PHI87LP 1\n"
    "#ISP-ATMEL\n"
    "ISP ATMEL AT89C51-ISP,P89C51 5\n"
    "@only b.lst\n"
    "ISP ATMEL NOWHERE,GONE 1\n"
    "@only\n";

TEST(ChipsDocTest, ListsEachFamilysChipsByMakerAndListsAndMergesItsNotes) {
  // Notes of one family keep their input order: the shared note stands before P89C51's own and
  // after PHI87LP's. Its heading ends in CR LF, and the CR must not become part of the last key.
  ChipsDoc doc = Make(kSource,
                      "Opening words.\n\n"
                      "### PHI87LP\n\nThe 760's note.\n\n"
                      "### OLDKEY GONE\nParts no line names now.\n"
                      "### P89C51 PHI87LP\r\nA note on both.\n"
                      "### P89C51\nThe 89C51's note.\n");
  ASSERT_TRUE(doc.errors.empty()) << doc.errors.front();
  EXPECT_EQ(doc.text,
            "# Supported chips\n\n"
            "<!-- Made by scripts/chips-doc from data/devices.src and docs/chips-notes.md: "
            "edit those, not this file. -->\n\n"
            "Opening words.\n\n"
            "## Microcontrollers\n\n"
            "### P89C51\n\n"
            "- ATMEL: AT89C51, AT89C51\\*P44, AT89C51RC\n"
            "- ATMEL, only in b.lst: AT89C52\\_X\n"
            "- ATMEL, not in a.lst: AT89C55\n"
            "- ATMEL (In-circuit devices): AT89C51-ISP\n\n"
            "A note on both.\n\n"
            "The 89C51's note.\n\n"
            "### PHI87LP\n\n"
            "- PHILIPS: P87LPC760\n\n"
            "The 760's note.\n\n"
            "A note on both.\n\n"
            "## Families without device lines\n\n"
            "### OLDKEY GONE\n\n"
            "Parts no line names now.\n");
}

TEST(ChipsDocTest, MistakesOfTheSourceAndTheNotesAreNamed) {
  const struct {
    const char* source;
    const char* notes;
    const char* error;
  } cases[] = {
      {kSource, "text\n###\n", "notes line 2: a family note opens with \"### KEY...\""},
      {kSource, "#### A\n###   \n", "notes line 2: a family note opens with \"### KEY...\""},
      {"@list a.lst MPU\n$#MPU M\nMPU ATMEL X,K 1\n", "", "line 3: device line of MPU ATMEL not under the header #MPU-ATMEL"},
  };
  for (const auto& c : cases) {
    ChipsDoc doc = Make(c.source, c.notes);
    ASSERT_EQ(doc.errors.size(), 1u) << c.notes;
    EXPECT_EQ(doc.errors[0], c.error);
    // A document with an error carries no text at all, so half a result cannot be taken for a
    // whole one.
    EXPECT_EQ(doc.text, "");
  }
}

// Another change to devices.src or the notes must come with the document it makes.
TEST(ChipsDocTest, CommittedDocumentIsCurrent) {
  std::ifstream source(std::string(QUOLVENDER_DATA) + "/devices.src", std::ios::binary);
  std::ifstream notes(std::string(QUOLVENDER_DATA) + "/../docs/chips-notes.md", std::ios::binary);
  ASSERT_TRUE(source && notes);
  ChipsDoc doc = MakeChipsDoc(source, notes);
  ASSERT_TRUE(doc.errors.empty()) << doc.errors.front();
  // Compared inside EXPECT_TRUE so that a failure prints the command to run and not two whole
  // documents.
  EXPECT_TRUE(doc.text == FileText(std::string(QUOLVENDER_DATA) + "/../docs/chips.md"))
      << "docs/chips.md is not what data/devices.src and docs/chips-notes.md make: run " << kChipsDocCommand;
}

}  // namespace
