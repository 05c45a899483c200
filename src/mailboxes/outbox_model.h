#pragma once
// The outbox as rows: the files to send, each with its subject, its
// addressees and its state. The first columns of the outbox list, in its
// order and with its captions; the columns the sending itself fills (sizes,
// work files, partitions, receipts) come with the outbox.

#include <string>
#include <vector>

#include "mailboxes/list_model.h"

namespace velmar {

struct OutboxRow {
  std::string path;          // the local file
  std::string subject;
  std::string addressees;    // separated by ";", the first gets the upload
  std::string state;         // "Não enviado", "*Enviado Ok*" or an error text
};

class OutboxModel : public ListModel {
 public:
  enum Column : std::size_t {
    Name,        // "Nome": the file name
    Subject,     // "Assunto"
    Addressees,  // "Destinatário" (upper case)
    State,       // "Situação"
    Folder,      // "Caminho de Entrada Local": the file's folder
  };

  OutboxModel();

  void setRows(std::vector<OutboxRow> rows);
  void appendRow(OutboxRow row);
  void setState(std::size_t row, std::string state);
  const OutboxRow& row(std::size_t row) const { return v_Rows.at(row); }

  std::size_t rowCount() const override { return v_Rows.size(); }
  std::string cellText(std::size_t row, std::size_t column) const override;

 private:
  std::vector<OutboxRow> v_Rows;
};

}  // namespace velmar
