#pragma once
// Local names of a transfer: where a download is written while it arrives,
// how names that came from the server or another user are made safe, where a
// sender may make us write, and the numbered name of the rxe_Sequencia rule.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/date_time.h"

namespace velmar {

struct PastasPlataforma;
struct T_RegCfgCliente;

// One safe file-name component for a name that came from the server or from
// another user: the last component after any "/" or "\" (a drive prefix such
// as "C:" dropped, "." and ".." components ignored), control characters
// replaced by "_", cut to 255 bytes keeping the extension. Never empty and
// never "." or "..": a name with nothing usable left becomes "_".
std::string f_NomeSeguro(std::string_view nome);

// The user texts of a download name: every upper-case letter A..Z mapped to
// its mirror (A<->Z, B<->Y, ...), every other character unchanged.
std::string f_EspelhaMaiusculas(std::string_view texto);

// The folder "Rx" of the temporary reception folder (v_DirTmpRx expanded).
std::string f_PastaRx(const std::string& pastaTmpRx);

// The name a file download is written under in f_PastaRx: the low 32 bits of
// the entry date's 8-byte representation and of the original size, as
// 8 upper-case hexadecimal digits each, the mirrored logon and sender users,
// and the original name; "$entries$" appended for a package download. The
// same file always gets the same name, so a partial download is resumed.
std::string f_NomeDownloadArquivo(const std::string& pastaTmpRx, TDateTime dataEntrada, std::int64_t tamanhoOriginal,
                                  std::string_view usuarioLogon, std::string_view usuarioOrigem,
                                  std::string_view nomeOriginal, bool pacote);

// The name of a folder-contents download: the low 32 bits of `agora`'s 8-byte
// representation and `aleatorio` (below 65535) in hexadecimal, the mirrored
// users and "$rec$.dir".
std::string f_NomeDownloadConteudoDir(const std::string& pastaTmpRx, TDateTime agora, std::uint32_t aleatorio,
                                      std::string_view usuarioLogon, std::string_view usuarioOrigem);

// The rxe_Sequencia name of `nome` (made safe) in `pasta`: the name itself
// when free, else the first free name(1).ext, name(2).ext, ...
std::string f_NomeSequencia(const std::string& pasta, std::string_view nome);

}  // namespace velmar
