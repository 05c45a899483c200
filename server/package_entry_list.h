#pragma once
// The entry list of a stored package, which a recipient receives in place
// of the package when it asks for its contents: the package's index lines
// (read with the package's key when it is ciphered), in Windows-1252, each
// ended by CR LF. A "," in an entry's name travels as "?"; folder entries
// are kept (the client leaves them out).

#include <filesystem>
#include <optional>
#include <string>

namespace velmar::server {

// Nothing, with `error` set, when the package cannot be read.
std::optional<std::string> packageEntryList(const std::filesystem::path& package, const std::string& key,
                                            std::string& error);

// The entry list of the stored package `package`, kept beside it as
// `listPath` (written once, atomically, then reused). False with `error`
// when the package cannot be read or the list cannot be written.
bool ensurePackageEntryList(const std::filesystem::path& package, const std::string& key,
                            const std::filesystem::path& listPath, std::string& error);

}  // namespace velmar::server
