/*
 * Names the protocol data file kept for an outgoing file, and removes such a file before its form
 * is offered again. The name includes the file's current date and a hash of context, user and
 * addressees. A changed file or different addressees therefore yield a new name, and an older data
 * file no longer matches.
 */
#include "mailboxes/protocol_data_name.h"

#include <filesystem>
#include <system_error>

#include "common/file_routines.h"
#include "common/integrity.h"
#include "common/path_names.h"
#include "common/profile_file.h"
#include "common/text_routines.h"
#include "config/client_configuration.h"

namespace velmar {

std::string f_NomeDadosProtocolo(const ConfiguracaoCliente& config, const std::string& v_Caminho,
                                 const std::string& v_Contexto, const std::string& v_Usuario,
                                 const std::string& v_Destinos) {
  const std::int64_t data = f_DataArquivo(v_Caminho);
  // A negative date means the file's date could not be read, so no name is formed.
  if (data < 0) return {};
  const std::string pasta = config.f_ExpandeMacros(config.v_RegCfgCliente.v_DirProtocolos);
  if (pasta.empty()) return {};
  return f_ComSeparador(f_ComSeparador(pasta) + "Dados/$TxTemp$") + f_NomeArquivo(v_Caminho) +
         f_Hex8(static_cast<std::uint64_t>(data)) + f_HashTextoHex(v_Contexto + v_Usuario + v_Destinos) + ".PTD";
}

bool p_DescartaDadosProtocoloAnteriores(const ConfiguracaoCliente& config, const std::string& v_NomeDados,
                                        bool v_ForcarLimpeza) {
  if (v_NomeDados.empty() || !f_ArquivoExiste(v_NomeDados)) return false;
  bool apagar = v_ForcarLimpeza;
  // The file is read only when deletion depends on its "Transmitido" key. A missing key reads as
  // "Não", meaning not sent.
  if (!apagar && !config.v_RegCfgCliente.v_RestDadosProt) {
    ProfileFile dados;
    dados.load(localPath(v_NomeDados));
    apagar = f_EhSim(dados.read("Protocolo", "Transmitido", "Não"));
  }
  if (!apagar) return false;
  std::error_code ec;
  // The error_code overload keeps a failed removal from throwing; it then returns false, the same
  // as when nothing was removed.
  return std::filesystem::remove(localPath(v_NomeDados), ec);
}

}  // namespace velmar
