// User and group selection figures.
//  - The tree of a large permission list: 20,000 entries (half groups, half
//    users) sent by a scripted server on loopback in 63 pages of at most
//    320, walked by the client engine and built into the selection's tree.
//    Wall-clock milliseconds from the first request to the finished tree,
//    the median of a few runs (goal: at most 500 ms). Quick mode takes fewer
//    runs of the same list.
//   selection_bench --corpus DIR --mode quick|full --scratch DIR
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "../tests/support/scripted_peer.h"
#include "../tests/support/session_fixture.h"
#include "bench_options.h"
#include "selection/user_group_selection.h"
#include "wire/user_list_records.h"

namespace {

using velmar::test::PedidoRecebido;
using velmar::test::RespostaRoteiro;
using velmar::test::ScriptedPeer;

constexpr int kEntries = 20000;

// Every page the server sends, made and framed once: page k answers the
// request whose resume value A is k * 320.
std::vector<RespostaRoteiro> makePages() {
  std::vector<RespostaRoteiro> pages;
  for (int first = 0; first < kEntries; first += static_cast<int>(velmar::c_PermissoesPorPagina)) {
    auto page = std::make_unique<velmar::PermissionListPage>();
    const int n = std::min<int>(velmar::c_PermissoesPorPagina, kEntries - first);
    for (int i = 0; i < n; ++i) {
      velmar::T_RegUsrPermissoes& e = page->v_Itens[static_cast<std::size_t>(i)];
      const int k = first + i;
      // Names out of order, so the tree's sort has work to do.
      e.v_Tipo = k % 2 ? velmar::T_TipoUser::Usuario : velmar::T_TipoUser::Grupo;
      e.v_UserRelacionado = (k % 2 ? "USR" : "GRP") + std::to_string((k * 7919) % kEntries);
      e.v_Enviar = e.v_Receber = true;
    }
    page->v_Quantidade = static_cast<std::uint16_t>(n);
    page->v_HaMais = first + n < kEntries;
    page->v_ContinuacaoA = first + n;
    page->v_ContinuacaoB = 1;
    RespostaRoteiro r = ScriptedPeer::resposta('0', *page);
    r.info.resize(velmar::c_TamCabecalhoLista + static_cast<std::size_t>(n) * velmar::wireSize<velmar::T_RegUsrPermissoes>);
    pages.push_back(ScriptedPeer::emQuadro(velmar::wireCode(velmar::TransactionCode::ListaUsrPermissoes), std::move(r)));
  }
  return pages;
}

double treeMedianMs(int runs) {
  const std::vector<RespostaRoteiro> pages = makePages();
  ScriptedPeer peer([&pages](const PedidoRecebido& p) -> std::optional<RespostaRoteiro> {
    const auto a = velmar::decodeRecord<velmar::PermissionListRequest>(p.info).v_ContinuacaoA;
    const auto k = static_cast<std::size_t>(a) / velmar::c_PermissoesPorPagina;
    return k < pages.size() ? pages[k] : pages.back();
  });
  velmar::test::Session session(peer.port());
  velmar::TfrCliente& engine = *session.engine;
  engine.p_ExecutaLogon("ANA", "x", nullptr, "DEMO");
  if (!engine.session.v_Logado) throw std::runtime_error("logon failed: " + session.errorLog());

  velmar::UserGroupSelection selection(engine);
  selection.p_PreparaEnvio(velmar::c_tcFormTx, "");
  std::vector<double> ms;
  for (int run = 0; run < runs; ++run) {
    selection.p_NovoLogon();
    const std::size_t before = peer.pedidos().size();
    const auto t0 = std::chrono::steady_clock::now();
    selection.p_AtualizaArvore();
    const auto t1 = std::chrono::steady_clock::now();
    const std::size_t requests = peer.pedidos().size() - before;
    if (requests != pages.size())
      throw std::runtime_error("the list took " + std::to_string(requests) + " requests");
    const std::size_t shown = selection.v_ArvoreGrupos->v_Filhos.size() + selection.v_ArvoreUsuarios->v_Filhos.size();
    if (shown != static_cast<std::size_t>(kEntries))
      throw std::runtime_error("the tree shows " + std::to_string(shown) + " entries");
    ms.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
  }
  std::sort(ms.begin(), ms.end());
  std::fprintf(stderr, "tree of %d entries in %zu pages (ms): best %.1f median %.1f worst %.1f\n", kEntries,
               pages.size(), ms.front(), ms[ms.size() / 2], ms.back());
  return ms[ms.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  const auto options = parseBenchOptions(argc, argv, "selection_bench");
  if (!options) return 2;
  try {
    std::printf("LATENCY_MS usrgrp_tree_20000 %.1f\n", treeMedianMs(options->quick ? 3 : 7));
  } catch (const std::exception& e) {
    std::fprintf(stderr, "selection_bench: %s\n", e.what());
    return 1;
  }
  return 0;
}
