#pragma once
// What the inbox's operations share inside the mailboxes layer: the
// logged-on user, the request record of a row, and the bracket every
// operation runs in (automatic query stopped, controls off, both back at
// every end).

#include <cstdint>
#include <string>

#include "wire/mailbox_records.h"
#include "wire/transfer_records.h"

namespace velmar {

class InboxActionHost;
class TfrCliente;

// The logged-on user: the logon answer's code, else the code typed.
std::string f_UsuarioLogado(const TfrCliente& c);

// The reception request record of a row (also release, removal and
// marking): sender, name, subject (at most 200), sizes, file and protocol
// numbers, protocol flag, entry date (the raw double), purge and old-file
// flags by `v_UltimoTipoConsArqs`, package type, the logon's transfer data,
// `v_UsuarioLogon` and the kind of download.
t_RegArqReceber f_PedidoDaLinha(const TfrCliente& c, const T_RegItemListaArquivos& v_Item, int v_UltimoTipoConsArqs,
                                const std::string& v_UsuarioLogon, t_TipoArqDownload v_Tipo);

// Stops the automatic query and turns the controls off; at its end turns
// them back on and starts the automatic query again when it is configured
// and no script runs.
class InboxActionBracket {
 public:
  InboxActionBracket(TfrCliente& c, InboxActionHost& host, bool& running);
  ~InboxActionBracket();
  InboxActionBracket(const InboxActionBracket&) = delete;
  InboxActionBracket& operator=(const InboxActionBracket&) = delete;

 private:
  TfrCliente& v_Cliente;
  InboxActionHost& v_Host;
  bool& v_Running;
};

}  // namespace velmar
