#pragma once
// What the server's fuzz targets share: a store in a temporary folder,
// made once per process, with the demonstration context's users (ANA, an
// administrator; BRUNO and CARLA, members of EQUIPE) and a few files waiting
// in their mailboxes. Passwords are hashed at the smallest scrypt cost so a
// logon costs microseconds, not a tenth of a second.

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "server/file_delivery.h"
#include "server/password_hash.h"
#include "server/store.h"

namespace velmar::fuzz {

inline constexpr server::ScryptCost c_CheapCost{16, 1, 1};

// "ana", "bruno" and "carla" are the passwords.
inline std::filesystem::path makeServerStore() {
  namespace fs = std::filesystem;
  char tmpl[] = "/tmp/velmar-fuzz-XXXXXX";
  const fs::path root(::mkdtemp(tmpl));
  const fs::path data = root / "data";
  server::Store::initialise(data);
  server::Store store(data, c_CheapCost);
  store.addContext("DEMO", "Fuzzing");
  store.addUser("DEMO", "ANA", "Ana", "ana");
  store.addUser("DEMO", "BRUNO", "Bruno", "bruno");
  store.addUser("DEMO", "CARLA", "Carla", "carla");
  store.addGroup("DEMO", "EQUIPE", "Team");
  store.addMember("DEMO", "EQUIPE", "BRUNO");
  store.addMember("DEMO", "EQUIPE", "CARLA");
  store.setRight("DEMO", "ANA", "Administrador", "Sim");
  const fs::path file = root / "relatorio.txt";
  std::ofstream(file) << "bytes waiting in a mailbox\n";
  server::deliverLocalFile(store, {"DEMO", "BRUNO", "ANA", file, "to Ana"}, 3);
  server::deliverLocalFile(store, {"DEMO", "ANA", "EQUIPE", file, "to the team"});
  fs::remove(file);
  return data;
}

}  // namespace velmar::fuzz
