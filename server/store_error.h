#pragma once
// Failures of store operations, with a message an administrator can act on.

#include <stdexcept>
#include <string>

namespace velmar::server {

class StoreError : public std::runtime_error {
 public:
  enum class Kind {
    NotInitialised,  // the data directory holds no store (or a newer one)
    NotFound,        // a named context, user, group or right does not exist
    AlreadyExists,   // the name is taken
    Invalid,         // a name or value the store or the wire cannot carry
    Failed,          // the file system or the database failed
  };
  StoreError(Kind kind, const std::string& what) : std::runtime_error(what), v_Kind(kind) {}
  Kind kind() const { return v_Kind; }

 private:
  Kind v_Kind;
};

}  // namespace velmar::server
