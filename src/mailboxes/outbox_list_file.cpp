/*
 * Saves the outbox's marked rows to a profile file and loads them back into the model. Writing
 * walks markedRows and numbers sections by position in the file, so gaps between model row numbers
 * disappear. Reading clears the model first and rebuilds it through appendRow. Both functions
 * catch any std::exception and report it, with one shared prefix, through the log when one is
 * given.
 */
#include "mailboxes/outbox_list_file.h"

#include <sys/stat.h>

#include <exception>
#include <stdexcept>

#include "common/profile_file.h"
#include "common/text_routines.h"
#include "common/utf8_text.h"
#include "common/private_files.h"

namespace velmar {

namespace {

constexpr const char* kErrorPrefix = "Erro grava historico sa\u00EDdas: ";

// The index is the position in the file, not the model row: marked rows 2 and 5 are saved as
// "Linha0" and "Linha1".
std::string rowSection(std::size_t i) { return "Linha" + std::to_string(i); }

}  // namespace

std::filesystem::path outboxListFile(const PastasPlataforma& pastas) {
  return std::filesystem::path(pastas.localAppData) / "Orv" / "Velmarion" / c_NomeListaArquivos;
}

bool f_GravaListaArquivos(const OutboxModel& model, const std::filesystem::path& file, const ErrorLog& log) {
  try {
    ProfileFile profile;
    std::size_t written = 0;
    for (std::size_t r : model.markedRows()) {
      const OutboxRow& row = model.row(r);
      const std::string section = rowSection(written);
      for (std::size_t c = 0; c < c_OutboxColumns; ++c) profile.write(section, std::to_string(c), row.cells[c]);
      // Only marked rows are saved, so each one gets a yes in Chk; reading restores the mark from
      // it.
      profile.write(section, "Chk", f_SimNao(true));
      ++written;
    }
    profile.write("Lista", "Quantidade", std::to_string(written));
    const std::filesystem::path folder = file.parent_path();
    // A bare file name has an empty parent_path, and then no folder is created.
    if (!folder.empty()) createPrivateFolder(folder);
    std::string error;
    // A failed save is turned into an exception so it reaches the same catch, log line and false
    // result.
    if (!profile.save(file, mode_t{0600}, &error)) throw std::runtime_error(file.string() + ": " + error);
    return true;
  } catch (const std::exception& e) {
    if (log) log(kErrorPrefix + std::string(e.what()));
    return false;
  }
}

std::size_t f_LeListaArquivos(OutboxModel& model, const std::filesystem::path& file, const ErrorLog& log) {
  // The model is cleared before the try, so a failed read never leaves earlier rows behind; rows
  // appended before an error stay.
  model.clear();
  std::size_t marked = 0;
  try {
    ProfileFile profile;
    // Only Unreadable is treated as an error. Any other status goes on, and a missing Quantidade
    // reads as "0", so nothing is appended.
    if (profile.load(file) == ProfileFile::LoadStatus::Unreadable)
      throw std::runtime_error(file.string() + ": leitura falhou");
    const std::int64_t count = f_Inteiro(profile.read("Lista", "Quantidade", "0"));
    for (std::int64_t i = 0; i < count; ++i) {
      const std::string section = rowSection(static_cast<std::size_t>(i));
      // Stops at the first section without key "0": Quantidade=5 with only Linha0 to Linha2 gives
      // three rows. A negative count skips the loop.
      if (!profile.value(section, "0")) break;
      OutboxRow row;
      for (std::size_t c = 0; c < c_OutboxColumns; ++c) row.cells[c] = profile.read(section, std::to_string(c));
      // upperText makes the test ignore case, so "Sim" and "SIM" both mark the row.
      const bool chk = upperText(profile.read(section, "Chk")) == "SIM";
      model.appendRow(std::move(row), chk);
      if (chk) ++marked;
    }
  } catch (const std::exception& e) {
    if (log) log(kErrorPrefix + std::string(e.what()));
  }
  // After an exception, this still returns the marks counted so far.
  return marked;
}

}  // namespace velmar
