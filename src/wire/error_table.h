#pragma once
// The error texts shared by client and server: one text per numeric code.
// Server answers carry the code and usually the text; client-side failures
// take their text from here, so both read the same.

#include <string>

namespace velmar {

// Codes 0..c_QtdCodigosErro-1 have a text of their own.
inline constexpr int c_QtdCodigosErro = 206;

// The text of `v_CodErro`. A code without a text of its own gives the code in
// decimal followed by " - Codigo de erro desconhecido (ou versão módulo
// cliente desatualizada)", so an older client facing a newer server still
// shows something readable.
std::string errorText(int v_CodErro);

}  // namespace velmar
