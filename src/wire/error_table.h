#pragma once
// The error texts shared by client and server: one text per code. Server
// answers carry the code and usually the text; client-side failures take
// their text from here, so both read the same.

#include <string>

#include "wire/error_codes.h"

namespace velmar {

std::string errorText(ErrorCode v_CodErro);

// The text of a number received or stored. A code without a text of its own
// gives the code in decimal followed by " - Codigo de erro desconhecido (ou
// versão módulo cliente desatualizada)", so an older client facing a newer
// server still shows something readable.
std::string errorText(int v_CodErro);

}  // namespace velmar
