#pragma once
// The history lists: one row per file sent (outgoing) or received
// (incoming), with the columns of the history files in their order. The
// rows come with the reading of the history files; until then a history
// model holds its columns and no row.

#include "mailboxes/list_model.h"

namespace velmar {

class HistoryModel : public ListModel {
 public:
  enum class Kind { Outgoing, Incoming };

  explicit HistoryModel(Kind kind);
  Kind kind() const { return v_Kind; }

  std::size_t rowCount() const override { return 0; }
  std::string cellText(std::size_t row, std::size_t column) const override;

 private:
  Kind v_Kind;
};

}  // namespace velmar
