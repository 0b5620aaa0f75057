// What quorvel-batch needs of the system it runs on: its arguments, its
// standard streams and the requests to stop.
//
// POSIX: the arguments are argv's bytes; SIGINT, SIGTERM and SIGHUP (unless
// inherited as ignored) are stops, and SIGXFSZ is ignored, so that an
// output beyond the file-size limit fails with EFBIG and is reported like
// any other write error. SIGPIPE is ignored too: a reader of standard
// output or error that went away leaves the run to finish (its outputs
// matter more than its messages), and the status is 1.
//
// Windows: the arguments are the wide command line's, in UTF-8. Ctrl+C and
// Ctrl+Break are stops, and so are closing the console, logging off and
// shutting down (the system ends the process once its handler returns,
// which waits for the run to report; see `RunFinished`). std::cout and
// std::cerr take UTF-8: on a console they write UTF-16 with WriteConsoleW;
// redirected to a file or a pipe they write UTF-8 with CR LF line ends, and
// a file that they begin starts with the byte-order mark, so that Notepad
// reads it as UTF-8 whatever the system's code page.
#pragma once

#include <string>
#include <vector>

namespace quorvel {

// Starts catching the stops and readies the standard streams. Call first.
void SetUpConsole();

// The arguments after the program's name, as main received them (Windows
// reads them again from the wide command line).
std::vector<std::string> CommandLineArguments(int argc, char** argv);

// The stop caught so far, or 0. Safe to ask from any thread.
int CaughtStop();

// How a report names a stop: "信号 SIGINT", "Ctrl+C".
std::string StopName(int stop);

// The exit status of a run ended by a stop: 128 + the signal's number on
// POSIX, as shells expect; on Windows 130 for Ctrl+C and Ctrl+Break, 129 for
// the console closed or the session ending (as SIGINT and SIGHUP).
int StopStatus(int stop);

// Tells a handler that waits for the report (Windows, when the console
// closes) that it has been written.
void RunFinished();

}  // namespace quorvel
