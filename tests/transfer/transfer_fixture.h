/*
 * Test fixture for end-to-end transfers. The constructor starts an exchange server, logs both
 * sessions on with short retry pauses and a short reception time-out, and creates a scratch folder
 * that the destructor removes. send builds an upload request from a local file's size and the
 * sender's logon record, lets the caller adjust it, and runs one complete transmission
 * transaction. receive builds a download request for an ISN and runs one reception transaction.
 * Both return the request and response records so tests can check the record type, error code and
 * ISN. server is declared before ana and bruno, so its port exists when the sessions are built.
 */
#pragma once
// Two engines logged on to one real exchange server: ANA sends, BRUNO
// receives. Helpers build the requests the outbox and the inbox would build.

#include <filesystem>
#include <functional>
#include <fstream>
#include <iterator>
#include <memory>
#include <random>
#include <string>

#include "../session/session_fixture.h"
#include "../support/exchange_server.h"
#include "session/cliente_engine.h"
#include "wire/error_table.h"
#include "wire/transfer_records.h"

namespace velmar::test {

// Reads the whole file in binary mode; a file that cannot be opened yields an empty string.
inline std::string readFile(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

inline void writeFile(const std::filesystem::path& p, const std::string& bytes) {
  // Parent folders are created first, so tests can write into subfolders that do not exist yet; an
  // existing file is truncated.
  std::filesystem::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << bytes;
}

// Bytes that do not compress.
inline std::string randomBytes(std::size_t n, unsigned seed = 7) {
  // The fixed seed makes the bytes the same on every run; each char keeps only the low byte of the
  // generator's 32-bit output.
  std::mt19937 gen(seed);
  std::string s(n, '\0');
  for (char& c : s) c = static_cast<char>(gen());
  return s;
}

// Text that compresses well.
inline std::string textBytes(std::size_t n) {
  std::string s;
  const std::string linha = "Relatório de vendas da filial, linha de exemplo com números 0123456789\r\n";
  while (s.size() < n) s += linha;
  // The line is repeated until there are at least n bytes, then cut to exactly n, possibly in the
  // middle of a line or of a multi-byte accented character.
  s.resize(n);
  return s;
}

// Holds the response record rx and the request record tx of one upload, plus the name the engine
// reports in novoNome; erro gives the error code only when the response is an 'E' record,
// otherwise 0.
struct Envio {
  T_RegTransacao rx;
  T_RegTransacao tx;
  std::string novoNome;
  char tipo() const { return rx.v_TipoReg; }
  int erro() const { return rx.v_TipoReg == 'E' ? payloadAs<T_RegErro>(rx).v_CodErro : 0; }
  // tx is passed to the transaction by reference, so this reads whatever ISN the request record
  // holds once the call returns.
  std::int32_t isn() const { return payloadAs<t_RegArqTransm>(tx).v_IsnArquivo; }
};

// Result of one download: response, request, the folder actually used and the engine's reported
// name; texto is empty unless the response is an error record.
struct Recepcao {
  T_RegTransacao rx;
  T_RegTransacao tx;
  std::string pasta;
  std::string novoNome;
  char tipo() const { return rx.v_TipoReg; }
  int erro() const { return rx.v_TipoReg == 'E' ? payloadAs<T_RegErro>(rx).v_CodErro : 0; }
  std::string texto() const { return rx.v_TipoReg == 'E' ? payloadAs<T_RegErro>(rx).v_Descricao : ""; }
};

class TwoUsers {
 public:
  explicit TwoUsers(ExchangeServer::Options options = {})
      : server(std::move(options)), ana(server.port()), bruno(server.port()) {
    for (Session* s : {&ana, &bruno}) {
      // Short retry pauses and a reception time-out of 10 keep failing transfers from stalling the
      // tests.
      s->engine->v_PausaRetentativaMs = 50;
      s->config->v_RegCfgCliente.v_TimeOutRx = 10;
    }
    // ana logs on as the administrator and bruno as the user, which is also send's default
    // recipient, so a plain send goes from ana to bruno.
    logon(ana, ExchangeServer::kAdmin, ExchangeServer::kAdminPassword);
    logon(bruno, ExchangeServer::kUser, ExchangeServer::kUserPassword);
    char tmpl[] = "/tmp/velmar_files_XXXXXX";
    // mkdtemp replaces the XXXXXX in the writable array with a unique suffix and creates that
    // directory.
    files = ::mkdtemp(tmpl);
  }
  ~TwoUsers() {
    // The error_code overload keeps the destructor from throwing if the folder is already gone.
    std::error_code ec;
    std::filesystem::remove_all(files, ec);
  }

  static void logon(Session& s, const char* user, const char* password) {
    s.engine->p_ExecutaLogon(user, password, nullptr, ExchangeServer::kContext);
    // Success is judged only by v_Logado; the session's error log is appended to the exception
    // text.
    if (!s.engine->v_Logado) throw std::runtime_error(std::string("logon failed: ") + user + s.errorLog());
  }

  // ANA sends `local` to `destino` as the outbox does.
  Envio send(const std::filesystem::path& local, t_TipoPacote tipo = t_TipoPacote::tpLegado,
             std::uint8_t tipoCript = 0, const std::string& destino = ExchangeServer::kUser,
             const std::string& nomeNoPedido = {},
             const std::function<void(t_RegArqTransm&)>& ajusta = {}) {
    TfrCliente& e = *ana.engine;
    t_RegArqTransm req;
    // nomeNoPedido lets a test claim a different name in the request, while the bytes still come
    // from local, which is passed separately to the transaction.
    req.v_NomeArquivo = nomeNoPedido.empty() ? local.string() : nomeNoPedido;
    req.v_Descricao = "assunto " + local.filename().string();
    const auto size = std::filesystem::file_size(local);
    // The 64-bit size is split into two 32-bit halves and also kept whole; for example,
    // 0x140000000 bytes gives low 0x40000000 and high 1.
    req.v_LowTamArquivo = static_cast<std::uint32_t>(size);
    req.v_HighTamArquivo = static_cast<std::uint32_t>(size >> 32);
    req.v_TamTotal = static_cast<std::int64_t>(size);
    req.v_Usuario = e.v_RegRespLogon.v_Usuario;
    req.v_Destinatario = destino;
    req.v_InfoTxRx = e.v_RegRespLogon.v_InfoTxRx;
    req.v_TipoCompac = tipo;
    req.v_TipoCript = tipoCript;
    // ajusta runs after every field is filled, so it can override any of them.
    if (ajusta) ajusta(req);
    Envio r;
    r.tx = makeTransacao(c_TipoRegInicioTransm, req);
    std::string pasta, protocolo;
    t_RespUploadDadosProtocolo resp;
    e.p_ExecutaTransacaoCompleta(e.SockSincrono(), TransactionCode::Transmissao, pasta, local.string(), resp,
                                 &ana.cancelar, r.novoNome, rxe_Suprime, {}, protocolo, r.rx, r.tx);
    return r;
  }

  // BRUNO receives the file `isn` into `pasta` (the configured reception
  // folder when empty) as the inbox does.
  Recepcao receive(std::int32_t isn, const std::string& pasta = {}, std::uint8_t regra = rxe_Suprime,
                   Session* quem = nullptr) {
    // quem lets a session other than bruno, such as ana, do the download.
    Session& s = quem ? *quem : bruno;
    TfrCliente& e = *s.engine;
    t_RegArqReceber req;
    req.v_IsnArquivo = isn;
    req.v_InfoTxRx = e.v_RegRespLogon.v_InfoTxRx;
    req.v_UsuarioLogon = e.v_RegRespLogon.v_Usuario;
    // The entry date is derived from the ISN, so each file gets a different value; for example,
    // ISN 3 gives 45003.5.
    req.v_DataEntrada = 45000.5 + isn;
    req.v_TipoArqDownload = t_TipoArqDownload::tadNormal;
    Recepcao r;
    // The folder is resolved before the call, so the result records where the file was meant to
    // land even when the caller passed none.
    r.pasta = pasta.empty() ? s.config->v_RegCfgCliente.v_DirPadraoRx : pasta;
    r.tx = makeTransacao(c_TipoRegPedido, req);
    std::string protocolo;
    e.p_ExecutaTransacaoCompleta_2(e.SockSincrono(), TransactionCode::Recepcao, r.pasta, {}, &s.cancelar,
                                   r.novoNome, regra, {}, protocolo, r.rx, r.tx);
    return r;
  }

  ExchangeServer server;
  Session ana;
  Session bruno;
  std::filesystem::path files;
};

}  // namespace velmar::test
