/*
 * Implements CofreSenhas with libsecret's synchronous calls, each entry found by the pair
 * configuration file and section/key through one shared schema. A lookup tells "the keyring did
 * not answer" apart from "it answered with no entry", so callers can fall back to the scrambled
 * form only in the first case.
 */
#include "config/password_keyring.h"

#include <libsecret/secret.h>

namespace velmar {
namespace {

const SecretSchema* esquema() {
  // Built once on first use; the value-initialized attribute array leaves a null entry after the
  // two names, which ends libsecret's attribute list.
  static const SecretSchema schema = [] {
    SecretSchema s{};
    s.name = "org.velmarion.Cliente.Senha";
    s.flags = SECRET_SCHEMA_NONE;
    s.attributes[0] = {"arquivo", SECRET_SCHEMA_ATTRIBUTE_STRING};
    s.attributes[1] = {"entrada", SECRET_SCHEMA_ATTRIBUTE_STRING};
    return s;
  }();
  return &schema;
}

class CofreLibsecret : public CofreSenhas {
 public:
  Busca buscar(const std::string& arquivo, const std::string& entrada) override {
    GError* error = nullptr;
    gchar* senha = secret_password_lookup_sync(esquema(), nullptr, &error, "arquivo", arquivo.c_str(),
                                               "entrada", entrada.c_str(), nullptr);
    Busca b;
    // An error means no answer: respondeu stays false and the caller falls back to the file.
    if (error) {
      g_error_free(error);
      return b;
    }
    // Answered; senha stays empty when no entry matches.
    b.respondeu = true;
    if (senha) {
      b.senha = std::string(senha);
      secret_password_free(senha);
    }
    return b;
  }

  bool guardar(const std::string& arquivo, const std::string& entrada, const std::string& senha) override {
    GError* error = nullptr;
    // The label is what keyring managers show; the attributes alone identify the entry.
    const std::string rotulo = "Velmarion Cliente: " + entrada;
    const gboolean ok = secret_password_store_sync(esquema(), SECRET_COLLECTION_DEFAULT, rotulo.c_str(),
                                                   senha.c_str(), nullptr, &error, "arquivo", arquivo.c_str(),
                                                   "entrada", entrada.c_str(), nullptr);
    if (error) g_error_free(error);
    return ok;
  }

  bool apagar(const std::string& arquivo, const std::string& entrada) override {
    GError* error = nullptr;
    secret_password_clear_sync(esquema(), nullptr, &error, "arquivo", arquivo.c_str(), "entrada",
                               entrada.c_str(), nullptr);
    // Only an error gives false; clearing a pair that has no entry still returns true.
    if (error) {
      g_error_free(error);
      return false;
    }
    return true;
  }
};

}  // namespace

std::unique_ptr<CofreSenhas> f_CofreSenhasDesktop() { return std::make_unique<CofreLibsecret>(); }

}  // namespace velmar
