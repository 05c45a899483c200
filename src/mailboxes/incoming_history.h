#pragma once
// What the inbox hands to the history of received files after each
// reception: the record of one received file, and the writer that keeps it.
// The history files themselves are written by the history subsystem; until
// a program installs a writer, nothing is kept.

#include <cstdint>
#include <string>

#include "common/date_time.h"
#include "wire/wire_enums.h"

namespace velmar {

// One received file. Text lengths are the record's: context 20, path 120,
// subject 80, sender 25, destination 25, receiver 25, operator 25.
struct T_RegHistEntrada {
  std::string v_Contexto;
  std::string v_NomeArquivo;        // full path of the received file
  std::string v_Descricao;          // subject
  TDateTime v_DataRecepcao = 0;     // reception date-time (0: now)
  std::string v_Origem;             // the sender
  TDateTime v_DataEnvio = 0;        // the server's entry date-time
  std::uint64_t v_TamArquivo = 0;
  std::string v_Destinatario;       // the destination it was addressed to
  std::uint32_t v_DataArquivo = 0;  // packed DOS date-time (0: none)
  std::string v_Receptor;           // the receiving (logged-on) user
  std::string v_Operador;           // the operator's alternative login
  std::int32_t v_IsnArquivo = 0;    // the stored file's number
  t_TipoPacote v_TipoPacote = t_TipoPacote::tpLegado;
  friend bool operator==(const T_RegHistEntrada&, const T_RegHistEntrada&) = default;
};

class IncomingHistoryWriter {
 public:
  virtual ~IncomingHistoryWriter() = default;
  // Appends the record; false when it could not be written.
  virtual bool f_GravaHistoricoEntrada(const T_RegHistEntrada& v_Reg) = 0;
};

}  // namespace velmar
