#pragma once
// Remembered passwords in the desktop keyring (the Secret Service over
// D-Bus, through libsecret). Each entry is named by the configuration file
// and the section/key whose password it holds. Callers fall back to the
// scrambled form in the file whenever the keyring does not answer.

#include <memory>
#include <optional>
#include <string>

namespace velmar {

class CofreSenhas {
 public:
  struct Busca {
    bool respondeu = false;             // the keyring answered
    std::optional<std::string> senha;   // the entry, when there is one
  };
  virtual ~CofreSenhas() = default;
  virtual Busca buscar(const std::string& arquivo, const std::string& entrada) = 0;
  // False when the keyring did not take it.
  virtual bool guardar(const std::string& arquivo, const std::string& entrada, const std::string& senha) = 0;
  virtual bool apagar(const std::string& arquivo, const std::string& entrada) = 0;
};

// The Secret Service through libsecret. Calls fail quickly (no answer) when
// there is no session bus or no service on it.
std::unique_ptr<CofreSenhas> f_CofreSenhasDesktop();

}  // namespace velmar
