#pragma once
// The inbox as rows: the entries of the inbox query, kept as they came
// (T_RegItemListaArquivos with their raw values: the entry date stays the
// 8-byte double the server sent and goes back to the server as that double).
// The columns are the inbox's, in its order and with its captions.

#include <cstdint>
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

  // Replaces the rows (a new query's answer): none marked, no row state.
  void setEntries(std::vector<T_RegItemListaArquivos> entries);
  // Replaces the rows and marks those not yet received (v_SelecAutomatNaoRx).
  void setEntries(std::vector<T_RegItemListaArquivos> entries, bool markNotReceived);
  const std::vector<T_RegItemListaArquivos>& entries() const { return v_Entries; }
  const T_RegItemListaArquivos& entry(std::size_t row) const { return v_Entries.at(row); }
  // The row of the file `isn`, or nothing.
  const T_RegItemListaArquivos* findIsn(std::int32_t isn) const;

  // What an operation did to a row, shown in column 4 instead of the
  // server's state ("*Recebido Ok*", "* Erro *", "*Arquivo Removido*"...);
  // an empty text shows the server's state again.
  void setRowState(std::size_t row, std::string text);

  // The marks. A removed row ("*Arquivo Removido*") does not stay marked:
  // marking one unmarks it, and marking all skips it.
  const ListMarks& marks() const { return v_Marks; }
  ListMarks* ownedMarks() override { return &v_Marks; }
  void setMarked(std::size_t row, bool marked);
  // Unmarks the marked removed rows; true when there were any.
  bool unmarkRemoved();
  // The marked rows in the order `order` (model rows as shown).
  std::vector<std::size_t> markedRows(const std::vector<std::size_t>& order) const {
    return v_Marks.markedRows(order);
  }

  std::size_t rowCount() const override { return v_Entries.size(); }
  std::string cellText(std::size_t row, std::size_t column) const override;

 protected:
  std::int64_t integerValue(std::size_t row, std::size_t column) const override;
  TDateTime dateValue(std::size_t row, std::size_t column) const override;

 private:
  std::vector<T_RegItemListaArquivos> v_Entries;
  std::vector<std::string> v_RowStates;  // empty, or one per row
  ListMarks v_Marks;
};

// A double as its shortest text that reads back as the same double.
std::string exactNumberText(double value);

}  // namespace velmar
