#pragma once
// What the selection tests share: answer pages of the three user and group
// lists as a scripted server sends them, and an engine logged on to it.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../support/scripted_peer.h"
#include "../support/session_fixture.h"
#include "wire/user_list_records.h"

namespace velmar::test {

inline T_RegUsrPermissoes entrada(T_TipoUser tipo, const std::string& nome, bool enviar = true, bool receber = true) {
  T_RegUsrPermissoes e;
  e.v_Tipo = tipo;
  e.v_UserRelacionado = nome;
  e.v_Enviar = enviar;
  e.v_Receber = receber;
  return e;
}

// A permission page of `entradas`, sent as long as it needs to be (or
// `tamInfo` bytes), claiming `quantidade` entries (their number when
// negative).
inline RespostaRoteiro paginaPermissoes(const std::vector<T_RegUsrPermissoes>& entradas, bool haMais,
                                        std::int32_t a, std::int32_t b, int quantidade = -1,
                                        std::size_t tamInfo = 0) {
  auto p = std::make_unique<PermissionListPage>();
  p->v_Quantidade = static_cast<std::uint16_t>(quantidade < 0 ? static_cast<int>(entradas.size()) : quantidade);
  p->v_HaMais = haMais;
  p->v_ContinuacaoA = a;
  p->v_ContinuacaoB = b;
  for (std::size_t i = 0; i < entradas.size() && i < c_PermissoesPorPagina; ++i) p->v_Itens[i] = entradas[i];
  RespostaRoteiro r = ScriptedPeer::resposta('0', *p);
  r.info.resize(tamInfo ? tamInfo : c_TamCabecalhoLista + entradas.size() * wireSize<T_RegUsrPermissoes>);
  return r;
}

// Users named prefix + number, from `first`, `n` of them.
inline std::vector<T_RegUsrPermissoes> usuarios(const std::string& prefixo, int first, int n) {
  std::vector<T_RegUsrPermissoes> v;
  for (int i = 0; i < n; ++i) v.push_back(entrada(T_TipoUser::Usuario, prefixo + std::to_string(first + i)));
  return v;
}

inline RespostaRoteiro paginaNomes(const std::vector<std::string>& nomes, bool haMais, std::int32_t a,
                                   std::int32_t b, int quantidade = -1, std::size_t tamInfo = 0) {
  auto p = std::make_unique<NameListPage>();
  p->v_Quantidade = static_cast<std::uint16_t>(quantidade < 0 ? static_cast<int>(nomes.size()) : quantidade);
  p->v_HaMais = haMais;
  p->v_ContinuacaoA = a;
  p->v_ContinuacaoB = b;
  for (std::size_t i = 0; i < nomes.size() && i < c_NomesPorPagina; ++i) p->v_Itens[i].v_Codigo = nomes[i];
  RespostaRoteiro r = ScriptedPeer::resposta('0', *p);
  r.info.resize(tamInfo ? tamInfo : c_TamCabecalhoLista + nomes.size() * wireSize<T_RegCodigo>);
  return r;
}

inline RespostaRoteiro erro(ErrorCode code, const std::string& texto) {
  return ScriptedPeer::resposta('E', T_RegErro{wireCode(code), texto});
}

// An engine logged on as ANA to the scripted server.
struct Logado {
  explicit Logado(int port) : s(port) {
    s.engine->p_ExecutaLogon("ANA", "x", nullptr, "DEMO");
    EXPECT_TRUE(s.engine->session.v_Logado) << s.errorLog();
  }
  test::Session s;
};

}  // namespace velmar::test
