/*
 * Works out the two inspection commands of an inbox row that need no window: whether the row's
 * package type offers a listing of its contents, and what showing the row means. f_DecideMostrar
 * picks the kind in a fixed order: a control number first, then the message name pattern, then a
 * protocol. For a receipt or message it builds the local path from the configured folder. It then
 * checks that copy against the entry's date to decide whether the file must be received before it
 * is shown.
 */
#include "mailboxes/inbox_inspection.h"

#include <sys/stat.h>

#include <QString>

#include "common/date_time.h"
#include "common/path_names.h"
#include "config/client_configuration.h"
#include "mailboxes/query_date.h"
#include "transfer/transfer_names.h"

namespace velmar {

namespace {

std::string maiusculas(const std::string& s) { return QString::fromStdString(s).toUpper().toStdString(); }

// The local copy is there with the date the entry gives the file.
bool f_CopiaAtual(const std::string& caminho, TDateTime dataArquivo) {
  // Any stat failure, a missing file included, counts as "not current".
  struct stat st {};
  if (::stat(localPath(caminho).c_str(), &st) != 0) return false;
  // Both dates are compared as encoded DOS date-time values, so a local copy matches only when its
  // modification time encodes to the same value as the entry's adjusted date; an undecodable entry
  // date never matches.
  const std::optional<CivilTime> t = decodeDateTime(f_AjustaData(dataArquivo));
  return t && encodeDosDateTime(*t) == dosDateTimeFromUnix(st.st_mtime);
}

}  // namespace

bool f_OfereceConteudoPacote(const T_RegItemListaArquivos& v_Item) {
  return v_Item.v_TipoPacote == t_TipoPacote::tpPacoteSimples ||
         v_Item.v_TipoPacote == t_TipoPacote::tpPacoteComposto || v_Item.v_TipoPacote == t_TipoPacote::tpPacotePasta;
}

std::string f_TituloConteudoPacote(const T_RegItemListaArquivos& v_Item) {
  return "Arquivos contidos no pacote " + v_Item.v_NomeArquivo;
}

t_DecisaoMostrar f_DecideMostrar(const T_RegItemListaArquivos& v_Item, ConfiguracaoCliente& v_Config) {
  t_DecisaoMostrar d;
  const T_RegCfgCliente& cfg = v_Config.v_RegCfgCliente;
  const std::string nome = f_NomeSeguro(v_Item.v_NomeArquivo);
  // The name is uppercased so the prefix and extension tests ignore case, e.g. "_mensagem_01.rtf"
  // matches as a message; `nome` keeps its original case for the path.
  const std::string n = maiusculas(nome);
  std::string pasta;
  // A positive control number makes the row a receipt even when its name also fits the message
  // pattern.
  if (v_Item.v_NumControle > 0) {
    d.kind = t_DecisaoMostrar::Kind::Receipt;
    pasta = cfg.v_DirRecibos;
  } else if (n.rfind("_MENSAGEM_", 0) == 0 && maiusculas(f_ExtensaoArquivo(n)) == ".RTF") {
    d.kind = t_DecisaoMostrar::Kind::Message;
    pasta = cfg.v_DirMsgRx;
  } else if (v_Item.v_TemProtocolo) {
    d.kind = t_DecisaoMostrar::Kind::Protocol;
    // Protocol and None return with an empty localPath and receiveFirst false.
    return d;
  } else {
    d.text = "Este não é um arquivo de recibo ou de mensagem, e nem há protocolo associado";
    return d;
  }
  d.localPath = f_ComSeparador(v_Config.f_ExpandeMacros(pasta)) + nome;
  d.receiveFirst = !f_CopiaAtual(d.localPath, v_Item.v_DataArquivo);
  return d;
}

}  // namespace velmar
