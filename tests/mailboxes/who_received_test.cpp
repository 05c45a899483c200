// Who received a file: the pages of 2109 walked with their continuation
// values, hostile pages ending the walk, and the four columns with their
// texts, sorted by "Ocorrido em".

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "../support/controller_fixture.h"
#include "../support/scripted_boxes.h"
#include "../support/scripted_peer.h"
#include "mailboxes/who_received.h"
#include "session/cliente_engine.h"
#include "wire/mailbox_records.h"

namespace velmar {
namespace {

using test::PedidoRecebido;
using test::RespostaRoteiro;
using test::ScriptedPeer;

// Dereferences encodeDateTime's result unchecked, so only valid dates may be passed.
TDateTime at(int y, int m, int d, int h = 0, int mi = 0, int s = 0) {
  return *encodeDateTime({y, m, d, h, mi, s, 0});
}

// A page of `n` events numbered from `first` (later numbers earlier in
// time), `info` bytes long (the full page when 0).
RespostaRoteiro page(int first, std::uint16_t n, bool more, std::int32_t a, std::int32_t b, std::size_t info = 0) {
  // v_Quantidade is stored as given, so a page may announce more events than it fills.
  auto p = std::make_unique<T_RespQuemRecebeu>();
  p->v_Quantidade = n;
  p->v_HaMais = more;
  p->v_ContinuacaoA = a;
  p->v_ContinuacaoB = b;
  // The bound of 100 keeps writes inside v_Itens when n is larger, as in the "more than 100" case.
  for (int i = 0; i < n && i < 100; ++i) {
    T_RegItemQuemRecebeu& e = p->v_Itens[static_cast<std::size_t>(i)];
    e.v_Codigo = "U" + std::to_string(first + i);
    e.v_Nome = "Usuário " + std::to_string(first + i);
    // Higher numbers get smaller values, so sorting by date reverses the numbering and U250 ends
    // up first.
    e.v_Data = at(2024, 1, 1) + 1000 - (first + i);
    e.v_Evento = static_cast<std::uint8_t>((first + i) % 3);
  }
  RespostaRoteiro r = ScriptedPeer::resposta('0', *p);
  // Resizing after encoding cuts or pads the information, so a page can claim more events than its
  // bytes hold.
  if (info) r.info.resize(info);
  return r;
}

class WhoReceivedPeer : public ::testing::Test {
 protected:
  // The presenter takes ownership and the fixture keeps only a raw pointer; TearDown clears the
  // presenter so the pointer is not used past the test.
  void SetUp() override {
    auto owned = std::make_unique<test::ScriptedBoxes>();
    boxes = owned.get();
    setMessagePresenter(std::move(owned));
  }
  void TearDown() override { setMessagePresenter(nullptr); }
  test::ScriptedBoxes* boxes = nullptr;
};

// Records each callback as a word, so a test can check the exact order of the UI changes around a
// fetch.
class RecordingHost : public WhoReceivedHost {
 public:
  void setFetching(bool on) override { calls.push_back(on ? "fetching" : "done"); }
  void showWaitPanel(bool on) override { calls.push_back(on ? "wait" : "no-wait"); }
  void setListActive(bool active) override { calls.push_back(active ? "active" : "grey"); }
  void beep() override { calls.push_back("beep"); }
  std::vector<std::string> calls;
};

TEST_F(WhoReceivedPeer, PagesCarryTheirContinuationValuesAndEndSorted) {
  ScriptedPeer peer([](const PedidoRecebido& p) -> std::optional<RespostaRoteiro> {
    const auto r = decodeRecord<T_RegQuemRecebeu>(p.info);
    // The first request carries zero continuation values; each later page is chosen by the value
    // the client sends back from the previous page.
    if (r.v_ContinuacaoA == 0) return page(1, 100, true, 11, 12);
    if (r.v_ContinuacaoA == 11) return page(101, 100, true, 21, 22);
    // Pages of 100, 100 and 50 events give the 250 rows checked below.
    return page(201, 50, false, 0, 0, tamanhoPaginaQuemRecebeu(50));  // a short last page is enough
  });
  test::ControllerSession s(peer.port());
  ASSERT_TRUE(s.controller->logon("ANA", "x", "DEMO")) << s.errorLog();
  WhoReceivedModel model;
  RecordingHost host;
  ASSERT_TRUE(p_PreencheListaQuemRecebeu(*s.controller, host, model, 4321, 1));
  ASSERT_EQ(model.rowCount(), 250u);
  // Sorted by "Ocorrido em": the last event numbered comes first.
  EXPECT_EQ(model.cellText(0, WhoReceivedModel::Code), "U250");
  EXPECT_EQ(model.cellText(249, WhoReceivedModel::Code), "U1");
  // The list is greyed and the wait panel shown around the fetch, and the list is made active
  // again before the final done.
  EXPECT_EQ(host.calls, (std::vector<std::string>{"fetching", "grey", "wait", "no-wait", "active", "done"}));

  const auto requests = peer.pedidos();
  ASSERT_EQ(requests.size(), 3u);
  const std::pair<std::int32_t, std::int32_t> continuations[] = {{0, 0}, {11, 12}, {21, 22}};
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(requests[i].code, 2109);
    // Every request is 13 bytes, whatever its continuation values.
    ASSERT_EQ(requests[i].info.size(), 13u);
    const auto r = decodeRecord<T_RegQuemRecebeu>(requests[i].info);
    EXPECT_EQ(r.v_IsnArquivo, 4321);
    EXPECT_EQ(r.v_TipoConsArqs, 1);
    EXPECT_EQ(std::make_pair(r.v_ContinuacaoA, r.v_ContinuacaoB), continuations[i]);
  }
}

TEST_F(WhoReceivedPeer, HostilePagesEndTheWalkWithAnError) {
  struct Case {
    const char* name;
    std::function<RespostaRoteiro(int)> answer;
    std::size_t before;  // events taken before the fault
  } cases[] = {
      {"more than 100", [](int) { return page(1, 101, false, 0, 0); }, 0},
      {"more than the page holds", [](int) { return page(1, 100, false, 0, 0, tamanhoPaginaQuemRecebeu(40)); }, 0},
      {"shorter than its header", [](int) { return RespostaRoteiro{'0', {1, 0}}; }, 0},
      {"more announced with no event", [](int) { return page(1, 0, true, 5, 6); }, 0},
      {"a repeated continuation", [](int) { return page(1, 100, true, 5, 6); }, 200},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    int n = 0;
    // Each case gets its own peer and session, so no state carries over between cases.
    ScriptedPeer peer([&](const PedidoRecebido&) -> std::optional<RespostaRoteiro> { return c.answer(n++); });
    test::ControllerSession s(peer.port());
    ASSERT_TRUE(s.controller->logon("ANA", "x", "DEMO")) << s.errorLog();
    t_ResultadoQuemRecebeu r;
    // The query runs inside the controller's engine context, and its result is copied out for the
    // checks below.
    ASSERT_TRUE(s.controller->run(QStringLiteral("t"), [&](TfrCliente& e) { r = f_ConsultaQuemRecebeu(e, 1, 0, nullptr); }));
    ASSERT_FALSE(r.ok());
    // Every hostile page yields the same error code.
    EXPECT_EQ(r.v_Erro->v_CodErro, 66);
    EXPECT_EQ(r.v_Eventos.size(), c.before);
    // Through the dialog's fill: an empty grey list, the error reported.
    WhoReceivedModel model;
    RecordingHost host;
    EXPECT_FALSE(p_PreencheListaQuemRecebeu(*s.controller, host, model, 1, 0));
    EXPECT_EQ(model.rowCount(), 0u);
    EXPECT_EQ(host.calls.back(), "done");
    // The list is greyed just before the final done, and nothing is filled in.
    EXPECT_EQ(host.calls[host.calls.size() - 2], "grey");
    EXPECT_FALSE(s.presenter.shown.empty());
  }
}

TEST_F(WhoReceivedPeer, AnEmptyFirstPageSaysSoAndAnErrorAnswerIsReported) {
  int n = 0;
  ScriptedPeer peer([&](const PedidoRecebido&) -> std::optional<RespostaRoteiro> {
    // The first fill gets an empty page and the second an error answer.
    if (n++ == 0) return page(1, 0, false, 0, 0);
    T_RegErro e;
    e.v_CodErro = 20;
    e.v_Descricao = "sem dados";
    return ScriptedPeer::resposta('E', e);
  });
  test::ControllerSession s(peer.port());
  ASSERT_TRUE(s.controller->logon("ANA", "x", "DEMO")) << s.errorLog();
  WhoReceivedModel model;
  RecordingHost host;
  EXPECT_FALSE(p_PreencheListaQuemRecebeu(*s.controller, host, model, 1, 0));
  // An empty first page shows this one message box.
  EXPECT_EQ(boxes->shown, std::vector<std::string>{"Não há informações sobre quem já recebeu este arquivo."});
  EXPECT_FALSE(p_PreencheListaQuemRecebeu(*s.controller, host, model, 1, 0));
  ASSERT_FALSE(s.presenter.shown.empty());
  // The message reported for the error answer holds the client's own sentence, not the server's
  // description "sem dados".
  EXPECT_NE(s.presenter.shown.back().find("Não há informações sobre quem já recebeu este arquivo."), std::string::npos)
      << s.presenter.shown.back();
}

TEST(WhoReceivedRows, ColumnsShowTheirTexts) {
  struct Case {
    std::uint8_t kind;
    const char* remark;
  } remarks[] = {{0, ""}, {1, "Liberou sem receber"}, {2, "Alterado o status para não recebido"}, {7, "7"}};
  // An unknown kind, here 7, shows its number as the remark.
  for (const Case& c : remarks) EXPECT_EQ(f_ObservacaoEvento(c.kind), c.remark);
  EXPECT_EQ(f_TextoOcorrido(at(2024, 2, 29, 13, 5, 9)), "29/02/2024 13:05:09");
  // NaN and an out-of-range value both format as question marks instead of failing.
  EXPECT_EQ(f_TextoOcorrido(std::nan("")), "????????");
  EXPECT_EQ(f_TextoOcorrido(1e12), "????????");

  WhoReceivedModel m;
  // One row has a date, the other NaN.
  m.setEvents({{"ANA", "Ana Lima", at(2024, 3, 1, 9), 1}, {"BRUNO", "Bruno", std::nan(""), 0}});
  ASSERT_EQ(m.columnCount(), 4u);
  EXPECT_EQ(m.columns()[2].title, "Ocorrido em");
  EXPECT_EQ(m.cellText(0, WhoReceivedModel::Remark), "Liberou sem receber");
  EXPECT_EQ(m.cellText(1, WhoReceivedModel::When), "????????");
  // An unformattable moment sorts before the dates instead of breaking the order.
  EXPECT_EQ(m.sortedRows(WhoReceivedModel::When), (std::vector<std::size_t>{1, 0}));
}

}  // namespace
}  // namespace velmar
