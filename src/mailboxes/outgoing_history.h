#pragma once
// What the outbox hands to the history of sent files after each upload: the
// record of one sending, and the writer that keeps it. The history files
// themselves are written by the history subsystem; until a program installs
// a writer, nothing is kept.

#include <cstdint>
#include <string>

#include "common/date_time.h"
#include "wire/wire_enums.h"

namespace velmar {

// One sent file. Text lengths are the record's: context 20, path 120,
// subject 80, destination 25, suggested folder 40, user 25, receipt 30,
// operator 25.
struct T_RegHistSaida {
  std::string v_Contexto;
  std::string v_NomeArquivo;   // full path of the sent file
  std::string v_Descricao;     // subject
  std::string v_Destinatario;  // the first addressee
  std::uint64_t v_TamArquivo = 0;
  std::uint32_t v_DataArquivo = 0;  // packed DOS date-time (0: none)
  std::string v_DirDnload;          // folder suggested to the recipient
  std::string v_Origem;             // the sending user
  TDateTime v_DataEnvio = 0;        // the server's entry date-time (0: now)
  std::int32_t v_IsnArquivo = 0;    // the stored file's number
  std::string v_Recibo;             // receipt file name
  std::string v_Operador;           // the operator's alternative login
  t_TipoPacote v_TipoPacote = t_TipoPacote::tpLegado;
  friend bool operator==(const T_RegHistSaida&, const T_RegHistSaida&) = default;
};

class OutgoingHistoryWriter {
 public:
  virtual ~OutgoingHistoryWriter() = default;
  // Appends the record; false when it could not be written.
  virtual bool f_GravaHistoricoSaida(const T_RegHistSaida& v_Reg) = 0;
};

}  // namespace velmar
