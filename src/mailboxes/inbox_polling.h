#pragma once
// The automatic inbox query ("PerguntaArquivosDisponíveis", 2012): asks the
// server whether any file not yet received waits since a date, and learns
// the date to ask from next time.

#include <optional>

#include "common/date_time.h"
#include "wire/error_value.h"
#include "wire/mailbox_records.h"

namespace velmar {

class TBotaoCancelar;
class TfrCliente;
struct T_RegCfgCliente;
struct T_RespLogonOk;

// The request: the configured addressee (`v_UsrDestinoAut`) or else the
// logged-on user, files not yet received, dated on or after
// `v_UltimaDataConsulta`, from the configured sender (`v_UsrOrigemAut`, empty
// for any).
T_RegPerguntaArquivos f_MontaPergunta(const T_RegCfgCliente& v_Cfg, const T_RespLogonOk& v_Logon,
                                      TDateTime v_UltimaDataConsulta);

struct t_ResultadoPergunta {
  bool v_HaArquivos = false;
  TDateTime v_DataProximaConsulta = 0;
  std::optional<ErrorValue> v_Erro;
  bool ok() const { return !v_Erro.has_value(); }
};

// Runs the transaction on the control connection. An "E" answer, or an
// answer shorter than its 9 bytes (66), goes to the engine's error handler
// with display on (which only logs during an automatic query) and is
// returned.
t_ResultadoPergunta f_PerguntaArquivos(TfrCliente& v_Cliente, const T_RegPerguntaArquivos& v_Pedido,
                                       TBotaoCancelar* v_BotaoCancelar);

}  // namespace velmar
