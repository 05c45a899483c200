#pragma once
// Shared fixture pieces for the configuration tests: a private folder tree
// standing in for the user's XDG folders, and file helpers.

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "config/path_macros.h"

namespace velmar::testing {

class Pasta {
 public:
  Pasta() {
    char tmpl[] = "/tmp/velmar_cfg_XXXXXX";
    path_ = ::mkdtemp(tmpl);
  }
  ~Pasta() { std::filesystem::remove_all(path_); }
  std::string operator/(const std::string& nome) const { return (path_ / nome).string(); }
  const std::filesystem::path& path() const { return path_; }

  PastasPlataforma pastas() const {
    PastasPlataforma p;
    const std::string b = path_.string();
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

 private:
  std::filesystem::path path_;
};

inline std::string ler(const std::string& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

inline void escrever(const std::string& p, const std::string& bytes) {
  std::filesystem::create_directories(std::filesystem::path(p).parent_path());
  std::ofstream(p, std::ios::binary) << bytes;
}

}  // namespace velmar::testing
