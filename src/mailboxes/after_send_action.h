#pragma once
// What becomes of a source file once it was sent (configuration field
// v_AcaoArqOrigemAposTx): left alone, moved or copied into the configured
// folder, or moved into the "Apagados" folder of the temporary reception
// folder for later removal. A file of the same name already in the target
// is never replaced: when it is the same file (same size and age) the
// source is only deleted (or, for a copy, nothing happens), otherwise the
// file goes under its name followed by "_dd_mm_yyyy_hh_nn_ss".

#include <string>

#include "common/date_time.h"

namespace velmar {

enum t_AcaoAposTx : int { c_AcaoNenhuma = 0, c_AcaoMover = 1, c_AcaoCopiar = 2, c_AcaoApagar = 3 };

// Same size and same age (modification time as a packed date).
bool f_MesmoArquivo(const std::string& v_Arquivo1, const std::string& v_Arquivo2);

// Carries out `v_Acao` on `v_Arquivo`. `v_DirDest`: the target folder of a
// move or copy, expanded (created when missing); `v_DirTmpRx`: the temporary
// reception folder, expanded, whose "Apagados" subfolder receives deleted
// files; `v_Agora`: the time of the fallback names. Returns the failure text
// (empty when all went):
//   "Não conseguiu apagar (mover) arquivo após enviá-lo:<path>"
//   "Não conseguiu mover após enviar arquivo:<path>"
//   "Não conseguiu copiar após enviar arquivo:<path>"
//   "Não conseguiu mover, para remoção posterior, após enviar arquivo:<path>"
//   "Não conseguiu apagar arquivo após enviá-lo:<path>"
//   "Erro ao executar ação após transmitir arquivo. Ação=<n> ..." (an exception)
std::string f_AcaoAposTransmitir(int v_Acao, const std::string& v_Arquivo, const std::string& v_DirDest,
                                 const std::string& v_DirTmpRx, const CivilTime& v_Agora);

}  // namespace velmar
