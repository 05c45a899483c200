#pragma once
// Starting programs and opening documents. Programs are started from an
// argument vector with posix_spawn, never through a shell, so no argument
// can change what runs. Inherited descriptors other than 0..2 are closed in
// the child.

#include <string>
#include <vector>

#include "common/event_pump.h"

namespace velmar {

// Starts argv[0] (a path, with "\" or "/", or a name looked up in PATH) with
// the given arguments and working folder, without waiting. The child is
// reaped in the background. 0 or the errno of the failed start.
int f_ExecutaPrograma(const std::vector<std::string>& argv, const std::string& workingFolder = {});

// Starts a program as f_ExecutaPrograma does, with a pipe as its standard
// input: `entrada` is written into it and the pipe closed, so the child reads
// it and then the end of its input. For what must not appear among the
// arguments (which any local user can read). Up to the pipe's buffer (64 KiB
// on Linux; EMSGSIZE beyond). 0 or the errno of the failed start.
int f_ExecutaComEntrada(const std::vector<std::string>& argv, const std::string& entrada,
                        const std::string& workingFolder = {});

// Starts a program as f_ExecutaPrograma does and waits for it to end while
// servicing events: with `pump`, called about every 100 ms; without, in a
// nested event loop on the event-loop thread. The end of the child wakes the
// wait at once. When the program starts to close during the wait, the child
// is ended (SIGTERM, then SIGKILL after 2 s). Returns 0 or the start error;
// `exitCode`, when given, receives the child's exit status (128 + signal
// number when a signal ended it).
int f_ExecutaEEspera(const std::vector<std::string>& argv, const std::string& workingFolder = {},
                     const EventPump& pump = {}, int* exitCode = nullptr);

// Opens a document, folder or URL with the program the desktop associates
// with it (xdg-open). With `parameters`, `document` is a program started
// with them instead. 0 or the start error.
int f_AbreDocumento(const std::string& document, const std::vector<std::string>& parameters = {},
                    const std::string& workingFolder = {});

}  // namespace velmar
