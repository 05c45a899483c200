/*
 * Builds the column lists of the outgoing and incoming history lists and holds the rows as plain
 * string fields in file order. setRows replaces every row and notifies listeners with one reset.
 * Cell reads tolerate rows shorter than the column list.
 */
#include "mailboxes/history_model.h"

#include <stdexcept>

namespace velmar {

namespace {

// Both lists have 14 columns, in the field order of the history files and ending with
// "TipoPacote". The fixed indexes in HistoryModel (send date 3/8, path 7/4, file number 11/12) and
// the reading's date and path columns depend on this order.
std::vector<ListColumn> historyColumns(HistoryModel::Kind kind) {
  using K = ColumnKind;
  if (kind == HistoryModel::Kind::Outgoing)
    return {{"Nome", K::Text},          {"Assunto", K::Text},
            {"Destinatário", K::Text},  {"Data do envio", K::Date},
            {"Enviado por", K::Text},   {"Tamanho", K::Integer},
            {"Data do arquivo", K::Date}, {"Caminho completo", K::Text},
            {"Diretório recepção no destino", K::Text}, {"Recibo", K::Text},
            {"Operador", K::Text},      {"Isn", K::Integer},
            {"Contexto", K::Text},      {"TipoPacote", K::Integer}};
  return {{"Nome", K::Text},           {"Assunto", K::Text},
          {"Data recepção", K::Date},  {"Recebido por", K::Text},
          {"Caminho completo", K::Text}, {"Tamanho", K::Integer},
          {"Data do arquivo", K::Date}, {"Enviado por", K::Text},
          {"Data do envio", K::Date},  {"Destinatário", K::Text},
          {"Operador", K::Text},       {"Contexto", K::Text},
          {"Isn", K::Integer},         {"TipoPacote", K::Integer}};
}

}  // namespace

HistoryModel::HistoryModel(Kind kind) : ListModel(historyColumns(kind)), v_Kind(kind) {}

std::string HistoryModel::cellText(std::size_t row, std::size_t column) const {
  // at() throws std::out_of_range for a row past the end. A column past the row's own fields reads
  // as empty instead.
  const std::vector<std::string>& campos = v_Rows.at(row);
  return column < campos.size() ? campos[column] : std::string();
}

void HistoryModel::setRows(std::vector<std::vector<std::string>> rows) {
  v_Rows = std::move(rows);
  // The notification covers rows 0 to the new count, so views rebuild everything.
  notify({ModelChange::Kind::Reset, 0, v_Rows.size()});
}

int HistoryModel::packageType(std::size_t row) const {
  // "TipoPacote" is the last column in both lists, so columnCount() - 1 finds it for either kind.
  return static_cast<int>(integerValueOfText(cellText(row, columnCount() - 1)));
}

}  // namespace velmar
