#pragma once
// The outbox as rows: the files to send, each a row of 23 columns holding
// its subject, addressees, state and what the sending needs (sizes, work
// file, key, partition, checksums), with the check marks of the list. The
// marks live here, not in a window, because the list file keeps the marked
// rows and a transmission sends them.

#include <array>
#include <cstddef>
#include <string>
#include <vector>

#include "mailboxes/list_marks.h"
#include "mailboxes/list_model.h"
#include "wire/wire_enums.h"

namespace velmar {

// The outbox's columns, in the list's order. Column 0 is the row caption.
enum class OutboxColumn : std::size_t {
  Name,             // "Nome": the file name shown and sent
  Subject,          // "Assunto", at most 200 characters
  Addressees,       // "Destinatário": upper case, separated by ";"; the first gets the upload
  Size,             // "Tamanho": bytes, 64-bit decimal
  FileDate,         // "Data do arquivo": "dd/mm/yyyy hh:mm:ss"
  State,            // "Situação"
  Folder,           // "Caminho de Entrada Local": the source file's folder
  SuggestedFolder,  // "Diretório opcional para recepção no destino", at most 80
  Mandatory,        // "Obrigatório?": "Sim" or "Não"
  Receipt,          // "Recibo": "Recibo<n>.EMF" after sending
  ProtocolChecked,  // "Protocolo Checado": "Sim" / "Não"
  ProtocolNumber,   // "Num.Prot.": the server's number of the protocol data
  User,             // "Usuário": not used by the outbox
  Checksum,         // "Chk": checksum of the work file, decimal
  PackageType,      // "TipoPac": t_TipoPacote as a decimal number
  WorkPath,         // "Caminho Trabalho": the work file uploaded, or empty
  CipherKey,        // "ChaveCripto": the work file's key (never shown or exported)
  Valid,            // "Valido": not used by the outbox
  PartitionFolder,  // "Particionamento": the partition folder, or empty
  Continuations,    // "Qtd.Continuacoes": parts - 1, 0 when not partitioned
  WholeChecksum,    // "ChkTot": checksum of the whole file when partitioned
  Crc32,            // "Crc32": CRC-32 of the work file
  Unused,           // no caption
};
inline constexpr std::size_t c_OutboxColumns = 23;

// The texts of "Situação".
inline constexpr const char* c_NaoEnviado = "Não enviado";
inline constexpr const char* c_EnviadoOk = "*Enviado Ok*";

struct OutboxRow {
  std::array<std::string, c_OutboxColumns> cells;

  std::string& operator[](OutboxColumn c) { return cells[static_cast<std::size_t>(c)]; }
  const std::string& operator[](OutboxColumn c) const { return cells[static_cast<std::size_t>(c)]; }
  // Column 14 (tpLegado when it holds no valid type).
  t_TipoPacote packageType() const;
  // Column 6, a separator, column 0.
  std::string path() const;
  friend bool operator==(const OutboxRow&, const OutboxRow&) = default;
};

class OutboxModel : public ListModel {
 public:
  OutboxModel();

  std::size_t rowCount() const override { return v_Rows.size(); }
  // The cell as shown, exported, copied and printed: the key column is
  // always blank there.
  std::string cellText(std::size_t row, std::size_t column) const override;
  const OutboxRow& row(std::size_t row) const { return v_Rows.at(row); }
  const std::vector<OutboxRow>& rows() const { return v_Rows; }

  // Appends a row, marked or not.
  std::size_t appendRow(OutboxRow row, bool marked);
  void setCell(std::size_t row, OutboxColumn column, std::string text);
  void setRow(std::size_t row, OutboxRow value);
  // Removes rows (any order); the rows after them move up.
  void removeRows(std::vector<std::size_t> rows);
  void clear();

  // The marks; every change through the model is announced as a change of
  // the row (a view repaints its check box).
  const ListMarks& marks() const { return v_Marks; }
  ListMarks* ownedMarks() override { return &v_Marks; }
  ListMarks& marks() { return v_Marks; }
  void setMarked(std::size_t row, bool marked);
  std::vector<std::size_t> markedRows() const;

 private:
  std::vector<OutboxRow> v_Rows;
  ListMarks v_Marks;
};

}  // namespace velmar
