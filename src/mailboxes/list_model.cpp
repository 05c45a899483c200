#include "mailboxes/list_model.h"

#include <QString>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>
#include <stdexcept>

#include "common/date_text.h"

namespace velmar {

SortKey SortKey::integer(std::int64_t value) {
  SortKey k;
  k.v_Value = value;
  return k;
}

SortKey SortKey::date(TDateTime value) {
  SortKey k;
  // A NaN from the wire would break the ordering of the whole column.
  k.v_Value = std::isnan(value) ? -std::numeric_limits<double>::infinity() : value;
  return k;
}

SortKey SortKey::text(std::string_view value) {
  SortKey k;
  k.v_Value = QString::fromUtf8(value.data(), static_cast<qsizetype>(value.size())).toCaseFolded().toStdString();
  return k;
}

SortKey ListModel::sortKey(std::size_t row, std::size_t column) const {
  switch (v_Columns.at(column).kind) {
    case ColumnKind::Integer:
      return SortKey::integer(integerValue(row, column));
    case ColumnKind::Date:
      return SortKey::date(dateValue(row, column));
    case ColumnKind::Text:
      break;
  }
  return SortKey::text(cellText(row, column));
}

std::int64_t ListModel::integerValue(std::size_t, std::size_t column) const {
  throw std::logic_error("no integer value for column " + v_Columns.at(column).title);
}

TDateTime ListModel::dateValue(std::size_t, std::size_t column) const {
  throw std::logic_error("no date value for column " + v_Columns.at(column).title);
}

std::vector<std::size_t> ListModel::sortedRows(std::size_t column, bool descending) const {
  const std::size_t n = rowCount();
  std::vector<SortKey> keys;
  keys.reserve(n);
  for (std::size_t r = 0; r < n; ++r) keys.push_back(sortKey(r, column));
  std::vector<std::size_t> order(n);
  std::iota(order.begin(), order.end(), std::size_t{0});
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    return descending ? keys[b] < keys[a] : keys[a] < keys[b];
  });
  return order;
}

std::string csvField(std::string_view value, std::string_view separator) {
  const bool quote = value.find(separator) != std::string_view::npos ||
                     value.find_first_of("\"\r\n") != std::string_view::npos;
  if (!quote) return std::string(value);
  std::string out = "\"";
  for (const char c : value) {
    if (c == '"') out += '"';
    out += c;
  }
  return out + '"';
}

std::string ListModel::csv(std::string_view separator) const {
  std::vector<std::size_t> rows(rowCount());
  std::iota(rows.begin(), rows.end(), std::size_t{0});
  return csv(separator, rows);
}

std::string ListModel::csv(std::string_view separator, const std::vector<std::size_t>& rows) const {
  if (separator.empty()) separator = ",";
  std::string out;
  auto line = [&](auto&& cell) {
    for (std::size_t c = 0; c < v_Columns.size(); ++c) {
      if (c > 0) out += separator;
      out += csvField(cell(c), separator);
    }
    out += "\r\n";
  };
  line([&](std::size_t c) { return v_Columns[c].title; });
  for (const std::size_t r : rows) line([&](std::size_t c) { return cellText(r, c); });
  return out;
}

int ListModel::subscribe(Observer observer) {
  const int id = v_NextObserver++;
  v_Observers.emplace(id, std::move(observer));
  return id;
}

void ListModel::unsubscribe(int id) { v_Observers.erase(id); }

void ListModel::notify(const ModelChange& change) const {
  for (const auto& [id, observer] : v_Observers) observer(change);
}

std::string dateTimeText(TDateTime value) {
  const std::optional<CivilTime> t = decodeDateTime(value);
  if (!t) return {};
  return dataTexto(*t, 0) + " " + horaTexto(*t, 1);
}

}  // namespace velmar
