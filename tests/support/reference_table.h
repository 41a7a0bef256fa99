// A published chip-facts table (tests/fixtures/reference/*.tsv): '#' lines are
// notes, the first other line names the columns, every later line is one chip.
// The catalogue tests compare device lines and chip models with these rows.
#pragma once

#include <map>
#include <string>
#include <vector>

struct ReferenceRow {
  int line = 0;  // in the file, for messages
  std::map<std::string, std::string> fields;

  // The field of that column; empty when the row or the table lacks it.
  const std::string& operator[](const std::string& column) const;
};

// Reads tests/fixtures/reference/<name>; an unreadable or headless file fails
// the calling test and gives no rows.
std::vector<ReferenceRow> ReadReferenceTable(const std::string& name);
