/*
 * Checks the SOCKS4 request builders and reply reader without a network. f_MontaPedidoSocks4 and
 * f_MontaPedidoSocks4a build a T_PedidoSocks4, or throw ErroPedidoSocks4 when a text cannot be
 * sent, and f_BytesPedidoSocks4 lays it out as wire bytes. The configuration helpers turn port,
 * address and user texts into request values. f_LeRespostaSocks4 classifies the 8-byte proxy reply
 * into a t_ResultadoSocks4 and a message text.
 */
#include "transport/socks4_protocol.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace velmar {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Builds the bytes from the view's characters, so a std::string made with an explicit length keeps
// its embedded zero bytes.
Bytes bytesOf(std::string_view s) { return Bytes(s.begin(), s.end()); }

// Takes the first operand by value so it can append to it and return it.
Bytes concat(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

TEST(Socks4Request, ConnectToAddressLaysOutVersionCommandPortAddressAndUser) {
  // 0x1F90 is port 8080, sent high byte first as 0x1F 0x90, and 0x7F000001 goes out as 127.0.0.1.
  // v_Tamanho counts the 8 fixed bytes plus the user id and its zero: 8 + 5 + 1 = 14.
  const T_PedidoSocks4 p = f_MontaPedidoSocks4(0x1F90, 0x7F000001, "maria");
  EXPECT_EQ(p.v_Tamanho, 5 + 9);
  EXPECT_EQ(f_BytesPedidoSocks4(p), concat({4, 1, 0x1F, 0x90, 127, 0, 0, 1}, bytesOf(std::string("maria\0", 6))));
}

TEST(Socks4Request, UnresolvedNameGoesAsSocks4aAfterTheUserId) {
  const T_PedidoSocks4 p = f_MontaPedidoSocks4a(21, "ftp.exemplo.com.br", "jose");
  EXPECT_EQ(p.v_Tamanho, 4 + 9 + 18 + 1);
  EXPECT_EQ(f_BytesPedidoSocks4(p),
            concat({4, 1, 0, 21, 0, 0, 0, 1}, bytesOf(std::string("jose\0ftp.exemplo.com.br\0", 24))));
}

TEST(Socks4Request, EmptyUserIdStillSendsItsZero) {
  // Even with no user id, the terminating zero makes the request 9 bytes.
  EXPECT_EQ(f_BytesPedidoSocks4(f_MontaPedidoSocks4(80, 0x0A000001, "")), (Bytes{4, 1, 0, 80, 10, 0, 0, 1, 0}));
}

TEST(Socks4Request, TextsTravelAsWindows1252) {
  // From byte 8 on, the user id is in Windows-1252, where the accented letter is the single byte
  // 0xE3.
  const Bytes b = f_BytesPedidoSocks4(f_MontaPedidoSocks4(1, 1, "joão"));
  EXPECT_EQ(Bytes(b.begin() + 8, b.end()), (Bytes{'j', 'o', 0xE3, 'o', 0}));
}

TEST(Socks4Request, LimitsOfTheUserArea) {
  // The user id with its zero fills the 255-byte area at most; with SOCKS4a
  // the host name and its zero share it.
  EXPECT_EQ(f_MontaPedidoSocks4(1, 1, std::string(254, 'u')).v_Tamanho, 254 + 9);
  // A 254-character id plus its zero fills the 255-byte area exactly. 255 characters would need
  // 256 bytes, so the builder throws.
  EXPECT_THROW(f_MontaPedidoSocks4(1, 1, std::string(255, 'u')), ErroPedidoSocks4);
  // 100 + 1 + 153 + 1 = 255 bytes, the whole area. One more host character makes 256, so the next
  // line throws.
  EXPECT_EQ(f_MontaPedidoSocks4a(1, std::string(153, 'h'), std::string(100, 'u')).v_Tamanho, 100 + 9 + 154);
  EXPECT_THROW(f_MontaPedidoSocks4a(1, std::string(154, 'h'), std::string(100, 'u')), ErroPedidoSocks4);
  const Bytes full = f_BytesPedidoSocks4(f_MontaPedidoSocks4a(1, std::string(153, 'h'), std::string(100, 'u')));
  // 8 fixed bytes plus the full 255-byte area. The last byte is the host name's zero.
  ASSERT_EQ(full.size(), 263u);
  EXPECT_EQ(full.back(), 0);
}

TEST(Socks4Request, RefusesTextsThatCannotBeSent) {
  // A zero byte inside the id would end the field early, so it is refused. So are characters that
  // Windows-1252 cannot hold and an empty SOCKS4a host name.
  EXPECT_THROW(f_MontaPedidoSocks4(1, 1, std::string("a\0b", 3)), ErroPedidoSocks4);
  EXPECT_THROW(f_MontaPedidoSocks4(1, 1, "日本"), ErroPedidoSocks4);
  EXPECT_THROW(f_MontaPedidoSocks4a(1, "", "u"), ErroPedidoSocks4);
  try {
    f_MontaPedidoSocks4(1, 1, std::string(300, 'u'));
    FAIL();
  } catch (const ErroPedidoSocks4& e) {
    // The message states the 254-character limit that the id itself may use.
    EXPECT_STREQ(e.what(), "Identificação do usuário para o proxy socks4 longa demais (máximo 254 caracteres)");
  }
}

TEST(Socks4Request, DestinationFromConfigurationTexts) {
  // An empty port text gives 1024, a known service name gives its port, and an unknown name gives
  // 0.
  EXPECT_EQ(f_PortaDestinoSocks4(""), 1024);
  EXPECT_EQ(f_PortaDestinoSocks4("5000"), 5000);
  EXPECT_EQ(f_PortaDestinoSocks4("ftp"), 21);
  EXPECT_EQ(f_PortaDestinoSocks4("nada"), 0);
  // The dotted address comes back as a host-order number. Any text that is not a dotted address, a
  // host name included, gives nullopt.
  EXPECT_EQ(f_EnderecoIPv4("192.168.10.20"), 0xC0A80A14u);
  EXPECT_EQ(f_EnderecoIPv4("nenhum"), std::nullopt);
  EXPECT_EQ(f_EnderecoIPv4("servidor.exemplo"), std::nullopt);
  EXPECT_EQ(f_UsuarioSocks4("proxyuser"), "proxyuser");
  // An empty user text still yields some non-empty id.
  EXPECT_FALSE(f_UsuarioSocks4("").empty());
}

TEST(Socks4Reply, Outcomes) {
  struct Case {
    Bytes bytes;
    t_ResultadoSocks4 resultado;
    std::string texto;
  };
  // Byte 0 must be 0, and byte 1 is the code: 90 grants, 92 and 93 have their own results, and 91
  // or any other code is Recusado. Because the version is checked first, the bad version 5 wins
  // over code 91. Fewer than 8 bytes gives Incompleta with the count, and no bytes gives
  // SemResposta.
  const std::vector<Case> cases = {
      {{0, 90, 0x1F, 0x90, 127, 0, 0, 1}, t_ResultadoSocks4::Concedido, ""},
      {{0, 91, 0, 0, 0, 0, 0, 0}, t_ResultadoSocks4::Recusado, "91 - Erro proxy socks4"},
      {{0, 92, 0, 0, 0, 0, 0, 0}, t_ResultadoSocks4::SemIdent, "92 - Erro proxy socks4"},
      {{0, 93, 0, 0, 0, 0, 0, 0}, t_ResultadoSocks4::IdentDivergente, "93 - Erro proxy socks4"},
      {{0, 17, 0, 0, 0, 0, 0, 0}, t_ResultadoSocks4::Recusado, "17 - Erro proxy socks4"},
      // The version is checked first.
      {{5, 91, 0, 0, 0, 0, 0, 0}, t_ResultadoSocks4::VersaoErrada, "5 - Erro versão resposta proxy socks4"},
      {{}, t_ResultadoSocks4::SemResposta, "Sem resposta proxy"},
      {{0, 90, 0}, t_ResultadoSocks4::Incompleta, "Resposta incompleta do proxy socks4 (3 de 8 bytes)"},
  };
  for (const Case& c : cases) {
    const T_RespostaSocks4 r = f_LeRespostaSocks4(c.bytes);
    EXPECT_EQ(r.resultado, c.resultado) << c.texto;
    EXPECT_EQ(r.texto, c.texto);
  }
  // Bytes past the first 8 are ignored. DSTPORT is read high byte first, so 0x1F 0x90 gives 8080.
  const T_RespostaSocks4 ok = f_LeRespostaSocks4(Bytes{0, 90, 0x1F, 0x90, 127, 0, 0, 1, 'x', 'y'});
  EXPECT_TRUE(ok.concedido());
  EXPECT_EQ(ok.DSTPORT, 8080);
  EXPECT_EQ(ok.DSTIP, 0x7F000001u);
}

}  // namespace
}  // namespace velmar
