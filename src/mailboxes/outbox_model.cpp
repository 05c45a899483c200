/*
 * Keeps outbox rows in a vector beside a ListMarks object indexed the same way, and announces each
 * edit through the ListModel base's notify. Every mutator keeps the two in step: appending grows
 * both, removal drops the same indices from both, and clearing resets both. cellText is the path
 * used for display and blanks the cipher key column; row() and rows() return the raw text, key
 * included.
 */
#include "mailboxes/outbox_model.h"

#include <algorithm>

namespace velmar {

t_TipoPacote OutboxRow::packageType() const {
  const std::int64_t value = integerValueOfText((*this)[OutboxColumn::PackageType]);
  // A number outside the enum's range falls back to tpLegado; "99" and "-1" both do.
  if (value < 0 || value >= enumCount(t_TipoPacote{})) return t_TipoPacote::tpLegado;
  return static_cast<t_TipoPacote>(value);
}

std::string OutboxRow::path() const {
  const std::string& folder = (*this)[OutboxColumn::Folder];
  // A separator is added only when one is missing: "" gives "a.txt", and both "/tmp/" and "/tmp"
  // give "/tmp/a.txt".
  if (folder.empty() || folder.back() == '/') return folder + (*this)[OutboxColumn::Name];
  return folder + "/" + (*this)[OutboxColumn::Name];
}

// The 23 captions follow OutboxColumn's order, one for each cell of a row.
OutboxModel::OutboxModel()
    : ListModel({{"Nome", ColumnKind::Text},
                 {"Assunto", ColumnKind::Text},
                 {"Destinatário", ColumnKind::Text},
                 {"Tamanho", ColumnKind::Integer},
                 {"Data do arquivo", ColumnKind::Date},
                 {"Situação", ColumnKind::Text},
                 {"Caminho de Entrada Local", ColumnKind::Text},
                 {"Diretório opcional para recepção no destino", ColumnKind::Text},
                 {"Obrigatório?", ColumnKind::Text},
                 {"Recibo", ColumnKind::Text},
                 {"Protocolo Checado", ColumnKind::Integer},
                 {"Num.Prot.", ColumnKind::Text},
                 {"Usuário", ColumnKind::Text},
                 {"Chk", ColumnKind::Text},
                 {"TipoPac", ColumnKind::Text},
                 {"Caminho Trabalho", ColumnKind::Text},
                 {"ChaveCripto", ColumnKind::Text},
                 {"Valido", ColumnKind::Text},
                 {"Particionamento", ColumnKind::Text},
                 {"Qtd.Continuacoes", ColumnKind::Text},
                 {"ChkTot", ColumnKind::Text},
                 {"Crc32", ColumnKind::Text},
                 {"", ColumnKind::Text}}) {}

std::string OutboxModel::cellText(std::size_t row, std::size_t column) const {
  if (column == static_cast<std::size_t>(OutboxColumn::CipherKey)) return {};
  // at() throws std::out_of_range for a bad row or column.
  return v_Rows.at(row).cells.at(column);
}

std::size_t OutboxModel::appendRow(OutboxRow row, bool marked) {
  v_Rows.push_back(std::move(row));
  // The marks grow before setMarked so that index is valid in v_Marks, and notify runs only after
  // both containers agree.
  v_Marks.appendRows(1);
  const std::size_t index = v_Rows.size() - 1;
  if (marked) v_Marks.setMarked(index, true);
  notify({ModelChange::Kind::RowsAppended, index, 1});
  return index;
}

void OutboxModel::setCell(std::size_t row, OutboxColumn column, std::string text) {
  v_Rows.at(row)[column] = std::move(text);
  notify({ModelChange::Kind::RowChanged, row, 1});
}

void OutboxModel::setRow(std::size_t row, OutboxRow value) {
  v_Rows.at(row) = std::move(value);
  notify({ModelChange::Kind::RowChanged, row, 1});
}

void OutboxModel::removeRows(std::vector<std::size_t> rows) {
  // Sorting and removing duplicates lets removal run from the highest index down: {5,2,5} becomes
  // {2,5}, and row 5 is erased before row 2, so 2 still names the intended row.
  std::sort(rows.begin(), rows.end());
  rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
  v_Marks.removeRows(rows);
  for (auto it = rows.rbegin(); it != rows.rend(); ++it) {
    v_Rows.erase(v_Rows.begin() + static_cast<std::ptrdiff_t>(*it));
    // Each RowsRemoved is sent right after its erase, highest first, so the index is correct when
    // a listener receives it.
    notify({ModelChange::Kind::RowsRemoved, *it, 1});
  }
}

void OutboxModel::clear() {
  v_Rows.clear();
  v_Marks.reset(0);
  notify({ModelChange::Kind::Reset});
}

void OutboxModel::setMarked(std::size_t row, bool marked) {
  // No notification when the mark is already in the requested state.
  if (v_Marks.marked(row) == marked) return;
  v_Marks.setMarked(row, marked);
  notify({ModelChange::Kind::RowChanged, row, 1});
}

std::vector<std::size_t> OutboxModel::markedRows() const {
  // Builds the indices 0 to n-1 and lets ListMarks select the marked ones.
  std::vector<std::size_t> all(v_Rows.size());
  for (std::size_t i = 0; i < all.size(); ++i) all[i] = i;
  return v_Marks.markedRows(all);
}

}  // namespace velmar
