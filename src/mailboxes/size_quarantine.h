#pragma once
// The size check after a file of the inbox was received, and the folder
// "ErroNoTamanho" that takes a file of the wrong size, so that it is never
// taken for the file that was sent.
//
// The check reads the file at the final local path the reception reported
// (the name the existing-file rule gave it, inside whatever folder it went
// to) against the 64-bit size of the reception's answer; never a path made
// again from the reception folder and the row's name, nor the list entry's
// 32-bit size.

#include <cstdint>
#include <string>
#include <vector>

#include "common/date_time.h"

namespace velmar {

struct t_ConferenciaTamanho {
  bool ok = true;          // the size is right
  bool existia = false;    // the wrong file existed at the check
  bool movido = false;     // it went into "ErroNoTamanho"
  std::string destino;     // its path there
  // The texts, in order: the warning about the file, then what happened to
  // it when it could not be moved (and could not be removed).
  std::vector<std::string> textos;
};

// Compares the size of `v_Caminho` with `v_TamanhoEsperado`. On a mismatch,
// the file (when it exists) is moved into "<folder of v_Caminho>ErroNoTamanho"
// (made when missing) as "<name>(yyyymmddhhnnss)", or deleted when that
// fails. `v_Agora` names the moment in the new name.
t_ConferenciaTamanho f_ConfereTamanhoRecebido(const std::string& v_Caminho, std::int64_t v_TamanhoEsperado,
                                              TDateTime v_Agora);

}  // namespace velmar
