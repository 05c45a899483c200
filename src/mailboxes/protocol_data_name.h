#pragma once
// The protocol data file of an outgoing file: where the filled-in protocol
// form of a sending is kept until it travels with the file, and the clean-up
// of data already sent before the form is offered again.

#include <string>

namespace velmar {

class ConfiguracaoCliente;

// "<protocols folder>/Dados/$TxTemp$/" + the file name + the file's date
// (packed, 8 upper-case hexadecimal digits) + the two-word hash of context,
// user code and addressees (hexadecimal) + ".PTD". Empty when the file
// cannot be found or no protocols folder is configured.
std::string f_NomeDadosProtocolo(const ConfiguracaoCliente& config, const std::string& v_Caminho,
                                 const std::string& v_Contexto, const std::string& v_Usuario,
                                 const std::string& v_Destinos);

// Before the form of a row is opened: unless the configuration keeps earlier
// data (v_RestDadosProt), an existing data file already sent (key
// "Transmitido" of section "Protocolo" is a yes-word) is deleted; with
// `v_ForcarLimpeza` an existing data file is deleted in any case. True when
// a file was deleted.
bool p_DescartaDadosProtocoloAnteriores(const ConfiguracaoCliente& config, const std::string& v_NomeDados,
                                        bool v_ForcarLimpeza);

}  // namespace velmar
