// A peer that sends a header no packet can have: the engine closes the
// connection instead of reading on out of step, reports error 66, and keeps
// the session for the re-logon of the next transaction.

#include <gtest/gtest.h>

#include <thread>

#include "../transport/loopback_peer.h"
#include "wire/packet_wire.h"
#include "session_fixture.h"
#include "transport/socket_component.h"

namespace velmar {
namespace {

template <class R>
std::string answer(TransactionCode code, const R& record) {
  auto p = std::make_unique<T_Pacote>();
  p->v_CodTransacao = wireCode(code);
  p->v_TipoReg = '0';
  const auto bytes = encodeRecord(record);
  p->v_TamInfo = static_cast<std::uint16_t>(bytes.size());
  std::copy(bytes.begin(), bytes.end(), p->v_InfoPacote.begin());
  std::vector<std::uint8_t> wire;
  appendPacketToWire(*p, serverSendsCompressed(wireCode(code)), wire, {});
  return std::string(wire.begin(), wire.end());
}

// Serves identification and logon, then answers the first other request with
// a header announcing 16385 bytes.
void scriptedPeer(const test::Listener& listener) {
  for (int connection = 0; connection < 2; ++connection) {
    const int fd = listener.accept();
    if (fd < 0) return;
    for (;;) {
      const std::string header = test::readExactly(fd, 8);
      if (header.size() < 8) break;
      const auto h = readPacketHeader(std::span<const std::uint8_t, 8>(
          reinterpret_cast<const std::uint8_t*>(header.data()), 8));
      test::readExactly(fd, h.v_TamInfo);
      std::string out;
      if (h.v_CodTransacao == wireCode(TransactionCode::IdentificaMaquina)) {
        T_InfoMaquina id;
        id.v_NomeProgRemoto = "PeerDeTeste";
        id.v_SocketConexaoServidor = 10 + connection;
        out = answer(TransactionCode::IdentificaMaquina, id);
      } else if (h.v_CodTransacao == wireCode(TransactionCode::LogonUsuario)) {
        T_RespLogonOk ok;
        ok.v_Usuario = "ANA";
        out = answer(TransactionCode::LogonUsuario, ok);
      } else {
        out = std::string("\xD5\x07" "0\0\x01\x40\0\0", 8);  // 2005, v_TamInfo 16385
      }
      test::writeAll(fd, out.data(), out.size());
    }
    ::close(fd);
  }
}

TEST(SessionFraming, OversizedHeaderClosesTheConnectionWithError66AndKeepsTheSession) {
  test::Listener listener;
  std::thread peer([&] { scriptedPeer(listener); });
  {
    test::Session s(listener.port());
    TfrCliente& e = *s.engine;
    e.p_ExecutaLogon("ANA", "x", nullptr, "DEMO");
    ASSERT_TRUE(e.v_Logado) << s.errorLog();
    auto rx = std::make_unique<T_RegTransacao>();
    const T_RegTransacao tx = makeTransacao(c_TipoRegPedido, T_RegAltSenha{});
    e.p_ExecutaTransacao(e.SockSincrono(), TransactionCode::AlteraSenha, nullptr, *rx, tx);
    ASSERT_EQ(rx->v_TipoReg, c_TipoRegErro);
    const T_RegErro erro = payloadAs<T_RegErro>(*rx);
    EXPECT_EQ(erro.v_CodErro, 66);
    EXPECT_NE(erro.v_Descricao.find("Tamanho Info pacote: 16385"), std::string::npos);
    EXPECT_FALSE(e.SockSincrono().Connected());
    EXPECT_TRUE(e.v_Logado);
    // The next transaction reconnects and logs on again by itself.
    e.p_VerificaConexaoPrincipal(nullptr);
    EXPECT_TRUE(e.SockSincrono().Connected());
    EXPECT_EQ(e.v_IdServidor.v_SocketConexaoServidor, 11);
    EXPECT_TRUE(e.v_Logado);
  }
  peer.join();
}

}  // namespace
}  // namespace velmar
