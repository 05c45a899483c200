/*
 * Implements the sorting, CSV and change-notice parts of ListModel and the text parsers its
 * default values use. sortRows builds each row's key once into a compact vector tagged with the
 * row's place, sorts that, and maps the places back to rows; a date column is split into three
 * groups, each sorted on its own and then joined. SortKey, built per cell by sortKey, orders cells
 * in the same three groups, so both paths agree. Both csv overloads and csvField write their
 * fields through one shared writer.
 */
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
  // Minus infinity is below every other double, so such a value comes first among the dates.
  k.v_Value = std::isnan(value) ? -std::numeric_limits<double>::infinity() : value;
  return k;
}

SortKey SortKey::emptyDate(TDateTime value) {
  SortKey k = date(value);
  // Group 0 puts empty cells before cells of no date (1) and dates (2), whatever their value.
  k.v_Group = 0;
  return k;
}

SortKey SortKey::badDate(std::string_view text) {
  SortKey k = SortKey::text(text);
  k.v_Group = 1;
  return k;
}

namespace {

// Texts sort case-folded; a text of ASCII only folds without leaving UTF-8.
std::string foldedText(std::string text) {
  // For ASCII text folding is plain lowering of A to Z, so the QString round trip is skipped.
  if (std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
    for (char& c : text)
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return text;
  }
  // Other text goes through QString's full case folding, so, for example, "Ä" and "ä" sort as one.
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())).toCaseFolded().toStdString();
}

}  // namespace

SortKey SortKey::text(std::string_view value) {
  SortKey k;
  k.v_Value = foldedText(std::string(value));
  return k;
}

SortKey ListModel::sortKey(std::size_t row, std::size_t column) const {
  switch (v_Columns.at(column).kind) {
    case ColumnKind::Integer:
      return SortKey::integer(integerValue(row, column));
    case ColumnKind::Date: {
      const TDateTime value = dateValue(row, column);
      // Emptiness is tested before NaN because a cell with no date also gives NaN; the order
      // matches the grouping in sortRows.
      if (cellEmpty(row, column)) return SortKey::emptyDate(value);
      if (std::isnan(value)) return SortKey::badDate(cellText(row, column));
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

bool ListModel::cellEmpty(std::size_t row, std::size_t column) const { return cellText(row, column).empty(); }

namespace {

// A key with the place of its row in the rows being sorted. Equal keys are
// ordered by place, so that any sort gives the order of a stable sort.
template <class Key>
struct Placed {
  Key key;
  std::uint32_t place;
};

template <class Key>
void sortPlaced(std::vector<Placed<Key>>& keys, bool descending) {
  if (descending)
    std::sort(keys.begin(), keys.end(), [](const Placed<Key>& a, const Placed<Key>& b) {
      // Keys are reversed for descending order but places stay ascending among equal keys, so ties
      // keep their input order either way and a plain std::sort gives the result of a stable sort.
      return b.key < a.key || (!(a.key < b.key) && a.place < b.place);
    });
  else
    std::sort(keys.begin(), keys.end(), [](const Placed<Key>& a, const Placed<Key>& b) {
      return a.key < b.key || (!(b.key < a.key) && a.place < b.place);
    });
}

// A case-folded text, its first eight bytes (zero-padded) read as one
// big-endian number: most comparisons end there, and where they do the
// order is that of the whole texts' bytes.
struct TextKey {
  std::uint64_t prefix;
  const std::string* text;
  friend bool operator<(const TextKey& a, const TextKey& b) {
    // Only when the first eight bytes agree are the whole texts compared, e.g. "abcdefgh1" against
    // "abcdefgh2".
    if (a.prefix != b.prefix) return a.prefix < b.prefix;
    return *a.text < *b.text;
  }
};

std::uint64_t textPrefix(const std::string& text) {
  std::uint64_t prefix = 0;
  for (std::size_t i = 0; i < 8; ++i)
    prefix = prefix << 8 | (i < text.size() ? static_cast<unsigned char>(text[i]) : 0u);
  return prefix;
}

// Appends to `order` the places of `folded` texts (the place of folded[i] is
// places[i]) in their order.
void appendTextOrder(const std::vector<std::string>& folded, const std::vector<std::uint32_t>& places,
                     bool descending, std::vector<std::uint32_t>& order) {
  std::vector<Placed<TextKey>> keys(folded.size());
  // The keys point into `folded`, which must stay unchanged until the sort is done.
  for (std::size_t i = 0; i < folded.size(); ++i) keys[i] = {{textPrefix(folded[i]), &folded[i]}, places[i]};
  sortPlaced(keys, descending);
  for (const auto& k : keys) order.push_back(k.place);
}

template <class Key>
void appendOrder(std::vector<Placed<Key>>& keys, bool descending, std::vector<std::uint32_t>& order) {
  sortPlaced(keys, descending);
  for (const auto& k : keys) order.push_back(k.place);
}

}  // namespace

std::vector<std::size_t> ListModel::sortedRows(std::size_t column, bool descending) const {
  std::vector<std::size_t> rows(rowCount());
  std::iota(rows.begin(), rows.end(), std::size_t{0});
  sortRows(rows, column, descending);
  return rows;
}

void ListModel::sortRows(std::vector<std::size_t>& rows, std::size_t column, bool descending) const {
  const ColumnKind kind = v_Columns.at(column).kind;
  // Places are 32-bit to keep each key small; more rows than that would not fit, so the call
  // throws instead.
  if (rows.size() > std::numeric_limits<std::uint32_t>::max()) throw std::length_error("too many rows to sort");
  const auto count = static_cast<std::uint32_t>(rows.size());
  std::vector<std::uint32_t> order;  // places in `rows`, sorted
  order.reserve(count);
  switch (kind) {
    case ColumnKind::Integer: {
      std::vector<Placed<std::int64_t>> keys(count);
      // The virtual integerValue is called once per row, not once per comparison.
      for (std::uint32_t p = 0; p < count; ++p) keys[p] = {integerValue(rows[p], column), p};
      appendOrder(keys, descending, order);
      break;
    }
    case ColumnKind::Date: {
      // Three groups, each sorted on its own: empty cells, cells that hold
      // no date, dates (the other way round when descending). A value that
      // is not a number sorts before every other.
      std::vector<Placed<double>> empty, dates;
      std::vector<std::string> bad;
      std::vector<std::uint32_t> badPlaces;
      for (std::uint32_t p = 0; p < count; ++p) {
        const TDateTime value = dateValue(rows[p], column);
        if (cellEmpty(rows[p], column))
          empty.push_back({std::isnan(value) ? -std::numeric_limits<double>::infinity() : value, p});
        else if (std::isnan(value)) {
          bad.push_back(foldedText(cellText(rows[p], column)));
          badPlaces.push_back(p);
        } else
          dates.push_back({value, p});
      }
      // Descending reverses the order of the groups as well: dates first, then cells of no date,
      // then empty cells, each group descending.
      if (descending) {
        appendOrder(dates, true, order);
        appendTextOrder(bad, badPlaces, true, order);
        appendOrder(empty, true, order);
      } else {
        appendOrder(empty, false, order);
        appendTextOrder(bad, badPlaces, false, order);
        appendOrder(dates, false, order);
      }
      break;
    }
    case ColumnKind::Text: {
      std::vector<std::string> folded(count);
      std::vector<std::uint32_t> places(count);
      for (std::uint32_t p = 0; p < count; ++p) {
        folded[p] = foldedText(cellText(rows[p], column));
        places[p] = p;
      }
      appendTextOrder(folded, places, descending, order);
      break;
    }
  }
  std::vector<std::size_t> sorted(count);
  // order holds places in the input. Rows {7, 3, 5} with order {2, 0, 1} become {5, 7, 3}.
  for (std::uint32_t i = 0; i < count; ++i) sorted[i] = rows[order[i]];
  rows = std::move(sorted);
}

namespace {

void appendCsvField(std::string& out, std::string_view value, std::string_view separator) {
  // The separator may be longer than one character here, so it is looked for as a whole text.
  const bool quote = value.find(separator) != std::string_view::npos ||
                     value.find_first_of("\"\r\n") != std::string_view::npos;
  if (!quote) {
    out.append(value);
    return;
  }
  out += '"';
  for (const char c : value) {
    // Each double quote is doubled inside the quotes: a"b is written as "a""b".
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
  // An empty separator would run the fields together, so it becomes a comma.
  if (separator.empty()) separator = ",";
  std::string out;
  auto line = [&](auto&& cell) {
    for (std::size_t c = 0; c < v_Columns.size(); ++c) {
      if (c > 0) out += separator;
      appendCsvField(out, cell(c), separator);
    }
    out += "\r\n";
  };
  // The title line goes through the same quoting as the cells.
  line([&](std::size_t c) { return v_Columns[c].title; });
  for (const std::size_t r : rows) line([&](std::size_t c) { return cellText(r, c); });
  return out;
}

int ListModel::subscribe(Observer observer) {
  // Ids start at 1 and only grow, so an id is never given out twice.
  const int id = v_NextObserver++;
  v_Observers.emplace(id, std::move(observer));
  return id;
}

void ListModel::unsubscribe(int id) { v_Observers.erase(id); }

void ListModel::notify(const ModelChange& change) const {
  // std::map keeps the ids in order, so observers are called in the order they subscribed.
  for (const auto& [id, observer] : v_Observers) observer(change);
}

std::string dateTimeText(TDateTime value) {
  const std::optional<CivilTime> t = decodeDateTime(value);
  // A value that decodeDateTime cannot decode gives an empty text.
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
  // from_chars takes a minus sign but not a plus, so one leading '+' is skipped by hand. " +42 "
  // gives 42, "4x" gives 0, and a value past 64 bits fails with an error and gives 0.
  const auto [end, error] = std::from_chars(text.data() + (text.starts_with('+') ? 1 : 0), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) return 0;
  return value;
}

TDateTime dateValueOfText(std::string_view text) {
  constexpr TDateTime none = std::numeric_limits<double>::quiet_NaN();
  text = trimmed(text);
  // The three lengths are those of the three formats; with at least 10 characters the separator
  // checks below stay in range.
  if (text.size() != 10 && text.size() != 16 && text.size() != 19) return none;
  if (text[2] != '/' || text[5] != '/') return none;
  CivilTime t;
  // digits gives -1 for a field that is not all digits; all the fields are checked together
  // further down.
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
  // A date that encodeDateTime rejects also becomes NaN.
  return encodeDateTime(t).value_or(none);
}

}  // namespace velmar
