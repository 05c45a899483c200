/*
 * Applies the after-send action to one source file and reports any failure as text instead of
 * throwing. Moves and deletions share f_MovePara: it tries the plain target name, then the stamped
 * one, and only deletes when the target already holds the same file. Copies choose one target name
 * up front. Any std::exception from the helpers becomes a single text naming the action, the file
 * and the folder.
 */
#include "mailboxes/after_send_action.h"

#include <cstdio>
#include <exception>
#include <filesystem>
#include <system_error>

#include "common/file_routines.h"
#include "common/path_names.h"

namespace velmar {

namespace fs = std::filesystem;

namespace {

// Each field is zero-padded, so day 5 and hour 9 give "05" and "09". The suffix is 20 characters,
// well within the buffer.
std::string f_Carimbo(const CivilTime& t) {
  char texto[32];
  std::snprintf(texto, sizeof texto, "_%02d_%02d_%04d_%02d_%02d_%02d", t.day, t.month, t.year, t.hour, t.minute,
                t.second);
  return texto;
}

// A lookup error goes to ec instead of throwing, and the file then reads as absent. symlink_status
// also counts a link whose target is gone as existing.
bool f_Existe(const std::string& nome) {
  std::error_code ec;
  return fs::exists(fs::symlink_status(localPath(nome), ec));
}

// Returns false when nothing was removed, so a source that is already gone counts as a failure.
bool f_Apaga(const std::string& nome) {
  std::error_code ec;
  return fs::remove(localPath(nome), ec) && !ec;
}

// A move that never replaces a file already at the target.
bool f_MoveSemSubstituir(const std::string& origem, const std::string& destino) {
  return !f_Existe(destino) && f_MoveArquivo(origem, destino);
}

// Moves the source into `pasta`: deleted when the same file is already
// there, else moved under its name or, when that fails, under the stamped
// name. The failure text of each step.
std::string f_MovePara(const std::string& origem, const std::string& pasta, const CivilTime& agora,
                       const std::string& erroApagar, const std::string& erroMover) {
  const std::string alvo = f_ComSeparador(pasta) + f_NomeArquivo(origem);
  if (f_MesmoArquivo(origem, alvo)) return f_Apaga(origem) ? std::string() : erroApagar + origem;
  if (f_MoveSemSubstituir(origem, alvo)) return {};
  // The stamp follows the whole name, so "a.txt" becomes "a.txt_dd_mm_yyyy_hh_nn_ss", with the
  // stamp after the extension.
  if (f_MoveSemSubstituir(origem, alvo + f_Carimbo(agora))) return {};
  return erroMover + origem;
}

}  // namespace

// Both files must exist, and the first date must be non-negative, before dates and sizes are
// compared.
bool f_MesmoArquivo(const std::string& v_Arquivo1, const std::string& v_Arquivo2) {
  if (!f_ArquivoExiste(v_Arquivo1) || !f_ArquivoExiste(v_Arquivo2)) return false;
  const std::int64_t data = f_DataArquivo(v_Arquivo1);
  return data >= 0 && data == f_DataArquivo(v_Arquivo2) &&
         f_TamanhoArquivo(v_Arquivo1) == f_TamanhoArquivo(v_Arquivo2);
}

std::string f_AcaoAposTransmitir(int v_Acao, const std::string& v_Arquivo, const std::string& v_DirDest,
                                 const std::string& v_DirTmpRx, const CivilTime& v_Agora) {
  try {
    switch (v_Acao) {
      case c_AcaoMover:
        f_CriaPasta(v_DirDest);
        return f_MovePara(v_Arquivo, v_DirDest, v_Agora, "Não conseguiu apagar (mover) arquivo após enviá-lo:",
                          "Não conseguiu mover após enviar arquivo:");
      case c_AcaoCopiar: {
        f_CriaPasta(v_DirDest);
        const std::string alvo = f_ComSeparador(v_DirDest) + f_NomeArquivo(v_Arquivo);
        if (f_MesmoArquivo(v_Arquivo, alvo)) return {};
        // When another file holds the name, the copy falls back to the stamped name. If that name
        // is taken too, the copy fails rather than overwriting it.
        const std::string destino = f_Existe(alvo) ? alvo + f_Carimbo(v_Agora) : alvo;
        if (f_Existe(destino) || f_CopiaArquivo(v_Arquivo, destino) != 0)
          return "Não conseguiu copiar após enviar arquivo:" + v_Arquivo;
        return {};
      }
      case c_AcaoApagar: {
        const std::string apagados = f_ComSeparador(v_DirTmpRx) + "Apagados";
        f_CriaPasta(apagados);
        return f_MovePara(v_Arquivo, apagados, v_Agora, "Não conseguiu apagar arquivo após enviá-lo:",
                          "Não conseguiu mover, para remoção posterior, após enviar arquivo:");
      }
      // c_AcaoNenhuma and any unknown value leave the file alone and report success.
      default:
        return {};
    }
  } catch (const std::exception& e) {
    return "Erro ao executar ação após transmitir arquivo. Ação=" + std::to_string(v_Acao) +
           " (1=Move, 2=Copia, 3=Apaga) Arquivo=\"" + v_Arquivo + "\" DirDest=\"" + v_DirDest +
           "\"  Mensagem:\"" + e.what() + "\"";
  }
}

}  // namespace velmar
