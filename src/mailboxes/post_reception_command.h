#pragma once
// The command run after each received file (v_AtivaComandoExecRx,
// v_ComandoExecRx): the configured command line, its path macros already
// expanded, is split into words (blanks separate them, double quotes keep
// blanks inside one word and are removed); then each word has its markers
// replaced. A marker's value stays inside the word it was in, whatever it
// holds (blanks, quotes, ";", "$(...)"): the program runs from that argument
// vector with posix_spawn, never through a shell.
//
// Markers: "[Contexto]", "[DataHoraEntrada]", "[DataArquivo]", "[DataAtual]",
// "[NomeArquivo]", "[CaminhoArquivo]", "[CaminhoSaida]",
// "[DescricaoArquivo]", "[DataHoraRecepcao]", "[TamanhoArquivo]",
// "[TamArq]", "[Recebedor]", "[CodRemetente]", "[Remetente]",
// "[CodDestinatario]", "[Destinatario]", "[IdConexao]", "[NumeroControle]",
// "[ISN]", "[NumProtocolo]", "[OperadorOrigem]", "[OperadorRecepcao]",
// "[Protocolo]". Date-times read "DD/MM/YYYY HH:MM:SS"; control number, file
// number and protocol number use the picture "@z ##########".

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/date_time.h"

namespace velmar {

// What the markers of one received file stand for.
struct t_DadosComandoRx {
  std::string v_Contexto;
  TDateTime v_DataHoraEntrada = 0;  // sending date-time
  TDateTime v_DataArquivo = 0;      // the file's date-time
  TDateTime v_DataAtual = 0;        // now
  TDateTime v_DataHoraRecepcao = 0; // reception time
  std::string v_Caminho;            // full received path
  std::string v_Descricao;          // subject
  std::int64_t v_Tamanho = 0;
  std::string v_Recebedor;          // the logged-on user
  std::string v_Remetente;          // column 2
  std::string v_Destinatario;       // column 6
  std::int64_t v_IdConexao = 0;     // the control socket's handle number
  std::int32_t v_NumeroControle = 0;
  std::int32_t v_Isn = 0;
  std::int32_t v_NumProtocolo = 0;
  std::string v_OperadorOrigem;     // column 16
  std::string v_OperadorRecepcao;   // the operator's alternative login
  std::string v_Protocolo;          // column 11 ("Sim"/"Não")
};

// The words of a command line: blanks separate, double quotes group (and
// are dropped). Empty when the line holds only blanks.
std::vector<std::string> f_PalavrasComando(std::string_view v_Linha);

// The argument vector of the command for one file: the words of
// `v_Comando`, each with its markers replaced.
std::vector<std::string> f_ArgumentosComandoRx(std::string_view v_Comando, const t_DadosComandoRx& v_Dados);

// Starts the command for one file without waiting for it (posix_spawn). 0,
// or the error of the failed start (an empty command starts nothing).
int f_ExecutaComandoRx(std::string_view v_Comando, const t_DadosComandoRx& v_Dados);

// "<code> - Não conseguiu executar comando após receber arquivo <path>!"
std::string f_TextoFalhaComandoRx(int v_Codigo, const std::string& v_Caminho);

}  // namespace velmar
