// velmarcl: the windowed client. Options (each also with "-" for "/"):
//   /C:FILE, /CFG:FILE, /CONFIG:FILE   the configuration file
//   /C [page]                          only the configuration
//   /ID:USER,PASSWORD,CONTEXT          log on at start as USER (an empty
//                                      password is read from standard input
//                                      when that is a pipe)
//   /SA:PASSWORD                       the alternative password
//   --exit-when-logged-on              for measurements: end as soon as the
//                                      status bar shows the logged-on user

#include <string>
#include <vector>

#include "app/windowed_program.h"
#include "config/command_line_logon.h"

int main(int argc, char** argv) {
  velmar::WindowedProgramOptions options;
  // First: the passwords leave the argument memory before anything copies it.
  velmar::p_LeIdentificacaoParametros(argc, argv, options.commandLine);
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--exit-when-logged-on") options.exitWhenLoggedOn = true;
    else options.arguments.push_back(a);
  }
  return velmar::runWindowedProgram(std::move(options));
}
