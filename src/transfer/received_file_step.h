#pragma once
// The local side of a download around the wire: the name a download is
// written under while it arrives, and what happens to a complete, checked
// file: unpacking or expansion, the size check against the original size,
// and the final name under the existing-file rule.

#include <cstdint>
#include <optional>
#include <string>

#include "common/date_time.h"
#include "wire/error_value.h"
#include "wire/transfer_records.h"
#include "wire/wire_enums.h"

namespace velmar {

class TransferServices;

// Where the download of this file is written while it arrives; the same file
// always gets the same name, so a partial download is resumed.
std::string f_NomeArquivoParcial(TransferServices& servicos, t_TipoTxRx tipo, const t_RegArqReceber& pedido,
                                 const t_RegRespReceber& resposta);

struct t_PosProcessamento {
  std::string v_Recebido;      // the complete, checked download
  std::string v_Pasta;         // reception folder (expanded)
  std::string v_NomeOriginal;  // as it came from the server or the sender
  t_TipoPacote v_TipoCompac{};
  t_TipoTxRx v_TipoTxRx{};
  std::string v_Chave;
  std::int64_t v_TamOriginal = 0;  // 0 or the 99999999 marks: unknown
  TDateTime v_DataArquivo = 0;     // modification date given to the final file
  std::uint8_t v_Regra = 2;        // t_TrataArqRxExistente, already resolved
};

struct t_ResultadoPosProcessamento {
  std::optional<ErrorValue> v_Erro;
  std::string v_NomeFinal;               // file name without folder
  std::int64_t v_TamDescompactado = -1;  // size of the delivered plain file, when one
};

// A user's existing file is replaced only by a complete result: every
// result is built in the work folder and renamed into place at the end. A
// failure deletes the download's own files and never the user's.
t_ResultadoPosProcessamento f_PosProcessaRecebido(TransferServices& servicos, const t_PosProcessamento& p);

}  // namespace velmar
