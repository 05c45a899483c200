/*
 * Gives the Portuguese texts for dial-up connection states and for the dial-up object's own result
 * codes. f_TextoEstadoRas looks a state up in a fixed table. f_TextoCodigoRas switches over the
 * five codes 9995 to 9999. Both return an empty string for a value they do not know, so a caller
 * can tell when to take the text from somewhere else.
 */
#include "transport/dialup_codes.h"

#include <utility>

namespace velmar {

std::string f_TextoEstadoRas(std::uint32_t estado) {
  // The states fall in three separate runs (0 to 21, 4096 to 4099, 8192 to 8193), so a table of
  // pairs is scanned instead of indexing an array by state.
  static constexpr std::pair<std::uint32_t, const char*> textos[] = {
      {0, "Abrindo porta"},
      {1, "Porta aberta"},
      {2, "Conectando device"},
      {3, "Device conectado"},
      {4, "Todos os devices conectados"},
      {5, "Processo de autenticação solicitado"},
      {6, "Autenticação: notificação"},
      {7, "Autenticação: repetindo"},
      {8, "Autenticação: chamada reversa"},
      {9, "Autenticação: troca de senha"},
      {10, "Autenticação: projetando"},
      {11, "Autenticação: velocidade da conexão"},
      {12, "Autenticação: reconhecimento"},
      {13, "Autenticação: reautenticando"},
      {14, "Autenticado"},
      {15, "Preparando para chamada reversa"},
      {16, "Esperando reinicialização do modem"},
      {17, "Esperando por chamada reversa"},
      {18, "Projetado"},
      {19, "Início de autenticação"},
      {20, "Chamada reversa completa"},
      {21, "Logando na rede"},
      {4096, "Interativo"},
      {4097, "Repetindo autenticação"},
      {4098, "Chamada reversa solicitada pelo chamador"},
      {4099, "Senha expirada"},
      {8192, "Conectado"},
      {8193, "Desconectado"},
  };
  // For example, 8193 matches the last pair and gives "Desconectado"; 22 matches no pair and falls
  // through to the empty string.
  for (const auto& [codigo, texto] : textos)
    if (codigo == estado) return texto;
  return {};
}

std::string f_TextoCodigoRas(std::uint32_t codigo) {
  // Any code outside these five gives an empty string, including the service's 602.
  switch (codigo) {
    case ras::kErroConfiguracao:
      return "Problema na configuração do Dial-Up (RAS) desta estação, ou estação não configurada para acessar "
             "rede dial-up.";
    case ras::kCancelado: return "Cancelado pelo operador";
    case ras::kNaoEfetuada: return "Conexão dial-up não efetuada";
    case ras::kPortaAbertaOutroProcesso: return "Porta já aberta por outro processo";
    case ras::kPortaJaFechada: return "Porta já fechada";
    default: return {};
  }
}

}  // namespace velmar
