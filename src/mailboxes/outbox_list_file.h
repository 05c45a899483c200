#pragma once
// The outbox's list file VelmarCl.LCS: the marked rows kept between runs, as
// an INI-style file ("[Lista]" Quantidade=<rows>, then "[Linha<i>]" with keys
// "0" to "22" for the columns and Chk=Sim/Não). Writing replaces the file
// atomically (a crash leaves the old one, never none), mode 0600; reading
// trusts no count: it stops at the first row section missing. Failures go
// to the error log as "Erro grava historico saídas: <text>".

#include <cstddef>
#include <filesystem>
#include <functional>
#include <string>

#include "config/path_macros.h"
#include "mailboxes/outbox_model.h"

namespace velmar {

inline constexpr const char* c_NomeListaArquivos = "VelmarCl.LCS";

// "<LocalAppData>/Orv/Velmarion/VelmarCl.LCS" for these folders.
std::filesystem::path outboxListFile(const PastasPlataforma& pastas);

using ErrorLog = std::function<void(const std::string& line)>;

// Writes the marked rows of `model`, numbered from 0, all marked; creates
// the file's folder (0700) when missing. False (and a line in the log) on
// failure, the old file untouched.
bool f_GravaListaArquivos(const OutboxModel& model, const std::filesystem::path& file, const ErrorLog& log);

// Replaces the rows of `model` with the file's; a missing file gives an
// empty list. Returns the number of marked rows read.
std::size_t f_LeListaArquivos(OutboxModel& model, const std::filesystem::path& file, const ErrorLog& log);

}  // namespace velmar
