#pragma once
// The XML packet that asynchronous transactions carry. For now it holds what
// the packet brought: the transaction code, the record type letter and the
// XML text; the element tree over that text comes with the XML packets.

#include <cstdint>
#include <string>

namespace velmar {

struct T_Pacote;

class TXmlPacote {
 public:
  // The packet's information area read as Windows-1252 text.
  static TXmlPacote f_DoPacote(const T_Pacote& pacote);

  std::uint16_t v_CodTransacao = 0;
  char v_TipoReg = 0;
  std::string v_TextoXml;  // UTF-8
};

}  // namespace velmar
