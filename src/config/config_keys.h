#pragma once
// Every key of the configuration file as data: its section and name, the
// record field it fills, how it is read, its default, how it is written and
// whether the configuration save writes it. Reading, writing and the
// configuration dialog walk this one table.

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <variant>

#include "config/config_record.h"

namespace velmar {

// How a value is read. A missing key and an empty value both give the default.
enum class LeituraCfg : std::uint8_t {
  Texto,         // as it stands
  TextoAparado,  // blanks trimmed
  Sim,           // true only when the upper-cased value is "SIM"
  EhSim,         // yes-word test (f_EhSim)
  IntD,          // integer; a non-number gives `seNaoNumero`
  Val,           // integer; a non-number gives 0
  Estrito,       // integer; a non-number is an error: the default applies
  Embaralhada,   // stored password (f_DeCrypt32)
};

// Keys written together by one of the save procedures.
enum class GrupoCfg : std::uint8_t {
  Geral,             // p_GravaConfiguracao
  Servidor,          // p_GravaConfigServidor, in the context's own section
  DirDnloadRemoto,   // p_GravaFixarDirDnloadRemoto
  AutenticacaoProxy  // p_GravaAutenticacaoProxy
};

struct ElementoI8 {
  std::array<std::int8_t, 3> T_RegCfgCliente::*array;
  int index;
};
struct ElementoU8 {
  std::array<std::uint8_t, 3> T_RegCfgCliente::*array;
  int index;
};
using CampoCfg = std::variant<std::monostate, std::string T_RegCfgCliente::*, bool T_RegCfgCliente::*,
                              std::int32_t T_RegCfgCliente::*, std::uint8_t T_RegCfgCliente::*,
                              ElementoI8, ElementoU8>;

struct ChaveCfg {
  const char* secao;  // "Servidor" stands for the context's server section
  const char* chave;
  CampoCfg campo;     // std::monostate: no field (read by the feature that uses it)
  LeituraCfg leitura;
  const char* padrao;         // default, as text in the file
  std::int32_t seNaoNumero;   // IntD: what a non-number gives
  const char* escritaSim;     // booleans: the pair written
  const char* escritaNao;
  bool entreAspas;            // written between double quotes
  bool gravada;               // written back by its group's save procedure
  GrupoCfg grupo;
  // Server entry: a missing key keeps the record's current value (`padrao`
  // is then only the value the record starts with).
  bool padraoEhValorAtual;
  bool senha;                 // holds a password: never logged or shown
  // A password the user asked to remember: kept in the desktop keyring when
  // it answers (the key is then left empty), else scrambled in the file.
  bool lembrada;
};

std::span<const ChaveCfg> f_ChavesConfiguracao();
// The row of section/key (names compared without regard to case), or null.
const ChaveCfg* f_ChaveConfiguracao(std::string_view secao, std::string_view chave);

// The separator character of lists saved as files when the file sets none:
// ";" where the decimal mark is a comma, else ",".
std::string f_SeparadorListaSistema();

}  // namespace velmar
