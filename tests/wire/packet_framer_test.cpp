/*
 * Checks the receive path. Chunks of any size are queued in t_ListaDadosRx, and
 * f_RecebePacoteDaFilaDeBlocos cuts one T_Pacote at a time from the front. It reports Pacote,
 * Incompleto without consuming anything, Grande for an oversized announced length, or Ilegivel
 * when the information cannot be expanded. The file also covers the queue's take and peek rules,
 * the pre-received packet list keyed by transaction code, the server list parser and the logon
 * context text.
 */
#include "wire/packet_framer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "wire/packet_wire.h"
#include "wire/pre_received_packets.h"
#include "wire/received_blocks.h"
#include "session/server_list.h"
#include "session/logon_request.h"

namespace velmar {
namespace {

// The wire bytes of a packet the server sends (compressed unless plain).
std::vector<std::uint8_t> serverPacket(std::uint16_t code, char tipo, const std::string& info) {
  auto p = std::make_unique<T_Pacote>();
  p->v_CodTransacao = code;
  p->v_TipoReg = tipo;
  p->v_TamInfo = static_cast<std::uint16_t>(info.size());
  std::memcpy(p->v_InfoPacote.data(), info.data(), info.size());
  std::vector<std::uint8_t> wire;
  // Compression follows serverSendsCompressed for the code, so the stream looks like the server's
  // own.
  EXPECT_TRUE(appendPacketToWire(*p, serverSendsCompressed(code), wire, {}));
  return wire;
}

std::string infoOf(const T_Pacote& p) {
  // Only the first v_TamInfo bytes of the fixed buffer belong to the packet.
  return std::string(reinterpret_cast<const char*>(p.v_InfoPacote.data()), p.v_TamInfo);
}

void feed(t_ListaDadosRx& lista, const std::vector<std::uint8_t>& bytes, std::size_t from,
          std::size_t count) {
  // Queues the count bytes of bytes that start at offset from.
  lista.p_PoeBloco(std::span(bytes.data() + from, count));
}

TEST(PacketFramer, HeaderSplitThreePlusFiveIsAssembledOnlyWhenComplete) {
  // The header is 8 bytes. It is fed as 3 and then 5 bytes before the information arrives.
  const auto wire = serverPacket(2053, '0', "identificacao do servidor");
  t_ListaDadosRx lista;
  auto p = std::make_unique<T_Pacote>();
  feed(lista, wire, 0, 3);
  EXPECT_EQ(f_RecebePacoteDaFilaDeBlocos(lista, *p, true, {}).v_Resultado, t_ResultadoCorte::Incompleto);
  // A complete header without its information is still Incompleto.
  feed(lista, wire, 3, 5);
  EXPECT_EQ(f_RecebePacoteDaFilaDeBlocos(lista, *p, true, {}).v_Resultado, t_ResultadoCorte::Incompleto);
  EXPECT_EQ(lista.bytesWaiting(), 8u);  // nothing was taken while incomplete
  feed(lista, wire, 8, wire.size() - 8);
  ASSERT_EQ(f_RecebePacoteDaFilaDeBlocos(lista, *p, true, {}).v_Resultado, t_ResultadoCorte::Pacote);
  EXPECT_EQ(p->v_CodTransacao, 2053);
  EXPECT_EQ(infoOf(*p), "identificacao do servidor");
  EXPECT_FALSE(lista.f_HaDadosDisponiveis());
}

TEST(PacketFramer, TwoPacketsInOneChunkAndPlainCodes) {
  auto wire = serverPacket(2002, '0', "resposta do logon");
  const auto second = serverPacket(2058, '0', "bloco de dados 2058 sem compactar");
  wire.insert(wire.end(), second.begin(), second.end());
  t_ListaDadosRx lista;
  lista.p_PoeBloco(wire);
  auto p = std::make_unique<T_Pacote>();
  ASSERT_EQ(f_RecebePacoteDaFilaDeBlocos(lista, *p, true, {}).v_Resultado, t_ResultadoCorte::Pacote);
  EXPECT_EQ(infoOf(*p), "resposta do logon");
  ASSERT_EQ(f_RecebePacoteDaFilaDeBlocos(lista, *p, true, {}).v_Resultado, t_ResultadoCorte::Pacote);
  EXPECT_EQ(p->v_CodTransacao, 2058);
  EXPECT_EQ(infoOf(*p), "bloco de dados 2058 sem compactar");  // delivered exactly as received
  // Once both packets are taken, the empty queue gives Incompleto.
  EXPECT_EQ(f_RecebePacoteDaFilaDeBlocos(lista, *p, true, {}).v_Resultado, t_ResultadoCorte::Incompleto);
}

TEST(PacketFramer, OversizedHeaderAndUnexpandableInformationAreReported) {
  t_ListaDadosRx lista;
  // Header bytes 0 and 1 hold the code low byte first (0x0805 = 2053) and byte 2 holds the type.
  // Bytes 4 and 5 hold v_TamInfo low byte first: 0x4001 = 16385.
  const std::uint8_t oversized[8] = {0x05, 0x08, '0', 0, 0x01, 0x40, 0, 0};  // v_TamInfo 16385
  lista.p_PoeBloco(oversized);
  auto p = std::make_unique<T_Pacote>();
  // The announced size is reported even though the packet is refused.
  const t_Corte grande = f_RecebePacoteDaFilaDeBlocos(lista, *p, true, {});
  EXPECT_EQ(grande.v_Resultado, t_ResultadoCorte::Grande);
  EXPECT_EQ(grande.v_TamInfoAnunciado, 16385u);

  t_ListaDadosRx lixo;
  // Code 0xD2 0x07 is 2002, with 4 information bytes that cannot be expanded.
  const std::uint8_t garbage[12] = {0xD2, 0x07, '0', 0, 4, 0, 0, 0, 'x', 'y', 'z', 'w'};
  lixo.p_PoeBloco(garbage);
  std::vector<std::string> log;
  // Ilegivel must also send at least one line to the log callback.
  EXPECT_EQ(f_RecebePacoteDaFilaDeBlocos(lixo, *p, true, [&](const std::string& l) { log.push_back(l); })
                .v_Resultado,
            t_ResultadoCorte::Ilegivel);
  EXPECT_FALSE(log.empty());
}

TEST(PacketFramer, RandomChunkingOfALongStreamYieldsEveryPacketInOrder) {
  std::vector<std::uint8_t> stream;
  std::vector<std::string> infos;
  // The fixed seed makes the stream and its chunking repeatable: 200 packets of up to 2999 bytes,
  // with codes 2001 to 2100.
  std::mt19937 rng(7);
  for (int i = 0; i < 200; ++i) {
    std::string info(rng() % 3000, 'a');
    for (auto& c : info) c = static_cast<char>('a' + rng() % 5);
    infos.push_back(info);
    const auto w = serverPacket(static_cast<std::uint16_t>(2001 + i % 100), '0', info);
    stream.insert(stream.end(), w.begin(), w.end());
  }
  t_ListaDadosRx lista;
  auto p = std::make_unique<T_Pacote>();
  std::size_t pos = 0, got = 0;
  while (pos < stream.size()) {
    // Chunks are 1 to 40000 bytes, so headers and packets are split at random points.
    const std::size_t n = std::min<std::size_t>(stream.size() - pos, 1 + rng() % 40000);
    feed(lista, stream, pos, n);
    pos += n;
    // After each chunk, every packet that is complete is drained before more bytes come.
    for (;;) {
      const t_Corte c = f_RecebePacoteDaFilaDeBlocos(lista, *p, true, {});
      if (c.v_Resultado == t_ResultadoCorte::Incompleto) break;
      ASSERT_EQ(c.v_Resultado, t_ResultadoCorte::Pacote);
      ASSERT_EQ(infoOf(*p), infos[got]);
      ++got;
    }
  }
  EXPECT_EQ(got, infos.size());
}

TEST(ReceivedBlocks, TakesComeFromTheFirstBlockAndChunksAreNeverDropped) {
  t_ListaDadosRx lista;
  std::vector<std::uint8_t> big(40000);
  for (std::size_t i = 0; i < big.size(); ++i) big[i] = static_cast<std::uint8_t>(i);
  lista.p_PoeBloco(big);
  EXPECT_EQ(lista.bytesWaiting(), 40000u);  // kept whole, as 16384-byte blocks
  std::uint8_t buf[20000];
  // A take never goes past the first block, even when the buffer has room for more.
  EXPECT_EQ(lista.p_TiraBlocoDaLista(buf, 20000), 16384u);  // first block only
  EXPECT_EQ(lista.p_PeekBlocoDaLista(buf, 10), 10u);
  // The peek does not consume. Byte 16384 holds 16384 mod 256 = 0.
  EXPECT_EQ(buf[0], static_cast<std::uint8_t>(16384));
  EXPECT_EQ(lista.p_TiraBlocoDaLista({}, 5), 5u);  // discard only
  // 40000 - 16384 - 5 = 23611 bytes, spanning the remaining blocks. f_TiraExato fills the whole
  // span.
  std::vector<std::uint8_t> rest(40000 - 16384 - 5);
  ASSERT_TRUE(lista.f_TiraExato(rest));
  EXPECT_EQ(rest.back(), big.back());
  // The queue is empty now, so a take gives 0.
  EXPECT_EQ(lista.p_TiraBlocoDaLista(buf, 1), 0u);
}

TEST(PreReceivedPackets, LookUpByCodeInArrivalOrderAndCodeZeroMatchesAll) {
  t_PacotesPreRecebidos lista;
  auto p = std::make_unique<T_Pacote>();
  // Three packets are stored, two of them with code 2053.
  for (auto [code, tipo] : {std::pair{2053, 'a'}, {2002, 'b'}, {2053, 'c'}}) {
    p->v_CodTransacao = static_cast<std::uint16_t>(code);
    p->v_TipoReg = tipo;
    lista.p_PoePacoteEmPreRecebidos(*p);
  }
  // The index follows arrival order, so 2002 sits at 1. An absent code gives -1.
  EXPECT_EQ(lista.f_IndPacoteDisponivel(2002), 1);
  EXPECT_EQ(lista.f_IndPacoteDisponivel(2005), -1);
  // The oldest packet with the code comes out first.
  ASSERT_TRUE(lista.f_PegaPacoteDisponivel(2053, *p));
  EXPECT_EQ(p->v_TipoReg, 'a');
  // Clears every 2053 packet still waiting, leaving only the 2002 one.
  lista.p_LimpaListaPacotesDisponiveis(2053);
  EXPECT_EQ(lista.size(), 1u);
  // Code 0 matches any packet. Once that packet is taken, the list is empty.
  ASSERT_TRUE(lista.f_PegaPacoteDisponivel(0, *p));
  EXPECT_EQ(p->v_TipoReg, 'b');
  EXPECT_FALSE(lista.f_HaPacoteDisponivel(0));
}

TEST(ServerList, EntriesTakeTheirOwnPortOrThePortListsAtTheSamePosition) {
  using L = std::vector<t_ServidorPorta>;
  // A "#port" suffix gives an entry its own port. Otherwise the entry takes the port list item at
  // its own position.
  EXPECT_EQ(f_ListaServidores("a#1|b", "9|7"), (L{{"a", "1"}, {"b", "7"}}));
  // With only two ports listed, the third entry takes the first port again.
  EXPECT_EQ(f_ListaServidores("a|b|c", "9|7"), (L{{"a", "9"}, {"b", "7"}, {"c", "9"}}));
  // Spaces are trimmed and empty entries dropped. An empty "#" suffix falls back to the list's
  // port.
  EXPECT_EQ(f_ListaServidores(" a | |b#", "5"), (L{{"a", "5"}, {"b", "5"}}));
  EXPECT_EQ(f_ListaServidores("", "5"), L{});
}

TEST(LogonRequest, ContextTextForms) {
  struct Case {
    const char* texto;
    const char* contexto;
    const char* servidor;
  } cases[] = {
      {"demo", "demo", ""},
      {"demo@srv.example", "demo", "srv.example"},
      {"demo:filial@srv", "demo", ""},  // only the text before the first ":" counts
      {"demo@srv:x", "demo", "srv"},
  };
  for (const Case& c : cases) {
    // The context is the text before "@" or ":", whichever comes first. The server is the text
    // between "@" and any later ":".
    const t_TextoContexto t = f_LeTextoContexto(c.texto);
    EXPECT_EQ(t.v_Contexto, c.contexto) << c.texto;
    EXPECT_EQ(t.v_ServidorAt, c.servidor) << c.texto;
  }
  // The logon keeps only the context part of "demo@srv".
  const T_RegLogon logon = f_MontaRegLogon("ana", "segredo", "demo@srv", "VelmarCl");
  EXPECT_EQ(logon.v_Contexto, "demo");
  EXPECT_EQ(logon.v_BitsModulo, 249);
  // A new logon carries no restart code.
  EXPECT_TRUE(logon.v_CodRestart.empty());
  // The password change names the same context, never "ctx@srv".
  EXPECT_EQ(f_MontaRegAltSenha("ana", "a", "b", "demo@srv").v_Contexto, "demo");
}

}  // namespace
}  // namespace velmar
