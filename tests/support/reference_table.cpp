/*
 * Parses a tab-separated table into rows keyed by column name. The first line that is neither
 * blank nor a '#' note sets the columns, and later ones become rows.
 */
#include "support/reference_table.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace {

std::vector<std::string> SplitTabs(const std::string& line) {
  std::vector<std::string> cells;
  std::string cell;
  std::istringstream in(line);
  while (std::getline(in, cell, '\t')) cells.push_back(cell);
  // getline yields no cell after a final tab: "a\tb\t" gives two cells, and this adds the empty
  // third.
  if (!line.empty() && line.back() == '\t') cells.emplace_back();
  return cells;
}

}  // namespace

const std::string& ReferenceRow::operator[](const std::string& column) const {
  // Static, so the reference returned for a missing column stays valid.
  static const std::string none;
  auto found = fields.find(column);
  return found == fields.end() ? none : found->second;
}

std::vector<ReferenceRow> ReadReferenceTable(const std::string& name) {
  std::vector<ReferenceRow> rows;
  std::ifstream in(std::string(QUOLVENDER_FIXTURES) + "/reference/" + name);
  if (!in) {
    ADD_FAILURE() << "cannot read the reference table " << name;
    return rows;
  }
  std::vector<std::string> columns;
  std::string text;
  for (int number = 1; std::getline(in, text); ++number) {
    if (!text.empty() && text.back() == '\r') text.pop_back();
    if (text.empty() || text[0] == '#') continue;
    std::vector<std::string> cells = SplitTabs(text);
    if (columns.empty()) {
      columns = cells;
      continue;
    }
    ReferenceRow row;
    row.line = number;
    // A short row simply lacks its last columns; cells beyond the header are dropped.
    for (size_t i = 0; i < columns.size() && i < cells.size(); ++i) row.fields[columns[i]] = cells[i];
    rows.push_back(std::move(row));
  }
  if (columns.empty()) ADD_FAILURE() << "the reference table " << name << " names no columns";
  return rows;
}
