#pragma once
// The inbox as rows: the entries of the inbox query, kept as they came
// (T_RegItemListaArquivos with their raw values: the entry date stays the
// 8-byte double the server sent and goes back to the server as that double).
// The columns are the inbox's, in its order and with its captions; they
// sort as dates (3, 7, 8, 9, 19), numbers (5, 10, 18) or texts (the rest).
// The model keeps the rows' check marks, and a state text per row that
// replaces column 4 once an operation has acted on the row.

#include <cstdint>
#include <string>
#include <vector>

#include "mailboxes/list_marks.h"
#include "mailboxes/list_model.h"
#include "wire/mailbox_records.h"

namespace velmar {

class InboxModel : public ListModel {
 public:
  enum Column : std::size_t {
    Name,                   // "Nome"
    Subject,                // "Assunto"
    Sender,                 // "Enviado por" (upper case)
    SentDate,               // "Data do envio"
    UserState,              // "Pelo usuário corrente"
    Size,                   // "Tamanho"
    Addressee,              // "Destinatário" (upper case)
    FileDate,               // "Data do arquivo" (normalised by f_AjustaData)
    ReceivedByUser,         // "Recebido pelo usuário corrente" (empty when not)
    ReceivedByAddressee,    // "Recebido pelo destinatário" (empty when not)
    ControlNumber,          // "Núm.Controle" ("-" when none)
    Protocol,               // "Protocolo" (Sim/Não)
    ProtocolDataNumber,     // "Num.Prot."
    OtherFolder,            // "Outro Dir.Dn" (Sim/Não)
    EntryId,                // "Id.Entrada": the entry date as a plain number
    Version,                // "Versão" (empty when all four are zero)
    AlternativeLogin,       // "Log.Altern.Origem" ("*" when empty)
    SourceStation,          // "Estação Origem"
    Isn,                    // "ISN"
    RemovalDate,            // "Data Exclusão" (empty when not removed)
    RemovalKind,            // "Tipo Exclusão" (only when removed)
    RemovedBy,              // "Excluído por"
    ReceiptCategory,        // "Categoria Recibo"
    PackageType,            // "TipoPacote"
    StatusCode,             // "Cod.Status"
    Signed,                 // "Assinatura" (Sim/Não)
    Approved,               // "Aprovado" ("Aprovado" or empty)
  };

  InboxModel();

  // Replaces the rows (a new query's answer): no row marked, no state text.
  // With `markNotReceived` (v_SelecAutomatNaoRx) rows in state 2 ("Não
  // Recebido") are marked at once.
  void setEntries(std::vector<T_RegItemListaArquivos> entries, bool markNotReceived = false);
  void clear() { setEntries({}); }
  const std::vector<T_RegItemListaArquivos>& entries() const { return v_Entries; }
  const T_RegItemListaArquivos& entry(std::size_t row) const { return v_Entries.at(row); }
  // The row of the file `isn`, or nothing.
  const T_RegItemListaArquivos* findIsn(std::int32_t isn) const;

  // Column 4 of `row` from now on (the row states of the operations:
  // "*Recebido Ok*", "*Arquivo Removido*", "* Erro *", ...).
  void setStateText(std::size_t row, std::string text);
  // The reception dates of `row` after a reception (columns 8 and 9).
  void setReceptionDates(std::size_t row, TDateTime byUser, TDateTime byAddressee);

  const ListMarks& marks() const { return v_Marks; }
  ListMarks& marks() { return v_Marks; }
  ListMarks* ownedMarks() override { return &v_Marks; }
  // Marks or unmarks `row`, announced as a change of the row.
  void setMarked(std::size_t row, bool marked);
  std::vector<std::size_t> markedRows() const;

  std::size_t rowCount() const override { return v_Entries.size(); }
  std::string cellText(std::size_t row, std::size_t column) const override;

 protected:
  std::int64_t integerValue(std::size_t row, std::size_t column) const override;
  TDateTime dateValue(std::size_t row, std::size_t column) const override;
  // Date cells without formatting their texts.
  bool cellEmpty(std::size_t row, std::size_t column) const override;

 private:
  std::vector<T_RegItemListaArquivos> v_Entries;
  std::vector<std::string> v_StateTexts;  // empty: the entry's own state
  ListMarks v_Marks;
};

// A double as its shortest text that reads back as the same double.
std::string exactNumberText(double value);

}  // namespace velmar
