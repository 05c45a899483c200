/*
 * Runs a user command after a file is received. f_PalavrasComando splits the command line into
 * words, honouring double quotes; f_ArgumentosComandoRx then replaces bracketed markers inside
 * each word with values from t_DadosComandoRx, and f_ExecutaComandoRx launches the resulting
 * argument list through f_ExecutaPrograma. f_TextoFalhaComandoRx builds the message shown for a
 * failed run from the code returned.
 */
#include "mailboxes/post_reception_command.h"

#include <array>
#include <utility>

#include "common/path_names.h"
#include "common/picture_format.h"
#include "common/program_launch.h"
#include "mailboxes/list_model.h"

namespace velmar {

namespace {

std::string f_Numero(std::int64_t v) { return f_FormataPicture(std::to_string(v), "@z ##########"); }

}  // namespace

// Quotes toggle the quoted state and are never copied; blanks inside quotes stay in the word and
// `""` yields an empty word. Example: run "a b" c gives run, a b, c. An unclosed quote runs to the
// end of the line.
std::vector<std::string> f_PalavrasComando(std::string_view v_Linha) {
  std::vector<std::string> palavras;
  std::string atual;
  bool temPalavra = false;
  bool aspas = false;
  for (const char ch : v_Linha) {
    if (ch == '"') {
      aspas = !aspas;
      temPalavra = true;
    } else if (!aspas && (ch == ' ' || ch == '\t')) {
      if (temPalavra) palavras.push_back(std::move(atual));
      atual.clear();
      temPalavra = false;
    } else {
      atual += ch;
      temPalavra = true;
    }
  }
  if (temPalavra) palavras.push_back(std::move(atual));
  return palavras;
}

std::vector<std::string> f_ArgumentosComandoRx(std::string_view v_Comando, const t_DadosComandoRx& d) {
  // Markers are matched case-sensitively in this order, and the first match wins; [CaminhoSaida]
  // yields the same path as [CaminhoArquivo].
  const std::array<std::pair<std::string_view, std::string>, 23> marcadores{{
      {"[Contexto]", d.v_Contexto},
      {"[DataHoraEntrada]", dateTimeText(d.v_DataHoraEntrada)},
      {"[DataArquivo]", dateTimeText(d.v_DataArquivo)},
      {"[DataAtual]", dateTimeText(d.v_DataAtual)},
      {"[NomeArquivo]", f_NomeArquivo(d.v_Caminho)},
      {"[CaminhoArquivo]", d.v_Caminho},
      {"[CaminhoSaida]", d.v_Caminho},
      {"[DescricaoArquivo]", d.v_Descricao},
      {"[DataHoraRecepcao]", dateTimeText(d.v_DataHoraRecepcao)},
      {"[TamanhoArquivo]", std::to_string(d.v_Tamanho)},
      {"[TamArq]", std::to_string(d.v_Tamanho)},
      {"[Recebedor]", d.v_Recebedor},
      {"[CodRemetente]", d.v_Remetente},
      {"[Remetente]", d.v_Remetente},
      {"[CodDestinatario]", d.v_Destinatario},
      {"[Destinatario]", d.v_Destinatario},
      {"[IdConexao]", std::to_string(d.v_IdConexao)},
      {"[NumeroControle]", f_Numero(d.v_NumeroControle)},
      {"[ISN]", f_Numero(d.v_Isn)},
      {"[NumProtocolo]", f_Numero(d.v_NumProtocolo)},
      {"[OperadorOrigem]", d.v_OperadorOrigem},
      {"[OperadorRecepcao]", d.v_OperadorRecepcao},
      {"[Protocolo]", d.v_Protocolo},
  }};
  std::vector<std::string> argumentos;
  // Markers are replaced after splitting, so a value containing spaces stays one argument.
  for (const std::string& palavra : f_PalavrasComando(v_Comando)) {
    // One pass over the word: a value put in is never read again for
    // markers.
    std::string saida;
    std::size_t i = 0;
    while (i < palavra.size()) {
      bool trocou = false;
      // Markers are tried only at a "[", and unknown bracket text is copied one character at a
      // time. Example: "[NomeArquivo].bak" for the path "/in/a.txt" gives "a.txt.bak".
      if (palavra[i] == '[')
        for (const auto& [marcador, valor] : marcadores)
          if (std::string_view(palavra).substr(i, marcador.size()) == marcador) {
            saida += valor;
            i += marcador.size();
            trocou = true;
            break;
          }
      if (!trocou) saida += palavra[i++];
    }
    argumentos.push_back(std::move(saida));
  }
  return argumentos;
}

int f_ExecutaComandoRx(std::string_view v_Comando, const t_DadosComandoRx& v_Dados) {
  const std::vector<std::string> argumentos = f_ArgumentosComandoRx(v_Comando, v_Dados);
  // A blank command launches nothing and returns 0; otherwise f_ExecutaPrograma's result is
  // returned unchanged.
  if (argumentos.empty()) return 0;
  return f_ExecutaPrograma(argumentos);
}

std::string f_TextoFalhaComandoRx(int v_Codigo, const std::string& v_Caminho) {
  return std::to_string(v_Codigo) + " - Não conseguiu executar comando após receber arquivo " + v_Caminho + "!";
}

}  // namespace velmar
