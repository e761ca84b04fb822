#include "tdbtool/arguments.h"

#include <optional>
#include <string_view>

#include "tdbtool/tool_error.h"

namespace lyravox {

namespace {

std::optional<uint32_t> ParseCodePage(std::string_view text) {
  if (text == "1250") return 1250;
  if (text == "1252") return 1252;
  return std::nullopt;
}

[[noreturn]] void Usage(const std::string& problem, const TTdbToolCommandInfo* command = nullptr) {
  const std::string hint = command ? "tdbtool " + std::string(command->Name) + " --help" : "tdbtool --help";
  throw ETdbToolUsageError("tdbtool: " + problem + " (see " + hint + ")");
}

}  // namespace

TTdbToolArguments ParseTdbToolArguments(const std::vector<std::string>& args) {
  TTdbToolArguments result;
  std::vector<std::string> positionals;
  std::optional<std::string> badOption;
  std::optional<std::string> badCodePage;
  bool optionsEnded = false;
  for (size_t index = 0; index < args.size(); ++index) {
    const std::string& arg = args[index];
    if (optionsEnded || arg.size() < 2 || arg.front() != '-') {
      positionals.push_back(arg);
    } else if (arg == "--") {
      optionsEnded = true;
    } else if (arg == "-h" || arg == "--help") {
      result.Help = true;
    } else if (arg == "--force") {
      result.Force = true;
    } else if (arg == "-R") {
      result.Recursive = true;
    } else if (arg == "--code-page" || arg.starts_with("--code-page=")) {
      std::string value;
      if (arg == "--code-page") {
        if (index + 1 < args.size()) value = args[++index];
      } else {
        value = arg.substr(std::string_view("--code-page=").size());
      }
      if (const std::optional<uint32_t> codePage = ParseCodePage(value))
        result.CodePage = *codePage;
      else if (!badCodePage)
        badCodePage = value;
    } else if (!badOption) {
      badOption = arg;
    }
  }

  // "help" is a command word only in the command's place; later it is an operand (a
  // member may well be called "help").
  size_t first = 0;
  if (!positionals.empty() && positionals.front() == "help") {
    result.Help = true;
    first = 1;
  }
  const TTdbToolCommandInfo* command =
      positionals.size() > first ? FindTdbToolCommand(positionals[first]) : nullptr;
  if (result.Help) {
    result.Command = command;
    return result;
  }

  if (badOption) Usage("unknown option " + *badOption);
  if (badCodePage) Usage("code page must be 1250 or 1252, not \"" + *badCodePage + "\"");
  if (positionals.empty()) Usage("no command given");
  if (!command) Usage("unknown command \"" + positionals.front() + "\"");
  result.Command = command;
  if (result.Force && !command->TakesForce) Usage(std::string(command->Name) + " takes no --force", command);
  if (result.Recursive && !command->TakesRecursive) Usage(std::string(command->Name) + " takes no -R", command);
  result.Operands.assign(positionals.begin() + 1, positionals.end());
  if (result.Operands.size() < command->MinOperands || result.Operands.size() > command->MaxOperands)
    Usage(std::string(command->Name) + " takes " + std::string(command->Operands) + ", not " +
              std::to_string(result.Operands.size()) + " operand" + (result.Operands.size() == 1 ? "" : "s"),
          command);
  return result;
}

}  // namespace lyravox
