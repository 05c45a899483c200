/*
 * Formats the two headless logon reports as 'label: value' lines through the linha overloads.
 * Those overloads render booleans through f_SimNao and integers in decimal. The labels are in
 * Portuguese, and the lines follow the order of the calls.
 */
#include "app/logon_report.h"

#include <sstream>

#include "common/text_routines.h"

namespace velmar {
namespace {

void linha(std::ostringstream& out, const char* nome, const std::string& valor) {
  out << nome << ": " << valor << '\n';
}
// Each overload funnels into the string form, so every line has the same 'label: value' shape
// ending in a newline.
void linha(std::ostringstream& out, const char* nome, bool valor) { linha(out, nome, f_SimNao(valor)); }
void linha(std::ostringstream& out, const char* nome, long long valor) {
  linha(out, nome, std::to_string(valor));
}

}  // namespace

std::string f_RelatorioIdentificacao(const T_InfoMaquina& s) {
  std::ostringstream out;
  linha(out, "Programa do servidor", s.v_NomeProgRemoto);
  const auto& v = s.v_VersaoProgRemoto;
  // The four version parts are joined by dots: {1, 0, 0, 0} prints 1.0.0.0.
  linha(out, "Versão", std::to_string(v[0]) + "." + std::to_string(v[1]) + "." +
                           std::to_string(v[2]) + "." + std::to_string(v[3]));
  // The internet host name is preferred; the machine name shows only when the host name is empty.
  linha(out, "Máquina do servidor", s.v_NomeHostInternet.empty() ? s.v_NomeMaquina : s.v_NomeHostInternet);
  // The cast sends the value to the long long overload, so it prints as a number.
  linha(out, "Identificador da conexão", static_cast<long long>(s.v_SocketConexaoServidor));
  return out.str();
}

std::string f_RelatorioDireitos(const T_RespLogonOk& r) {
  std::ostringstream out;
  linha(out, "Usuário", r.v_Usuario);
  linha(out, "Nome", r.v_NomeUser);
  linha(out, "Grupo padrão de permissões", r.v_GrupoPadraoPermissoes);
  linha(out, "Grupo padrão de produtos", r.v_GrupoPadraoProdutos);
  linha(out, "Administrador", r.v_Administrador);
  linha(out, "Cria contexto", r.v_CriaContexto);
  linha(out, "Aprovador", r.v_Aprovador);
  linha(out, "Origem padrão", r.v_UserOrigemPadrao);
  linha(out, "Destino padrão", r.v_UserDestPadrao);
  linha(out, "Há restrições", r.v_HaRestricoes);
  linha(out, "Libera arquivos", r.v_LiberaArquivos);
  linha(out, "Remove arquivos", r.v_RemoveArquivos);
  linha(out, "Marca como não recebido", r.v_MarcaComoNaoRx);
  linha(out, "Bloqueia alteração de senha", r.v_BloqAlteraSenha);
  linha(out, "Bloqueia consulta de arquivos", r.v_BloqConsultaArquivos);
  linha(out, "Bloqueia recepção", r.v_BloqRecebeArquivos);
  linha(out, "Bloqueia transmissão", r.v_BloqTransmiteArquivos);
  linha(out, "Bloqueia consulta de expurgados", r.v_BloqConsultaExpurgados);
  linha(out, "Bloqueia conversa", r.v_BloqConversa);
  linha(out, "Usa protocolo", r.v_TemProtocolo);
  linha(out, "Recibo de entrega", r.v_DesejaReciboDeEntrega);
  linha(out, "Confirmação da recepção", r.v_DesejaConfirmacaoDaRecepcao);
  linha(out, "Verifica CRC-32", r.v_CheckCRC32Arquivo);
  // Cast for the same reason, so the limit prints as a number.
  linha(out, "Limite para fragmentar", static_cast<long long>(r.v_LimiteTamArqFragmentar));
  linha(out, "Pasta de arquivos no servidor", r.v_InfoTxRx.v_DiretorioArquivosTxRx);
  return out.str();
}

}  // namespace velmar
