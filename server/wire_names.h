#pragma once
// Names that travel in fixed-size records: context names (15 bytes), user
// and group codes (25), full names (80), group descriptions (49). A name is
// accepted only when the client can send it back byte for byte: every
// character has a Windows-1252 byte, it fits the field, it has no control
// character and no space at either end. Context names also exclude ":" and
// "@", which the client's context text uses to add a server or a comment.
//
// Codes and context names are matched without regard to case, as the client
// shows and compares them in upper case; the key is the Windows-1252
// upper-case form (so "joão" and "JOÃO" are one user).

#include <cstddef>
#include <string>
#include <string_view>

namespace velmar::server {

inline constexpr std::size_t c_TamContexto = 15;
inline constexpr std::size_t c_TamCodigo = 25;
inline constexpr std::size_t c_TamNomeUser = 80;
inline constexpr std::size_t c_TamDescricaoGrupo = 49;
inline constexpr std::size_t c_TamSenha = 10;

enum class NameKind { Context, Code, FullName, Description };

// Throws StoreError (Invalid) naming `what` and the rule broken. Empty text
// is refused for contexts and codes only.
void checkWireName(std::string_view utf8, NameKind kind, std::string_view what);

// The matching key of a checked name.
std::string nameKey(std::string_view utf8);

// A password typed by an administrator (UTF-8) as the bytes the client will
// send: Windows-1252, 1 to 10 bytes. Throws StoreError (Invalid).
std::string passwordWireBytes(std::string_view utf8);

}  // namespace velmar::server
