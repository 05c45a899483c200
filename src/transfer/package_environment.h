#pragma once
// The package steps' settings on this workstation: work files of ciphered
// entries go to the per-user temporary folder (mode 0700, as they hold plain
// bytes of what is sent) and unpacking failures to the error log.

#include "packages/package_transfer.h"
#include "config/path_macros.h"
#include "session/event_logs.h"

namespace velmar {

// `logs` must outlive the result.
T_AmbientePacote f_AmbientePacote(const PastasPlataforma& pastas, const EventLogs& logs);

}  // namespace velmar
