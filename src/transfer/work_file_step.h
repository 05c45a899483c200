#pragma once
// The preparation step of an upload as the transfer needs it: the work file
// to send for a plain file or a single-file package, with the request's
// checksum, CRC-32, form and key filled in.

#include <string>

#include "wire/transfer_records.h"

namespace velmar {

class TransferServices;

struct t_ResultadoTrabalho {
  std::string v_Nome;  // the work file; empty on failure
  std::string v_Erro;  // the preparation's error text
};

// `v_Chave` is the package key, in (when one was chosen) and out.
t_ResultadoTrabalho f_PreparaTrabalhoUpload(TransferServices& servicos, const std::string& local,
                                            t_RegArqTransm& req, std::string& v_Chave);

}  // namespace velmar
