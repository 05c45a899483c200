#include "mailboxes/outbox_model.h"

#include <QString>

#include <filesystem>

namespace velmar {

OutboxModel::OutboxModel()
    : ListModel({{"Nome", ColumnKind::Text},
                 {"Assunto", ColumnKind::Text},
                 {"Destinatário", ColumnKind::Text},
                 {"Situação", ColumnKind::Text},
                 {"Caminho de Entrada Local", ColumnKind::Text}}) {}

void OutboxModel::setRows(std::vector<OutboxRow> rows) {
  v_Rows = std::move(rows);
  notify({ModelChange::Kind::Reset});
}

void OutboxModel::appendRow(OutboxRow row) {
  v_Rows.push_back(std::move(row));
  notify({ModelChange::Kind::RowsAppended, v_Rows.size() - 1, 1});
}

void OutboxModel::setState(std::size_t row, std::string state) {
  v_Rows.at(row).state = std::move(state);
  notify({ModelChange::Kind::RowChanged, row, 1});
}

std::string OutboxModel::cellText(std::size_t row, std::size_t column) const {
  const OutboxRow& r = v_Rows.at(row);
  switch (static_cast<Column>(column)) {
    case Name: return std::filesystem::path(r.path).filename().string();
    case Subject: return r.subject;
    case Addressees: return QString::fromStdString(r.addressees).toUpper().toStdString();
    case State: return r.state;
    case Folder: return std::filesystem::path(r.path).parent_path().string();
  }
  return {};
}

}  // namespace velmar
