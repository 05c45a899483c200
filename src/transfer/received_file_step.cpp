/*
 * Delivers a downloaded file into its reception folder. f_NomeArquivoParcial names the partial
 * file under the configured temporary reception folder. f_PosProcessaRecebido then takes that file
 * down one of three paths. A package-content download is moved as it is. A package is unpacked,
 * and each entry is placed under the existing-file rule. A plain file is expanded when it is a
 * compressed stream of this file, checked against the announced size, placed under the rule and
 * given back its date.
 */
#include "transfer/received_file_step.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <filesystem>
#include <vector>

#include "common/event_pump.h"
#include "common/file_routines.h"
#include "packages/package_transfer.h"
#include "common/path_names.h"
#include "config/client_configuration.h"
#include "session/transfer_services.h"
#include "wire/error_table.h"
#include "session/event_logs.h"
#include "transfer/package_environment.h"
#include "transfer/received_file_expansion.h"
#include "transfer/transfer_names.h"
#include "common/private_files.h"

namespace velmar {

namespace {

namespace fs = std::filesystem;

// Rebuilds a 64-bit size from its halves; for example, high 1 with low 5 gives 4294967301.
std::int64_t junta(std::uint32_t low, std::uint32_t high) {
  return static_cast<std::int64_t>((static_cast<std::uint64_t>(high) << 32) | low);
}

// Removes a file or a whole folder tree and ignores errors, so it serves both work files and the
// extraction folder.
void apaga(const std::string& nome) {
  std::error_code ec;
  fs::remove_all(localPath(nome), ec);
}

std::string junta(const std::string& pasta, const std::string& nome) {
  return (localPath(pasta) / nome).string();
}

// Moves a received file into its place with the mode any new file of the
// user gets: it arrives in a private work file (0600), whichever way it took.
bool entrega(const std::string& recebido, const std::string& alvo) {
  if (!f_MoveArquivo(recebido, alvo)) return false;
  applyReceivedFileMode(localPath(alvo));
  return true;
}

// The text comes from the error table directly rather than the reporter, with `extra` appended
// after a space.
ErrorValue erro(ErrorCode code, const std::string& extra = {}) {
  const std::string texto = errorText(code);
  return makeErrorValue(code, extra.empty() ? texto : texto + " " + extra);
}

// The target of one delivered file under the rule; nothing when the rule
// keeps an existing file.
std::optional<std::string> destino(const std::string& pasta, const std::string& nome, std::uint8_t regra,
                                   bool& recusado) {
  const std::string alvo = junta(pasta, f_NomeSeguro(nome));
  if (!f_ArquivoExiste(alvo)) return alvo;
  switch (regra) {
    // Sequence: a numbered name in the same folder, built from the name as given.
    case rxe_Sequencia:
      return f_NomeSequencia(pasta, nome);
    // Keeps the existing file: the entry is skipped without an error.
    case rxe_MantemAnterior:
      return std::nullopt;
    // Refused: the caller turns this into LocalFileExists.
    case rxe_Erro:
      recusado = true;
      return std::nullopt;
    default:
      return alvo;  // replaced by the rename at the end
  }
}

// Succeeds without touching the file when there is no date, or when the date does not convert.
// Otherwise both access and modification times are set to the date, in whole seconds.
bool f_AplicaData(const std::string& nome, TDateTime data) {
  const auto unixTime = unixFromDateTime(data);
  if (!unixTime || data <= 0) return true;
  struct timespec tempos[2];
  tempos[0].tv_sec = tempos[1].tv_sec = *unixTime;
  tempos[0].tv_nsec = tempos[1].tv_nsec = 0;
  return ::utimensat(AT_FDCWD, localPath(nome).c_str(), tempos, 0) == 0;
}

// The original size is unknown when it was not given or is the mark of a
// file received without a known name.
bool tamanhoConhecido(std::int64_t tam) {
  // Treats as unknown any size of 0 or below, and the marker in both of its forms: both halves
  // 99999999, or plain 99999999.
  return tam > 0 && tam != junta(99999999u, 99999999u) && tam != 99999999;
}

}  // namespace

// The response is not used. The name depends on the request's entry date, size, users and original
// name, and on whether this is a package-content download.
std::string f_NomeArquivoParcial(TransferServices& servicos, t_TipoTxRx tipo, const t_RegArqReceber& pedido,
                                 const t_RegRespReceber& /*resposta*/) {
  const std::string tmp = servicos.config().f_ExpandeMacros(servicos.config().v_RegCfgCliente.v_DirTmpRx);
  return f_NomeDownloadArquivo(tmp, pedido.v_DataEntrada, junta(pedido.v_LowTamanho, pedido.v_HighTamanho),
                               pedido.v_UsuarioLogon, pedido.v_UsuarioOrigem, pedido.v_NomeOriginal,
                               tipo == t_TipoTxRx::txrxDnloadConteudoPacote);
}

t_ResultadoPosProcessamento f_PosProcessaRecebido(TransferServices& servicos, const t_PosProcessamento& p) {
  t_ResultadoPosProcessamento r;
  const T_RegCfgCliente& cfg = servicos.config().v_RegCfgCliente;
  // The reception folder is made private before anything is placed in it.
  createPrivateFolder(localPath(p.v_Pasta));
  bool recusado = false;

  if (p.v_TipoTxRx == t_TipoTxRx::txrxDnloadConteudoPacote) {
    // A package download is delivered as the package it is.
    const std::string alvo = junta(p.v_Pasta, f_NomeArquivo(p.v_Recebido));
    if (!entrega(p.v_Recebido, alvo)) {
      r.v_Erro = erro(ErrorCode::DestinationFolderWrite, "(" + alvo + ")");
      return r;
    }
    r.v_NomeFinal = f_NomeArquivo(alvo);
    return r;
  }

  const bool aceitaTamanho = [&] {
    return cfg.v_TratErroTamDesc == tetAceitaRxDiferente;
  }();
  // Accepts a size when the original is unknown or equal. A different size passes only under the
  // accept-any rule, or under accept-when-larger when it is larger: with an original of 1000, 1200
  // passes there but 800 does not. An accepted difference is logged and recorded; a refused one
  // removes the listed files and sets the decompression error.
  auto confereTamanho = [&](std::int64_t tam, const std::vector<std::string>& apagar) -> bool {
    if (!tamanhoConhecido(p.v_TamOriginal) || tam == p.v_TamOriginal) return true;
    if (aceitaTamanho || (cfg.v_TratErroTamDesc == tetAceitaSomenteSeRxMaior && tam > p.v_TamOriginal)) {
      servicos.logs().p_LogEventosObrigatorios(
          "Tamanho de arquivo recebido difere tamanho informado, mas descompactado foi ok (nome original: " +
          p.v_NomeOriginal + ")");
      r.v_TamDescompactado = tam;
      return true;
    }
    for (const std::string& n : apagar) apaga(n);
    r.v_Erro =
        erro(ErrorCode::Decompression, "(TamDesc:" + std::to_string(tam) + ") Verifique área em disco.");
    return false;
  };

  // May fall back to legacy below when the container finds a simple file.
  t_TipoPacote tipo = p.v_TipoCompac;
  if (tipo != t_TipoPacote::tpLegado) {
    const std::string extracao = p.v_Recebido + "$entries$.d";
    // The extraction folder is emptied first so that leftovers from an earlier try are never
    // delivered.
    apaga(extracao);
    createPrivateFolder(localPath(extracao));
    const T_AmbientePacote ambiente = f_AmbientePacote(servicos.config().pastas(), servicos.logs());
    // The container has no progress hook: it works on a worker thread while
    // this one keeps the event loop going.
    const T_ResultadoDesempacota d = runPumping([&servicos] { servicos.serviceLongWork(); }, [&] {
      return f_DesempacotaRecebido(p.v_Recebido, extracao, p.v_Chave, p.v_TamOriginal, ambiente);
    });
    // A decipher failure removes both the extraction folder and the received file.
    if (d.resultado == T_Recebido::ErroDecifracao) {
      apaga(extracao);
      apaga(p.v_Recebido);
      r.v_Erro = erro(ErrorCode::Decipher, "(" + d.erro + ")");
      return r;
    }
    if (d.resultado == T_Recebido::ArquivoSimples) {
      apaga(extracao);
      tipo = t_TipoPacote::tpLegado;
    } else {
      // Only a simple package is checked against the announced size.
      if (tipo == t_TipoPacote::tpPacoteSimples && !confereTamanho(d.tamanho, {extracao, p.v_Recebido}))
        return r;
      // Each entry goes to its place under the rule, with its folders.
      std::vector<fs::path> entradas;
      std::error_code ec;
      // Iteration stops at the first error, and symbolic links are not delivered.
      for (auto it = fs::recursive_directory_iterator(localPath(extracao), ec);
           !ec && it != fs::recursive_directory_iterator(); it.increment(ec))
        if (it->is_regular_file() && !it->is_symlink()) entradas.push_back(it->path());
      for (const fs::path& e : entradas) {
        const fs::path rel = fs::relative(e, localPath(extracao), ec);
        const std::string pasta = (localPath(p.v_Pasta) / rel.parent_path()).string();
        f_CriaPasta(pasta);
        // An entry that is kept or refused under the rule is skipped, and the remaining entries
        // still go.
        const auto alvo = destino(pasta, rel.filename().string(), p.v_Regra, recusado);
        if (!alvo) continue;
        if (!entrega(e.string(), *alvo)) {
          apaga(extracao);
          r.v_Erro = erro(ErrorCode::DestinationFolderWrite, "(" + *alvo + ")");
          return r;
        }
        // The final name reported is that of the first entry delivered.
        if (r.v_NomeFinal.empty()) r.v_NomeFinal = f_NomeArquivo(*alvo);
      }
      apaga(extracao);
      apaga(p.v_Recebido);
      // A refusal is an error only when no entry at all was delivered.
      if (recusado && r.v_NomeFinal.empty()) r.v_Erro = erro(ErrorCode::LocalFileExists);
      return r;
    }
  }

  // A plain file: expanded when it is a compressed stream of this file.
  T_AmbienteExpansao ambiente;
  ambiente.logErro = [&servicos](const std::string& linha) { servicos.logs().p_LogErros(linha); };
  ambiente.pump = [&servicos] { servicos.serviceLongWork(); };
  // An unknown size is passed as 0, so expansion decides only by whether the stream expands
  // cleanly.
  const std::int64_t original = tamanhoConhecido(p.v_TamOriginal) ? p.v_TamOriginal : 0;
  const T_ResultadoExpansao x = f_ExpandeArquivoRecebido(p.v_Recebido, original, ambiente);
  if (x.resultado == T_Expansao::Falhou) {
    apaga(p.v_Recebido);
    r.v_Erro = erro(ErrorCode::Decompression, "(" + x.erro + ")");
    return r;
  }
  const bool expandido = x.resultado == T_Expansao::Expandido;
  const std::string resultado = expandido ? x.nome : p.v_Recebido;
  const std::int64_t tam = expandido ? x.tamanho : f_TamanhoArquivo(p.v_Recebido);
  if (!confereTamanho(tam, {resultado, p.v_Recebido})) return r;

  // A plain file takes its original name, not the work file's name.
  const auto alvo = destino(p.v_Pasta, p.v_NomeOriginal, p.v_Regra, recusado);
  // When the file is kept or refused, nothing is delivered and both work files go; only a refusal
  // is an error.
  if (!alvo) {
    apaga(resultado);
    apaga(p.v_Recebido);
    if (recusado) r.v_Erro = erro(ErrorCode::LocalFileExists);
    return r;
  }
  if (!entrega(resultado, *alvo)) {
    r.v_Erro = erro(ErrorCode::DestinationFolderWrite, "(" + *alvo + ")");
    return r;
  }
  // The received file is removed only when its expanded copy was delivered; otherwise the file
  // itself was moved.
  if (expandido) apaga(p.v_Recebido);
  // A date that cannot be set is reported as an error, but the file stays delivered.
  if (!f_AplicaData(*alvo, p.v_DataArquivo)) r.v_Erro = erro(ErrorCode::FileDateRestore, "(" + *alvo + ")");
  r.v_NomeFinal = f_NomeArquivo(*alvo);
  if (r.v_TamDescompactado < 0) r.v_TamDescompactado = tam;
  return r;
}

}  // namespace velmar
