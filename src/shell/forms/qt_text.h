// Texts are UTF-8 std::string everywhere but at the widgets: here they become
// QString, whole (an inner NUL byte included).
#pragma once

#include <QString>
#include <QStringList>
#include <string_view>
#include <vector>

inline QString Q(std::string_view text) { return QString::fromUtf8(text.data(), qsizetype(text.size())); }

inline QStringList Q(const std::vector<std::string>& texts) {
  QStringList list;
  list.reserve(qsizetype(texts.size()));
  for (const auto& text : texts) list.push_back(Q(text));
  return list;
}
