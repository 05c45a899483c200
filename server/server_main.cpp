/*
 * Passes the arguments and the standard streams to the server's command-line runner and exits with
 * whatever status it returns.
 */
#include <iostream>

#include "server/server_command_line.h"

int main(int argc, char** argv) {
  return velmar::server::runServerCommandLine(argc, argv, std::cin, std::cout, std::cerr);
}
