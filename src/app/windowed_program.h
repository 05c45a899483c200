#pragma once
// The windowed client's run: from the command line to the end of the event
// loop. It prepares the data folders, chooses the configuration, hands a
// plain second start over to the instance already running, makes the
// session controller with windowed boxes, the main window with its child
// windows, the About splash, and ends the way the main window closes.

#include <string>
#include <vector>

#include "config/script_state.h"

namespace velmar {

struct WindowedProgramOptions {
  std::vector<std::string> arguments;  // without the program name
  // "/ID:" and "/SA:" as read (and blanked) from the process's arguments.
  T_Script commandLine;
  // For measurements: end with status 0 as soon as the status bar shows the
  // logged-on user.
  bool exitWhenLoggedOn = false;
};

// Runs the program; returns its exit status.
int runWindowedProgram(WindowedProgramOptions options);

}  // namespace velmar
