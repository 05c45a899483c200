#pragma once
// The history lists: one row per file sent (outgoing) or received
// (incoming), with the columns of the history files in their order. The
// rows come from the reading of a history file (history_reading.h).

#include <cstdint>
#include <string>
#include <vector>

#include "mailboxes/list_model.h"

namespace velmar {

class HistoryModel : public ListModel {
 public:
  enum class Kind { Outgoing, Incoming };

  explicit HistoryModel(Kind kind);
  Kind kind() const { return v_Kind; }

  std::size_t rowCount() const override { return v_Rows.size(); }
  std::string cellText(std::size_t row, std::size_t column) const override;

  // Replaces the rows (14 fields each; missing fields read empty).
  void setRows(std::vector<std::vector<std::string>> rows);

  // The column of "Data do envio" (the first sort), of "Caminho completo",
  // of "Nome" and of the file number.
  std::size_t sendDateColumn() const { return v_Kind == Kind::Outgoing ? 3 : 8; }
  std::size_t pathColumn() const { return v_Kind == Kind::Outgoing ? 7 : 4; }
  static constexpr std::size_t nameColumn() { return 0; }
  std::size_t isnColumn() const { return v_Kind == Kind::Outgoing ? 11 : 12; }
  // The row's package type (column "TipoPacote"); 0 when it is no number.
  int packageType(std::size_t row) const;

 private:
  Kind v_Kind;
  std::vector<std::vector<std::string>> v_Rows;
};

}  // namespace velmar
