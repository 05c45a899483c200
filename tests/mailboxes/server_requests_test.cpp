// Mailbox requests the client never builds, sent raw to the exchange server:
// each is refused with its error instead of being half served.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "../support/exchange_server.h"
#include "../support/packet_client.h"
#include "wire/mailbox_records.h"
#include "wire/session_records.h"

namespace velmar {
namespace {

using test::ExchangeServer;
using test::PacketClient;

// Gives the error code of an answer with the error letter and 0 for any other answer, so 0 means
// the server accepted the request.
int errorOf(const T_RegTransacao& answer) {
  return answer.v_TipoReg == c_TipoRegErro ? payloadAs<T_RegErro>(answer).v_CodErro : 0;
}

// Sends bytes built directly from code, letter and info, with no record encoding, so lengths the
// client would never produce reach the server; then reads the answer for that code.
T_RegTransacao transact(PacketClient& c, TransactionCode code, char tipoReg, std::vector<std::uint8_t> info) {
  c.sendRaw(PacketClient::requestBytes(code, tipoReg, info));
  return c.answerRecord(code);
}

TEST(MailboxServer, MalformedRequestsAreRefused) {
  ExchangeServer server;
  PacketClient c(server.port());
  T_RegLogon logon;
  logon.v_CodUsr = ExchangeServer::kUser;
  logon.v_Senha = ExchangeServer::kUserPassword;
  logon.v_Contexto = ExchangeServer::kContext;
  // The raw cases need an open session, so the logon goes through the ordinary encoded path first.
  ASSERT_EQ(errorOf(c.transact(TransactionCode::LogonUsuario, c_TipoRegPedido, logon)), 0);

  const auto link = encodeRecord(T_RegLinkArquivo{});
  // Copies the encoded empty link record and resizes it, cutting or zero padding, so each case
  // sends an exact byte count whatever the record's own encoded length.
  auto linkOf = [&](std::size_t size) {
    std::vector<std::uint8_t> info(link.begin(), link.end());
    info.resize(size);
    return info;
  };
  // Continuation values sent with no earlier query in this session.
  T_RegConsultaArquivos continuacao;
  continuacao.v_ContinuacaoA = 35;
  continuacao.v_ContinuacaoB = 1;
  struct Case {
    const char* what;
    TransactionCode code;
    char tipoReg;
    std::vector<std::uint8_t> info;
    int error;
  } cases[] = {
      {"link naming nobody", TransactionCode::TrLinkArquivo, '0', linkOf(391), 66},
      {"link cut inside an addressee", TransactionCode::TrLinkArquivo, '0', linkOf(391 + 26 + 10), 66},
      {"link of 51 addressees", TransactionCode::TrLinkArquivo, '0', linkOf(391 + 26 * 51), 154},
      {"link of an unknown file", TransactionCode::TrLinkArquivo, '0', linkOf(391 + 26), 5},
      {"link with another letter", TransactionCode::TrLinkArquivo, '5', linkOf(391 + 26), 17},
      {"query cut short", TransactionCode::ListaArquivos, '0', std::vector<std::uint8_t>(444), 66},
      {"continuation of no query", TransactionCode::ListaArquivos, '0', encodeRecord(continuacao), 12},
      {"poll cut short", TransactionCode::PerguntaArquivosDisponiveis, '0', std::vector<std::uint8_t>(61), 66},
  };
  // Every case runs on the same session, so each refusal must leave the connection able to answer
  // the next case.
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    EXPECT_EQ(errorOf(transact(c, k.code, k.tipoReg, k.info)), k.error);
  }
}

TEST(MailboxServer, DeliverStoresEveryCopyOrNothing) {
  // The server is not started; it serves only for its data folder and the admin command.
  ExchangeServer server({.start = false});
  const auto file = server.dataDir().parent_path() / "nota.txt";
  std::ofstream(file) << "nota";
  // Counts the entries directly inside one folder of the data directory.
  const auto count = [&](const char* folder) {
    const auto it = std::filesystem::directory_iterator(server.dataDir() / folder);
    return std::distance(begin(it), end(it));
  };
  // Four refused deliveries follow: an unknown addressee, a group as sender, a count of zero and a
  // missing source file; none may leave a stored copy.
  EXPECT_NE(server.admin({"deliver", "DEMO", "ANA", "NINGUEM", file.string()}), 0);
  EXPECT_NE(server.admin({"deliver", "DEMO", "EQUIPE", "BRUNO", file.string()}), 0);  // a group sends nothing
  EXPECT_NE(server.admin({"deliver", "DEMO", "ANA", "BRUNO", file.string(), "--count", "0"}), 0);
  EXPECT_NE(server.admin({"deliver", "DEMO", "ANA", "BRUNO", (file.parent_path() / "falta.txt").string()}), 0);
  EXPECT_EQ(count("files"), 0);
  // A group addressee with --count 3 stores three copies and leaves nothing in partial; the server
  // log is printed if the command fails.
  EXPECT_EQ(server.admin({"deliver", "DEMO", "ANA", "EQUIPE", file.string(), "--count", "3"}), 0) << server.log();
  EXPECT_EQ(count("files"), 3);
  EXPECT_EQ(count("partial"), 0);
}

}  // namespace
}  // namespace velmar
