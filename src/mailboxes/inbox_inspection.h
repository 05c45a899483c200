#pragma once
// The inspection commands of the inbox where they are not window work:
// which rows offer "Mostrar conteúdo do pacote", and what "&Mostrar..."
// does with a row.

#include <string>

#include "wire/mailbox_records.h"

namespace velmar {

struct T_RegCfgCliente;
class ConfiguracaoCliente;

// "Mostrar conteúdo do pacote" is offered for a row whose package type
// (column 23, "TipoPacote") is a simple, composite or folder package.
bool f_OfereceConteudoPacote(const T_RegItemListaArquivos& v_Item);

// "Arquivos contidos no pacote <name>"
std::string f_TituloConteudoPacote(const T_RegItemListaArquivos& v_Item);

// What "&Mostrar..." does with a row.
struct t_DecisaoMostrar {
  enum class Kind {
    Receipt,  // a receipt (control number > 0): the receipt preview
    Message,  // a received message ("_MENSAGEM_*.rtf"): the message viewer
    Protocol, // another file with a protocol: the protocol view
    None,     // neither, and no protocol: `text` is shown
  };
  Kind kind = Kind::None;
  // The local copy to show.
  std::string localPath;
  // The local copy is missing or has another date: receive it first.
  bool receiveFirst = false;
  // "Este não é um arquivo de recibo ou de mensagem, e nem há protocolo
  // associado" for Kind::None.
  std::string text;
};
t_DecisaoMostrar f_DecideMostrar(const T_RegItemListaArquivos& v_Item, ConfiguracaoCliente& v_Config);

// A receipt that is still missing after its reception.
inline constexpr const char* c_ReciboNaoDisponivel = "Arquivo de recibo não disponível!";

}  // namespace velmar
