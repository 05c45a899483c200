// The three user and group lists against a scripted server: what goes out
// on the wire, the resume values carried from page to page, the switch of
// the receivable-group listing from kind 2 to kind 5, and answers a faulty
// or hostile server could send, each of which must end the walk with a clear
// error, never a loop or a read past the answer.

#include <gtest/gtest.h>

#include <tuple>

#include "selection/user_lists.h"
#include "selection_peer.h"

namespace velmar {
namespace {

using test::Logado;
using test::PedidoRecebido;
using test::RespostaRoteiro;
using test::ScriptedPeer;
using test::entrada;
using test::paginaNomes;
using test::paginaPermissoes;
using test::usuarios;

// Reads a little-endian signed 32-bit integer from the request's info bytes at `offset`. The
// caller must have checked the size, as each test's ASSERT_EQ on `info.size()` does before calling
// it.
std::int32_t inteiroEm(const PedidoRecebido& p, std::size_t offset) {
  return wire_detail::loadLE<std::int32_t>(p.info.data() + offset);
}

// Every entry received, in order.
struct Recebidas {
  // Collects the pages across every call to the receiver, so a test can count and check what was
  // handed over before a walk stopped or failed.
  std::vector<T_RegUsrPermissoes> entradas;
  // The callback captures `this`, so the Recebidas must outlive the walk it is passed to. It
  // always answers true, which lets the walk go on; the last test shows a false answer
  // interrupting it.
  std::function<bool(std::span<const T_RegUsrPermissoes>)> recebe() {
    return [this](std::span<const T_RegUsrPermissoes> pagina) {
      entradas.insert(entradas.end(), pagina.begin(), pagina.end());
      return true;
    };
  }
};

TEST(UserLists, PermissionPagesOf320And320And60CarryTheResumeValues) {
  // The script chooses the page by the resume value A in each request. A of 0 gets names 0–319
  // with B 9001, 320 gets names 320–639 with B 9002, and anything else gets the 60-name last page
  // with "more" off.
  ScriptedPeer peer([](const PedidoRecebido& p) -> std::optional<RespostaRoteiro> {
    const auto a = decodeRecord<PermissionListRequest>(p.info).v_ContinuacaoA;
    if (a == 0) return paginaPermissoes(usuarios("U", 0, 320), true, 320, 9001);
    if (a == 320) return paginaPermissoes(usuarios("U", 320, 320), true, 640, 9002);
    return paginaPermissoes(usuarios("U", 640, 60), false, 0, 0);  // a short last page
  });
  Logado l(peer.port());
  Recebidas r;
  const t_ResultadoLista res = f_ListaPermissoes(*l.s.engine, "ANA", T_TipoSelecao::SelecaoParaEnvio, "PADRAO",
                                                 nullptr, {}, r.recebe());
  ASSERT_TRUE(res.completa()) << res.v_Erro->v_Descricao;
  EXPECT_EQ(res.v_Paginas, 3);
  ASSERT_EQ(r.entradas.size(), 700u);
  for (int i = 0; i < 700; ++i) EXPECT_EQ(r.entradas[i].v_UserRelacionado, "U" + std::to_string(i));

  const auto pedidos = peer.pedidos();
  ASSERT_EQ(pedidos.size(), 3u);
  // The first request carries zeros, and each later one echoes the A and B from the previous
  // answer. For example, the second request sends 320 and 9001, taken from the first page.
  const std::tuple<std::int32_t, std::int32_t> retomadas[] = {{0, 0}, {320, 9001}, {640, 9002}};
  for (std::size_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    const PedidoRecebido& p = pedidos[i];
    EXPECT_EQ(p.code, 2019);
    EXPECT_EQ(p.tipoReg, '0');
    // The 91-byte 2019 request holds the user as a short string at 0, the selection kind at 26, A
    // at 27–30, B at 31–34 and the profile string at 35. Bytes 61–90 must all be zero.
    ASSERT_EQ(p.info.size(), 91u);
    EXPECT_EQ(readShortString(p.info.data(), 25), "ANA");
    EXPECT_EQ(p.info[26], static_cast<std::uint8_t>(T_TipoSelecao::SelecaoParaEnvio));
    EXPECT_EQ(inteiroEm(p, 27), std::get<0>(retomadas[i]));
    EXPECT_EQ(inteiroEm(p, 31), std::get<1>(retomadas[i]));
    EXPECT_EQ(readShortString(p.info.data() + 35, 25), "PADRAO");
    for (std::size_t b = 61; b < 91; ++b) EXPECT_EQ(p.info[b], 0) << "byte " << b;
  }
}

TEST(UserLists, ReceivableGroupsSwitchFromKind2ToKind5WhenBComesBackZero) {
  // Trace: G1 and G2 come back with A 2 and B 77. The request (2, 2, 77) gets G3 with B 0 while
  // "more" is still set. That ends kind 2, and the client starts kind 5 afresh at (5, 0, 0), gets
  // G4 with (1, 88), asks (5, 1, 88) and gets G5 with "more" off: four requests.
  ScriptedPeer peer([](const PedidoRecebido& p) -> std::optional<RespostaRoteiro> {
    const auto r = decodeRecord<GroupListRequest>(p.info);
    if (r.v_TipoListagem == 2 && r.v_ContinuacaoA == 0) return paginaNomes({"G1", "G2"}, true, 2, 77);
    if (r.v_TipoListagem == 2) return paginaNomes({"G3"}, true, 3, 0);  // B = 0: the first listing is over
    if (r.v_ContinuacaoA == 0) return paginaNomes({"G4"}, true, 1, 88);
    return paginaNomes({"G5"}, false, 0, 0);
  });
  Logado l(peer.port());
  std::vector<std::string> nomes;
  const t_ResultadoLista res = f_ListaGruposRecepcao(*l.s.engine, "ANA", nullptr, {},
                                                     [&](const std::string& n) { nomes.push_back(n); });
  ASSERT_TRUE(res.completa()) << res.v_Erro->v_Descricao;
  EXPECT_EQ(nomes, (std::vector<std::string>{"G1", "G2", "G3", "G4", "G5"}));
  const auto pedidos = peer.pedidos();
  ASSERT_EQ(pedidos.size(), 4u);
  const std::tuple<int, std::int32_t, std::int32_t> esperados[] = {{2, 0, 0}, {2, 2, 77}, {5, 0, 0}, {5, 1, 88}};
  for (std::size_t i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    const PedidoRecebido& p = pedidos[i];
    EXPECT_EQ(p.code, 2010);
    // The 35-byte 2010 request puts the user string at 0, the listing kind at 26, A at 27 and B at
    // 31.
    ASSERT_EQ(p.info.size(), 35u);
    EXPECT_EQ(readShortString(p.info.data(), 25), "ANA");
    EXPECT_EQ(p.info[26], std::get<0>(esperados[i]));
    EXPECT_EQ(inteiroEm(p, 27), std::get<1>(esperados[i]));
    EXPECT_EQ(inteiroEm(p, 31), std::get<2>(esperados[i]));
  }
}

// The member request puts '=' in byte 0, so the group name's short string starts at byte 1. Only
// the second request carries resume values, which are 500 and 4 from the first answer.
TEST(UserLists, GroupMembersRequestStartsWithTheEqualsSign) {
  ScriptedPeer peer([](const PedidoRecebido& p) -> std::optional<RespostaRoteiro> {
    if (decodeRecord<GroupMembersRequest>(p.info).v_ContinuacaoA == 0) return paginaNomes({"ANA", "BRUNO"}, true, 500, 4);
    return paginaNomes({"CARLA"}, false, 0, 0);
  });
  Logado l(peer.port());
  std::vector<std::string> nomes;
  const t_ResultadoLista res = f_ListaMembrosGrupo(*l.s.engine, "VENDAS", nullptr, {},
                                                   [&](const std::string& n) { nomes.push_back(n); });
  ASSERT_TRUE(res.completa());
  EXPECT_EQ(nomes, (std::vector<std::string>{"ANA", "BRUNO", "CARLA"}));
  const auto pedidos = peer.pedidos();
  ASSERT_EQ(pedidos.size(), 2u);
  for (const PedidoRecebido& p : pedidos) {
    EXPECT_EQ(p.code, 2007);
    ASSERT_EQ(p.info.size(), 35u);
    EXPECT_EQ(p.info[0], '=');
    EXPECT_EQ(readShortString(p.info.data() + 1, 25), "VENDAS");
  }
  EXPECT_EQ(inteiroEm(pedidos[1], 27), 500);
  EXPECT_EQ(inteiroEm(pedidos[1], 31), 4);
}

TEST(UserLists, HostilePagesEndTheWalkWithAnError) {
  // Each case serves the same bad page to both the permission walk (2019) and the member walk
  // (2007). Both must fail with the client's own error 66, not a server error, after handing over
  // `itensAntes` items in `pedidos` requests each.
  struct Caso {
    const char* nome;
    std::function<RespostaRoteiro()> permissoes;  // the 2019 page, sent for every request
    std::function<RespostaRoteiro()> nomes;       // the 2007 page
    std::size_t itensAntes;                       // items handed over before the fault
    std::size_t pedidos;                          // requests the client sent
  } casos[] = {
      {"contagem maior que a resposta",
       [] { return paginaPermissoes(usuarios("U", 0, 10), false, 0, 0, 320); },
       [] { return paginaNomes({"A", "B"}, false, 0, 0, 500); }, 0, 1},
      {"contagem maior que uma página",
       [] { return paginaPermissoes(usuarios("U", 0, 320), false, 0, 0, 321, 11 + 321 * 51); },
       [] { return paginaNomes({"A"}, false, 0, 0, 501, 11 + 501 * 26); }, 0, 1},
      {"resposta menor que o cabeçalho",
       [] { return RespostaRoteiro{'0', {1, 0, 0, 0, 0}}; },
       [] { return RespostaRoteiro{'0', {}}; }, 0, 1},
      {"continuação repetida",
       [] { return paginaPermissoes(usuarios("U", 0, 3), true, 5, 6); },
       [] { return paginaNomes({"A", "B", "C"}, true, 5, 6); }, 6, 2},
      {"continuação de volta ao início",
       [] { return paginaPermissoes(usuarios("U", 0, 3), true, 0, 0); },
       [] { return paginaNomes({"A", "B", "C"}, true, 0, 0); }, 3, 1},
      {"continuação sem itens",
       [] { return paginaPermissoes({}, true, 5, 6); },
       [] { return paginaNomes({}, true, 5, 6); }, 0, 1},
  };
  for (const Caso& caso : casos) {
    SCOPED_TRACE(caso.nome);
    // A fresh peer for each case keeps the request count per case. Both walks share it, hence `2 *
    // caso.pedidos`.
    ScriptedPeer peer([&](const PedidoRecebido& p) -> std::optional<RespostaRoteiro> {
      return p.code == 2019 ? caso.permissoes() : caso.nomes();
    });
    Logado l(peer.port());
    Recebidas r;
    const t_ResultadoLista perm =
        f_ListaPermissoes(*l.s.engine, "ANA", T_TipoSelecao::SelecaoTodos, "", nullptr, {}, r.recebe());
    ASSERT_FALSE(perm.ok());
    EXPECT_FALSE(perm.v_ErroServidor);
    EXPECT_EQ(perm.v_Erro->v_CodErro, 66);
    EXPECT_EQ(r.entradas.size(), caso.itensAntes);

    std::size_t membros = 0;
    const t_ResultadoLista grupo =
        f_ListaMembrosGrupo(*l.s.engine, "G", nullptr, {}, [&](const std::string&) { ++membros; });
    ASSERT_FALSE(grupo.ok());
    EXPECT_EQ(grupo.v_Erro->v_CodErro, 66);
    EXPECT_EQ(membros, caso.itensAntes);
    EXPECT_EQ(peer.pedidos().size(), 2 * caso.pedidos);
  }
}

TEST(UserLists, TheReceivableGroupListingChecksEachListingOnItsOwn) {
  // The same resume values in both listings are no repetition; twice in the
  // second one is.
  ScriptedPeer peer([](const PedidoRecebido& p) -> std::optional<RespostaRoteiro> {
    const auto r = decodeRecord<GroupListRequest>(p.info);
    if (r.v_TipoListagem == 2 && r.v_ContinuacaoA == 0) return paginaNomes({"G1"}, true, 7, 8);
    if (r.v_TipoListagem == 2) return paginaNomes({"G2"}, false, 0, 0);
    return paginaNomes({"G3"}, true, 7, 8);
  });
  Logado l(peer.port());
  std::vector<std::string> nomes;
  const t_ResultadoLista res = f_ListaGruposRecepcao(*l.s.engine, "ANA", nullptr, {},
                                                     [&](const std::string& n) { nomes.push_back(n); });
  ASSERT_FALSE(res.ok());
  EXPECT_EQ(res.v_Erro->v_CodErro, 66);
  EXPECT_EQ(nomes, (std::vector<std::string>{"G1", "G2", "G3", "G3"}));
  EXPECT_EQ(peer.pedidos().size(), 4u);
}

TEST(UserLists, AnErrorAnswerOrTheCallerStopsTheWalk) {
  int n = 0;
  ScriptedPeer peer([&](const PedidoRecebido&) -> std::optional<RespostaRoteiro> {
    // Only the first answer is a page, and it asks for more. Every later one is error 57, so the
    // walk reports a server error after one page, keeping its 320 entries.
    if (n++ == 0) return paginaPermissoes(usuarios("U", 0, 320), true, 1, 1);
    return test::erro(ErrorCode::NoPermissionForFunction, "Erro - Usuário não tem permissão para esta função");
  });
  Logado l(peer.port());
  Recebidas r;
  const t_ResultadoLista res =
      f_ListaPermissoes(*l.s.engine, "ANA", T_TipoSelecao::SelecaoTodos, "", nullptr, {}, r.recebe());
  ASSERT_FALSE(res.ok());
  EXPECT_TRUE(res.v_ErroServidor);
  EXPECT_EQ(res.v_Erro->v_CodErro, 57);
  EXPECT_EQ(res.v_Paginas, 1);
  EXPECT_EQ(r.entradas.size(), 320u);

  // Asked before every request: stopping after the first page sends no second.
  n = 0;
  // The stop predicate is asked before each request. The first call gives 1 < 2, which is true, so
  // one request goes out. The second call gives false, ending the walk as interrupted but not
  // failed.
  int perguntas = 0;
  Recebidas r2;
  const std::size_t antes = peer.pedidos().size();
  const t_ResultadoLista parada = f_ListaPermissoes(*l.s.engine, "ANA", T_TipoSelecao::SelecaoTodos, "", nullptr,
                                                    [&] { return ++perguntas < 2; }, r2.recebe());
  EXPECT_TRUE(parada.ok());
  EXPECT_TRUE(parada.v_Interrompida);
  EXPECT_EQ(peer.pedidos().size() - antes, 1u);
  EXPECT_EQ(r2.entradas.size(), 320u);

  // A receiver that cannot keep the entries stops it too.
  n = 0;
  const t_ResultadoLista cheia = f_ListaPermissoes(*l.s.engine, "ANA", T_TipoSelecao::SelecaoTodos, "", nullptr, {},
                                                   [](std::span<const T_RegUsrPermissoes>) { return false; });
  EXPECT_TRUE(cheia.v_Interrompida);
  EXPECT_EQ(cheia.v_Paginas, 1);
}

}  // namespace
}  // namespace velmar
