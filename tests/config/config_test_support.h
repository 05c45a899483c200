#pragma once
// Shared fixture pieces for the configuration tests: a private folder tree
// standing in for the user's XDG folders.

#include <string>

#include "../support/temp_folder.h"
#include "config/path_macros.h"

namespace velmar::testing {

class Pasta : public test::TempFolder {
 public:
  // Names inside it as text, the way the configuration keeps them.
  std::string operator/(const std::string& nome) const { return path(nome); }

  PastasPlataforma pastas() const {
    PastasPlataforma p;
    const std::string b = path().string();
    p.localAppData = b + "/data";
    p.roamingAppData = b + "/config";
    p.commonAppData = b + "/common";
    p.dadosLocais = b + "/data/Velmarion";
    p.dadosRoaming = b + "/config/Velmarion";
    p.dadosComuns = b + "/common/velmarion";
    p.temporaria = b + "/cache/Velmarion/tmp";
    p.windows = p.dadosLocais;
    p.sistema = p.dadosLocais;
    p.programa = b + "/prog";
    return p;
  }
};

}  // namespace velmar::testing
