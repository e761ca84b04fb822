#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "tdbtool/command_table.h"

namespace lyravox {

// A parsed command line.
struct TTdbToolArguments {
  // Help was asked for (-h, --help anywhere, or "help" as the command); Command is then
  // the command whose usage to show, or null for the general text.
  bool Help = false;
  const TTdbToolCommandInfo* Command = nullptr;
  std::vector<std::string> Operands;  // after the command name
  bool Force = false;
  bool Recursive = false;
  bool Csv = false;
  std::optional<std::string> Password;
  std::optional<std::string> BlobDirectory;
  std::optional<std::string> Order;
  bool Create = false;
  std::optional<std::string> Mode;  // list, csv or table
  bool Header = false;
  std::optional<std::string> NullText;
  bool Bail = false;
  uint32_t CodePage = 1252;
};

// Parses the arguments after the program name. Options may stand anywhere; "--" ends
// them. Throws ETdbToolUsageError for an unknown command or option, an option the
// command does not take, a bad code page or a wrong number of operands, except when
// help was asked for: then the help is what the user gets.
TTdbToolArguments ParseTdbToolArguments(const std::vector<std::string>& args);

}  // namespace lyravox
