#pragma once
// The client side of file transfers for tests and benchmarks, built on the
// minimal blocking PacketClient: a logged-on control connection, a transfer
// connection identified with 2083, and the records the transfer
// transactions take.

#include <cstdint>
#include <stdexcept>
#include <string>

#include "wire/session_records.h"
#include "wire/transfer_records.h"
#include "packet_client.h"

namespace velmar::test {

inline int errorCodeOf(const T_RegTransacao& answer) {
  return answer.v_TipoReg == c_TipoRegErro ? payloadAs<T_RegErro>(answer).v_CodErro : 0;
}

inline T_InfoMaquina transferStation() {
  T_InfoMaquina m;
  m.v_NomeMaquina = "ESTACAO1";
  m.v_NomeProgRemoto = "VelmarCl";
  return m;
}

// A control connection logged on to `context` (optionally with a restart code).
struct ControlConnection {
  ControlConnection(int port, const std::string& user, const std::string& password, const std::string& context,
                    const std::string& restartCode = {})
      : c(port) {
    T_RegLogon r;
    r.v_CodUsr = user;
    r.v_Senha = password;
    r.v_Contexto = context;
    r.v_Modulo = "VelmarCl";
    r.v_CodRestart = restartCode;
    const T_RegTransacao answer = c.transact(TransactionCode::LogonUsuario, c_TipoRegPedido, r);
    if (errorCodeOf(answer) != 0) throw std::runtime_error("logon failed");
    folder = payloadAs<T_RespLogonOk>(answer).v_InfoTxRx.v_DiretorioArquivosTxRx;
  }
  PacketClient c;
  std::string folder;  // v_DiretorioArquivosTxRx
};

// A transfer connection identified with 2083; `id` is its server identifier.
struct TransferConnection {
  explicit TransferConnection(int port) : c(port) {
    id = payloadAs<T_InfoMaquina>(
             c.transact(TransactionCode::InicializaConexaoSecundaria, c_TipoRegPedido, transferStation()))
             .v_SocketConexaoServidor;
  }
  PacketClient c;
  std::int32_t id = 0;
};

inline T_InfoArquivo transferInfo(const std::string& folder, const std::string& storedName, std::int32_t socket,
                                  std::uint64_t size, std::uint64_t seek, t_TipoTxRx kind) {
  T_InfoArquivo info;
  info.v_NomeArquivo = folder + "\\" + storedName;
  info.v_SocketTxRx = socket;
  info.v_LowTamArquivo = static_cast<std::uint32_t>(size);
  info.v_HighTamArquivo = static_cast<std::uint32_t>(size >> 32);
  info.v_LowSeek = static_cast<std::uint32_t>(seek);
  info.v_HighSeek = static_cast<std::uint32_t>(seek >> 32);
  info.v_TipoTxRx = kind;
  return info;
}

inline std::uint64_t sizeOf(const T_RespInfoArquivo& r) {
  return static_cast<std::uint64_t>(r.v_HighTamArquivo) << 32 | r.v_LowTamArquivo;
}

inline void setSize(t_RegArqTransm& tx, std::uint64_t original, std::uint64_t uploaded) {
  tx.v_LowTamArquivo = static_cast<std::uint32_t>(original);
  tx.v_HighTamArquivo = static_cast<std::uint32_t>(original >> 32);
  tx.v_LowTamCompactado = static_cast<std::uint32_t>(uploaded);
  tx.v_HighTamCompactado = static_cast<std::uint32_t>(uploaded >> 32);
}

}  // namespace velmar::test
