#pragma once
// The package steps of sending and receiving a file, with the outcomes the
// transfer maps to its error codes: a file meant to be ciphered is never
// sent plain, and a received file is taken as plain only when it clearly is
// one.

#include <cstdint>
#include <ctime>
#include <functional>
#include <string>

namespace velmar {

// What the package steps take from this workstation's setup.
struct T_AmbientePacote {
  // Work files of ciphered entries (empty: the per-user temporary folder).
  std::string pastaTemporaria;
  // The error log; may be empty.
  std::function<void(const std::string&)> logErro;
};

enum class T_FalhaPacote {
  Nenhuma,
  Empacotamento,  // packing failed without ciphering: the caller may send the file as it is
  Criptografia,   // ciphered packing failed or had no key (transfer error 103)
  Decifracao,     // the received file is neither a readable package nor plain (error 117)
};

struct T_ResultadoEmpacota {
  T_FalhaPacote falha = T_FalhaPacote::Nenhuma;
  std::string erro;           // "Erro compactação de \"<source>\": <text> Pos:<n>"
  std::string chave;          // the key used (generated when none was given)
  std::int64_t tamanhoSaida = 0;
};

// Packs one file into `package`. With `cifrado`, `chave` is used or, when
// empty, a new 56-character key is generated.
T_ResultadoEmpacota f_EmpacotaArquivo(const std::string& source, const std::string& package, bool cifrado,
                                      const std::string& chave, const T_AmbientePacote& ambiente,
                                      std::function<std::time_t()> clock = {});

enum class T_Recebido { Desempacotado, ArquivoSimples, ErroDecifracao };

struct T_ResultadoDesempacota {
  T_Recebido resultado = T_Recebido::Desempacotado;
  std::string erro;
  int posRot = 0;
  std::int64_t tamanho = 0;  // bytes extracted
  int arquivos = 0;
};

// Extracts a received package into `folder` with `chave`. A failure goes to
// the error log as "Erro ao desempacotar: \"<text>\", pos:<n>"; the file is then
// plain when it lacks the package signature and its size equals the
// announced original size, else deciphering failed.
T_ResultadoDesempacota f_DesempacotaRecebido(const std::string& received, const std::string& folder,
                                             const std::string& chave, std::int64_t tamanhoOriginal,
                                             const T_AmbientePacote& ambiente);

}  // namespace velmar
