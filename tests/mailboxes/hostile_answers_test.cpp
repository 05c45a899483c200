// Mailbox transactions against a scripted peer: what goes out on the wire
// (continuation requests, link records) and answers a faulty or hostile
// server could send, each of which must end in a clear error, never a loop
// or a read past the answer.

#include <gtest/gtest.h>

#include "../support/session_fixture.h"
#include "wire/mailbox_records.h"
#include "mailboxes/file_link.h"
#include "mailboxes/inbox_polling.h"
#include "mailboxes/inbox_query.h"
#include "../support/scripted_peer.h"

namespace velmar {
namespace {

using test::PedidoRecebido;
using test::RespostaRoteiro;
using test::ScriptedPeer;

// Drives the list query, the link transaction and the polling request against a ScriptedPeer whose
// callback picks each answer from the request it received, then inspects the requests the peer
// recorded. pagina builds list pages, optionally cut to fewer bytes than their count claims, and
// Logado logs on as ANA. Every test therefore builds the peer first, logs on against its port, and
// only then runs the transaction. Each hostile answer is expected to end in error 66 after a
// bounded number of requests: counts beyond the bytes sent or beyond 35, pages shorter than their
// header, endless or entry-less continuations, missing link records, truncated polling answers.
T_RegItemListaArquivos item(int n) {
  T_RegItemListaArquivos e;
  e.v_IsnArquivo = n;
  e.v_NomeArquivo = "arq" + std::to_string(n) + ".txt";
  e.v_DataArquivo = 45000 + n;
  e.v_Origem = "BRUNO";
  return e;
}

// A page of `n` entries numbered from `first`, of `tamInfo` bytes (the
// full page when 0).
RespostaRoteiro pagina(int first, std::uint16_t n, bool haMais, std::int32_t a, std::int32_t b,
                       std::size_t tamInfo = 0) {
  // v_Quantidade is set exactly as given, so a test can claim more entries than are filled in;
  // ScriptedPeer::resposta encodes the page into the answer.
  auto p = std::make_unique<T_RespListaArquivos>();
  p->v_Quantidade = n;
  p->v_HaMais = haMais;
  p->v_ContinuacaoA = a;
  p->v_ContinuacaoB = b;
  // The i < 35 bound stops the fill at 35 entries even when a count such as 36 is claimed. Entries
  // are numbered first, first+1 and so on, which lets the query test check order across pages.
  for (int i = 0; i < n && i < 35; ++i) p->v_Itens[i] = item(first + i);
  RespostaRoteiro r = ScriptedPeer::resposta('0', *p);
  // Resizing truncates the encoded page, so the count in its header can exceed the entries
  // actually present; tamanhoPaginaLista(10) leaves room for 10 entries.
  if (tamInfo) r.info.resize(tamInfo);
  return r;
}

struct Logado {
  // A failed logon is reported with the error log but does not stop the test, so later assertions
  // still show what followed.
  explicit Logado(int port) : s(port) {
    s.engine->p_ExecutaLogon("ANA", "x", nullptr, "DEMO");
    EXPECT_TRUE(s.engine->session.v_Logado) << s.errorLog();
  }
  test::Session s;
};

// Query for ANA's files from any origin; the placeholder origin is not sent literally, as the
// first request shows.
T_RegConsultaArquivos consulta() {
  t_FiltrosConsulta f;
  f.v_Destinatario = "ANA";
  f.v_Origem = "(QUALQUER)";
  return f_MontaConsulta(f);
}

TEST(MailboxPeer, ContinuationRequestsCarryTheLastEntryAndThePageValues) {
  ScriptedPeer peer([](const PedidoRecebido& p) -> std::optional<RespostaRoteiro> {
    const auto c = decodeRecord<T_RegConsultaArquivos>(p.info);
    // Requests are told apart by continuation A: 0 on the first, 701 echoed from page one, and
    // anything else gets the short last page. B is always A+1 here, which is what the loop below
    // checks at offset 221.
    if (c.v_ContinuacaoA == 0) return pagina(1, 35, true, 701, 702);
    if (c.v_ContinuacaoA == 701) return pagina(36, 35, true, 801, 802);
    return pagina(71, 10, false, 0, 0, tamanhoPaginaLista(10));  // a short last page is enough
  });
  Logado l(peer.port());
  const t_ResultadoConsulta r = f_ConsultaArquivos(*l.s.engine, consulta(), nullptr, true);
  ASSERT_TRUE(r.ok()) << r.v_Erro->v_Descricao;
  // 35 + 35 + 10 entries over three pages give 80, numbered 1 to 80 in order.
  EXPECT_EQ(r.v_Paginas, 3);
  ASSERT_EQ(r.v_Itens.size(), 80u);
  for (int i = 0; i < 80; ++i) EXPECT_EQ(r.v_Itens[i].v_IsnArquivo, i + 1);

  const auto pedidos = peer.pedidos();
  ASSERT_EQ(pedidos.size(), 3u);
  const auto primeiro = decodeRecord<T_RegConsultaArquivos>(pedidos[0].info);
  EXPECT_EQ(pedidos[0].info.size(), 445u);
  EXPECT_EQ(primeiro.v_Destinatario, "ANA");
  EXPECT_EQ(primeiro.v_Origem, "");  // "(QUALQUER)" goes out empty
  EXPECT_EQ(primeiro.v_NomeContinuacao, "");
  // Each continuation request carries the last entry of the page before (35, then 70) and that
  // page's A. The entry's name, its date 45000 + n and B = A + 1 all follow from item() and
  // pagina().
  const std::pair<int, std::int32_t> esperado[] = {{35, 701}, {70, 801}};
  for (int i = 1; i <= 2; ++i) {
    const auto c = decodeRecord<T_RegConsultaArquivos>(pedidos[i].info);
    const auto [ultimo, a] = esperado[i - 1];
    // Checked at the raw offsets: name at 52, date at 174, A at 217, B at 221.
    const auto& raw = pedidos[i].info;
    EXPECT_EQ(readShortString(raw.data() + 52, 120), "arq" + std::to_string(ultimo) + ".txt");
    EXPECT_EQ(c.v_DataEnvio, 45000.0 + ultimo);
    EXPECT_EQ(wire_detail::loadLE<std::int32_t>(raw.data() + 217), a);
    EXPECT_EQ(wire_detail::loadLE<std::int32_t>(raw.data() + 221), a + 1);
    EXPECT_EQ(c.v_Destinatario, "ANA");  // the filters are repeated
  }
}

TEST(MailboxPeer, HostilePagesStopTheQueryWithAnError) {
  // Each case gives the answer to every request, plus the entries kept and the requests sent when
  // the client gives up.
  struct Caso {
    const char* nome;
    std::function<RespostaRoteiro(int pedido)> pagina;
    std::size_t itensAntes;  // entries taken before the fault
    std::size_t pedidos;     // requests the client sent
  } casos[] = {
      // 35 entries claimed, 10 present.
      {"contagem maior que a página", [](int) { return pagina(1, 35, false, 0, 0, tamanhoPaginaLista(10)); }, 0, 1},
      // More than a page can hold.
      {"contagem maior que 35", [](int) { return pagina(1, 36, false, 0, 0); }, 0, 1},
      {"página menor que o cabeçalho", [](int) { return RespostaRoteiro{'0', {1, 0, 0}}; }, 0, 1},
      // The same continuation for ever.
      {"continuação sem fim", [](int) { return pagina(1, 35, true, 5, 6); }, 70, 2},
      {"continuação sem entrada", [](int) { return pagina(1, 0, true, 5, 6); }, 0, 1},
  };
  for (const Caso& caso : casos) {
    SCOPED_TRACE(caso.nome);
    int n = 0;
    // n counts requests so a case could vary its answer; the endless case ignores it and repeats
    // page 1 with A=5, so the client sees the same continuation twice.
    ScriptedPeer peer([&](const PedidoRecebido&) -> std::optional<RespostaRoteiro> { return caso.pagina(n++); });
    Logado l(peer.port());
    // The last argument true routes errors through the error handler, which the log check below
    // relies on.
    const t_ResultadoConsulta r = f_ConsultaArquivos(*l.s.engine, consulta(), nullptr, true);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.v_Erro->v_CodErro, 66);
    // The endless continuation keeps 70 entries from two identical pages, then stops without a
    // third request; every other case fails on its first answer and keeps nothing.
    EXPECT_EQ(r.v_Itens.size(), caso.itensAntes);
    EXPECT_EQ(peer.pedidos().size(), caso.pedidos);
    EXPECT_NE(l.s.errorLog().find("66 - "), std::string::npos);  // reported through the error handler
  }
}

TEST(MailboxPeer, QueryErrorAnswerIsReturnedAsItCame) {
  ScriptedPeer peer([](const PedidoRecebido&) -> std::optional<RespostaRoteiro> {
    // An 'E' answer carrying a T_RegErro record; the client returns its code, 57 here, unchanged.
    return ScriptedPeer::resposta('E', T_RegErro{wireCode(ErrorCode::NoPermissionForFunction),
                                                 "Erro - Usuário não tem permissão para esta função"});
  });
  Logado l(peer.port());
  // false: the error comes back in the result but is not written to the error log.
  const t_ResultadoConsulta r = f_ConsultaArquivos(*l.s.engine, consulta(), nullptr, false);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.v_Erro->v_CodErro, 57);
  EXPECT_EQ(l.s.errorLog().find("57 - "), std::string::npos);  // not reported when asked not to
}

TEST(MailboxPeer, LinkRecordsAndShortAnswers) {
  // Answers "2" with one record fewer than the addressees sent.
  ScriptedPeer peer([](const PedidoRecebido& p) -> std::optional<RespostaRoteiro> {
    // Each request is 391 bytes plus 26 per addressee, so n is the addressee count. The first
    // request gives (1691 - 391) / 26 = 50, the second 2.
    const std::size_t n = (p.info.size() - 391) / 26;
    RespostaRoteiro r{'2', {}};
    // i + 1 < n answers n - 1 records without underflowing when n is 0; the first record refuses
    // and the rest succeed.
    for (std::size_t i = 0; i + 1 < n; ++i) {
      const auto rec = encodeRecord(T_RegErro{wireCode(i == 0 ? ErrorCode::RecipientNotFound : ErrorCode::Success),
                                              i == 0 ? "Erro Destinatário Não Existe" : "Sucesso"});
      r.info.insert(r.info.end(), rec.begin(), rec.end());
    }
    return r;
  });
  Logado l(peer.port());
  std::vector<std::string> destinos;
  // 52 addressees go out as 50 in the first link request and 2 in the second.
  for (int i = 0; i < 52; ++i) destinos.push_back("U" + std::to_string(i));
  // The size (1 << 32) + 7 splits into low word 7 and high word 1; the folder part of the Windows
  // path is dropped from the name sent.
  const auto erros = p_LinkArquivo(*l.s.engine, 4242, "C:\\pasta\\relatorio.pdf", 0x5A3B1234,
                                   (std::uint64_t{1} << 32) + 7, destinos, nullptr);

  const auto pedidos = peer.pedidos();
  ASSERT_EQ(pedidos.size(), 2u);
  EXPECT_EQ(pedidos[0].info.size(), 1691u);  // 50 addressees: the high size word travels
  EXPECT_EQ(pedidos[1].info.size(), 391u + 2 * 26);
  const auto link = decodeRecord<T_RegLinkArquivo>(pedidos[0].info);
  EXPECT_EQ(link.v_IsnArquivo, 4242);
  EXPECT_EQ(link.v_NomeArquivo, "relatorio.pdf");
  EXPECT_EQ(link.v_LowTamArquivo, 7u);
  EXPECT_EQ(link.v_HighTamArquivo, 1u);
  EXPECT_EQ(link.v_DataArquivo, 0x5A3B1234u);
  EXPECT_EQ(link.v_Destinos[49].v_Codigo, "U49");
  EXPECT_EQ(decodeRecord<T_RegLinkArquivo>(pedidos[1].info).v_Destinos[1].v_Codigo, "U51");

  // Per call: the first addressee refused (13), the last one left unanswered (66).
  const std::vector<t_ErroLink> esperado = {
      {"U0", {13, "Erro Destinatário Não Existe"}},
      {"U49", makeErrorValue(66, "Erro - Dados Inválidos Recebidos (resposta com 49 de 50 destinatários)")},
      {"U50", {13, "Erro Destinatário Não Existe"}},
      {"U51", makeErrorValue(66, "Erro - Dados Inválidos Recebidos (resposta com 1 de 2 destinatários)")},
  };
  // Only failures are listed. U0 and U50 were refused by each answer's first record. U49 and U51
  // are each the one addressee left without a record, with 49 of 50 and 1 of 2 in the text.
  // Successful addressees do not appear.
  EXPECT_EQ(erros, esperado);
}

TEST(MailboxPeer, PollingRequestAndShortAnswer) {
  // n selects the answer: the first request gets a full polling answer, every later one only 4
  // bytes.
  int n = 0;
  ScriptedPeer peer([&](const PedidoRecebido&) -> std::optional<RespostaRoteiro> {
    if (n++ == 0) return ScriptedPeer::resposta('0', T_RespPerguntaArquivos{true, 46000.5});
    return RespostaRoteiro{'0', {1, 0, 0, 0}};
  });
  Logado l(peer.port());
  T_RegCfgCliente& cfg = l.s.config->v_RegCfgCliente;
  cfg.v_UsrOrigemAut = "BRUNO";
  // Built from the client configuration, the logon answer and the date 45999.25, which travels as
  // a little-endian double at offset 27.
  const auto pergunta = f_MontaPergunta(cfg, l.s.engine->session.v_RegRespLogon, 45999.25);
  const t_ResultadoPergunta r = f_PerguntaArquivos(*l.s.engine, pergunta, nullptr);
  ASSERT_TRUE(r.ok());
  EXPECT_TRUE(r.v_HaArquivos);
  EXPECT_EQ(r.v_DataProximaConsulta, 46000.5);
  const auto pedidos = peer.pedidos();
  ASSERT_EQ(pedidos.size(), 1u);
  ASSERT_EQ(pedidos[0].info.size(), 62u);
  // Fields are checked at fixed offsets: a short string at 0, a byte at 26, the date at 27 to 34,
  // a byte at 35 and the v_UsrOrigemAut user at 36, for 62 bytes in all.
  const std::uint8_t* raw = pedidos[0].info.data();
  EXPECT_EQ(readShortString(raw, 25), "ANA");  // the logged-on user when none is configured
  EXPECT_EQ(raw[26], 2);
  EXPECT_EQ(std::bit_cast<double>(wire_detail::loadLE<std::uint64_t>(raw + 27)), 45999.25);
  EXPECT_EQ(raw[35], 3);
  EXPECT_EQ(readShortString(raw + 36, 25), "BRUNO");

  // The second call meets the 4-byte answer; it fails with 66 and reports no files instead of
  // reading past the answer.
  const t_ResultadoPergunta curta = f_PerguntaArquivos(*l.s.engine, pergunta, nullptr);
  ASSERT_FALSE(curta.ok());
  EXPECT_EQ(curta.v_Erro->v_CodErro, 66);
  EXPECT_FALSE(curta.v_HaArquivos);
}

}  // namespace
}  // namespace velmar
