#pragma once
// Packets answered asynchronously (message-centre transactions) are handed to
// the handler registered for their transaction code; error packets to the
// asynchronous error handler, or to the error log.

#include <array>
#include <functional>

#include "wire/packet_records.h"
#include "wire/transaction_table.h"
#include "xml/xml_packet.h"

namespace velmar {

class EventLogs;

using TTrataPacoteRecebidoTrAssinc = std::function<void(const TXmlPacote& v_XmlPacote)>;
using TOnErroTransacaoAssincrona = std::function<void(const T_Pacote& v_Pacote)>;

class t_DespachoAssincrono {
 public:
  // Handler of a code 2001..2134 (empty for other codes or none registered).
  TTrataPacoteRecebidoTrAssinc f_GetTrataPacoteRecebidoTrAssinc(int code) const;
  // Ignored for a code outside 2001..2134.
  void p_SetTrataPacoteRecebidoTrAssinc(int code, TTrataPacoteRecebidoTrAssinc handler);
  TOnErroTransacaoAssincrona FOnErroTransacaoAssincrona;

  // Dispatches one packet of a code whose answers are asynchronous. A packet
  // without a handler is consumed and dropped.
  void p_Despacha(const T_Pacote& v_Pacote, const EventLogs& logs) const;

 private:
  std::array<TTrataPacoteRecebidoTrAssinc, kUltimaTransacao - kPrimeiraTransacao + 1>
      FOnTrataPacoteRecebidoTrAssinc;
};

}  // namespace velmar
