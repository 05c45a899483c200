/*
 * Copies a T_Pacote's transaction code and record type into a TXmlPacote, and decodes from
 * Windows-1252 at most kInfoAreaSize bytes of its information area, as many as v_TamInfo says.
 */
#include "xml/xml_packet.h"

#include <algorithm>
#include <string_view>

#include "common/windows1252.h"
#include "wire/packet_records.h"

namespace velmar {

TXmlPacote TXmlPacote::f_DoPacote(const T_Pacote& pacote) {
  TXmlPacote xml;
  xml.v_CodTransacao = pacote.v_CodTransacao;
  xml.v_TipoReg = pacote.v_TipoReg;
  const std::size_t size = std::min<std::size_t>(pacote.v_TamInfo, kInfoAreaSize);
  xml.v_TextoXml = fromWindows1252(
      std::string_view(reinterpret_cast<const char*>(pacote.v_InfoPacote.data()), size));
  return xml;
}

}  // namespace velmar
