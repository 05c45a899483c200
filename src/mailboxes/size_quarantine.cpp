/*
 * Compares a received file's size with the announced one. On a mismatch it moves the file into an
 * "ErroNoTamanho" folder beside it under a time-stamped name, or deletes it when the folder or the
 * move fails. Messages for the user are collected in the result rather than shown.
 */
#include "mailboxes/size_quarantine.h"

#include <cstdio>
#include <filesystem>
#include <optional>

#include "common/file_routines.h"
#include "common/path_names.h"
#include "transfer/transfer_names.h"

namespace velmar {

namespace {

// Formats the time as year, month, day, hour, minute and second with no separators. A time that
// does not decode gives all zeros.
std::string f_Carimbo(TDateTime agora) {
  const std::optional<CivilTime> t = decodeDateTime(agora);
  char texto[32];
  std::snprintf(texto, sizeof texto, "%04d%02d%02d%02d%02d%02d", t ? t->year : 0, t ? t->month : 0, t ? t->day : 0,
                t ? t->hour : 0, t ? t->minute : 0, t ? t->second : 0);
  return texto;
}

}  // namespace

t_ConferenciaTamanho f_ConfereTamanhoRecebido(const std::string& v_Caminho, std::int64_t v_TamanhoEsperado,
                                              TDateTime v_Agora) {
  t_ConferenciaTamanho r;
  // The path itself, never read as a pattern: a received name may hold "*"
  // or "?".
  std::error_code ec;
  const auto bytes = std::filesystem::file_size(localPath(v_Caminho), ec);
  // A size that cannot be read becomes -1 and is compared like any other size.
  const std::int64_t tamanho = ec ? -1 : static_cast<std::int64_t>(bytes);
  if (tamanho == v_TamanhoEsperado) return r;
  r.ok = false;
  const std::string nome = f_NomeSeguro(f_NomeArquivo(v_Caminho));
  const std::string pasta = f_ComSeparador(f_PastaArquivo(v_Caminho));
  // A file that is already gone is only reported; nothing is moved or deleted.
  r.existia = std::filesystem::exists(localPath(v_Caminho), ec);
  if (!r.existia) {
    r.textos.push_back("Arquivo " + nome +
                       " foi recebido com sucesso, mas ficou inacessível após a recepção ou foi removido por "
                       "processo externo!! Desconsiderar o arquivo!!!");
    return r;
  }
  r.textos.push_back("Arquivo " + nome +
                     " foi recebido com sucesso, mas dados foram alterados após gravação ou erro no acesso ao "
                     "disco para checar tamanho!!! Desconsiderar o arquivo!!!");
  const std::string quarentena = pasta + "ErroNoTamanho";
  // Both a zero result from f_CriaPasta and a directory found afterwards are required before a
  // move is tried.
  if (f_CriaPasta(quarentena) == 0 && std::filesystem::is_directory(localPath(quarentena), ec)) {
    // The stamp is added in parentheses after the name, so failures of the same name in different
    // seconds get different targets.
    r.destino = f_ComSeparador(quarentena) + nome + "(" + f_Carimbo(v_Agora) + ")";
    r.movido = f_MoveArquivo(v_Caminho, r.destino);
    if (!r.movido)
      r.textos.push_back("Não conseguiu mover arquivo " + v_Caminho + " para pasta \"" + quarentena +
                         "\". O Arquivo " + nome + " será excluído.");
  } else {
    r.textos.push_back("Não conseguiu criar pasta " + quarentena + ". O Arquivo " + v_Caminho + " será excluído.");
  }
  // Whether the folder or the move failed, the file is removed and destino cleared. A further
  // message is added only if the file is still there afterwards.
  if (!r.movido) {
    r.destino.clear();
    std::filesystem::remove(localPath(v_Caminho), ec);
    if (std::filesystem::exists(localPath(v_Caminho), ec))
      r.textos.push_back("Problema no disco!!!! Não conseguiu excluir o arquivo " + pasta + nome +
                         ". Lembrar que o mesmo é um arquivo inválido!");
  }
  return r;
}

}  // namespace velmar
