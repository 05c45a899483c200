#include "mailboxes/list_model.h"

#include <QString>

#include <algorithm>
#include <charconv>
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
  k.v_Group = 2;
  k.v_Value = std::isnan(value) ? -std::numeric_limits<double>::infinity() : value;
  return k;
}

SortKey SortKey::emptyDate(TDateTime value) {
  SortKey k = date(value);
  k.v_Group = 0;
  return k;
}

SortKey SortKey::badDate(std::string_view text) {
  SortKey k = SortKey::text(text);
  k.v_Group = 1;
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
    case ColumnKind::Date: {
      const TDateTime value = dateValue(row, column);
      const std::string text = cellText(row, column);
      if (text.empty()) return SortKey::emptyDate(value);
      if (std::isnan(value)) return SortKey::badDate(text);
      return SortKey::date(value);
    }
    case ColumnKind::Text:
      break;
  }
  return SortKey::text(cellText(row, column));
}

std::int64_t ListModel::integerValue(std::size_t row, std::size_t column) const {
  return integerValueOfText(cellText(row, column));
}

TDateTime ListModel::dateValue(std::size_t row, std::size_t column) const {
  return dateValueOfText(cellText(row, column));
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

namespace {

void appendCsvField(std::string& out, std::string_view value, std::string_view separator) {
  const bool quote = value.find(separator) != std::string_view::npos ||
                     value.find_first_of("\"\r\n") != std::string_view::npos;
  if (!quote) {
    out.append(value);
    return;
  }
  out += '"';
  for (const char c : value) {
    if (c == '"') out += '"';
    out += c;
  }
  out += '"';
}

}  // namespace

std::string csvField(std::string_view value, std::string_view separator) {
  std::string out;
  appendCsvField(out, value, separator);
  return out;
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
      appendCsvField(out, cell(c), separator);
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

namespace {

std::string_view trimmed(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

// `count` digits at `at` of `s` as a number, or -1.
int digits(std::string_view s, std::size_t at, std::size_t count) {
  if (at + count > s.size()) return -1;
  int v = 0;
  for (std::size_t i = at; i < at + count; ++i) {
    if (s[i] < '0' || s[i] > '9') return -1;
    v = v * 10 + (s[i] - '0');
  }
  return v;
}

}  // namespace

std::int64_t integerValueOfText(std::string_view text) {
  text = trimmed(text);
  std::int64_t value = 0;
  const auto [end, error] = std::from_chars(text.data() + (text.starts_with('+') ? 1 : 0), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) return 0;
  return value;
}

TDateTime dateValueOfText(std::string_view text) {
  constexpr TDateTime none = std::numeric_limits<double>::quiet_NaN();
  text = trimmed(text);
  if (text.size() != 10 && text.size() != 16 && text.size() != 19) return none;
  if (text[2] != '/' || text[5] != '/') return none;
  CivilTime t;
  t.day = digits(text, 0, 2), t.month = digits(text, 3, 2), t.year = digits(text, 6, 4);
  t.hour = t.minute = t.second = 0;
  if (text.size() > 10) {
    if (text[10] != ' ' || text[13] != ':') return none;
    t.hour = digits(text, 11, 2), t.minute = digits(text, 14, 2);
    if (text.size() == 19) {
      if (text[16] != ':') return none;
      t.second = digits(text, 17, 2);
    }
  }
  if (t.day < 0 || t.month < 0 || t.year < 0 || t.hour < 0 || t.minute < 0 || t.second < 0) return none;
  return encodeDateTime(t).value_or(none);
}

}  // namespace velmar
