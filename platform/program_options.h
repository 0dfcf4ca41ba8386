// The options every program answers, on standard output with status 0:
// --help and --version. The debuggers take no others.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "src/symbols/symbols.h"

#ifndef DBG68_VERSION
#define DBG68_VERSION "unknown"
#endif

// Answers --help or --version and returns true; false for any other word.
inline bool answer_help_or_version(const char* word, const char* program, const char* help)
{
  if (std::strcmp(word, "--help") == 0) {
    std::fputs(help, stdout);
  } else if (std::strcmp(word, "--version") == 0) {
    std::printf("%s (dbg68) %s\n", program, DBG68_VERSION);
  } else {
    return false;
  }
  std::fflush(stdout);
  return true;
}

// For a program whose only options are these two: -1 when there are no
// arguments, the exit status otherwise (2, with the usage line of the help
// on standard error, for anything else).
inline int answer_only_help_or_version(int argc, char** argv, const char* program, const char* help)
{
  if (argc < 2) return -1;
  if (argc == 2 && answer_help_or_version(argv[1], program, help)) return 0;
  std::fprintf(stderr, "%s: unknown argument %s\n", program, argc == 2 ? argv[1] : argv[2]);
  const char* end = std::strchr(help, '\n');
  std::fwrite(help, 1, end ? size_t(end - help + 1) : std::strlen(help), stderr);
  return 2;
}

// What tells the two debuggers' help apart.
struct DebuggerBuild {
  const char* program;
  const char* machine;    // "PC/AT"
  const char* port;       // "COM2"
  const char* variable;   // the environment variable naming the device
};

inline int answer_debugger_options(int argc, char** argv, const DebuggerBuild& build)
{
  char help[1024];
  std::snprintf(help, sizeof help,
                "usage: %s [--help | --version]\n"
                "\n"
                "The full-screen remote debugger for an MC68020 + MC68881 board, %s build:\n"
                "the board's monitor on %s.\n"
                "Runs in a terminal of at least 80 x 25. The help screen (End) lists the\n"
                "keys, as does the manual page %s(1).\n"
                "\n"
                "Environment:\n"
                "  %-16s host serial device of the board's cable, e.g. /dev/ttyUSB0;\n"
                "                   unset: the simulated board built into the program\n"
                "  DBG68_BOARD_BPS  pace the built-in board's line at a real line's speed, e.g. 9600\n"
                "  DBG68_SYMBOLS    an ELF file or nm listing whose symbols the screens show\n",
                build.program, build.machine, build.port, build.program, build.variable);
  return answer_only_help_or_version(argc, argv, build.program, help);
}

// The symbols of the file the variable names, when it names one. false,
// after a message, when that file cannot be read.
inline bool read_symbols_named_by(const char* variable, const char* program)
{
  const char* path = std::getenv(variable);
  if (!path || !*path) return true;
  std::string message;
  if (symbols_read_file(path, &message)) return true;
  std::fprintf(stderr, "%s: %s: %s\n", program, variable, message.c_str());
  return false;
}
