/*
 * Turns tdbtool's arguments into a TTdbToolArguments in two passes. The first pass walks every
 * argument, sets flags and values and collects positionals, but only records the first unknown
 * option, bad code page, missing value or bad mode instead of throwing, so a help request anywhere
 * on the line still wins. The second pass finds the command with FindTdbToolCommand, reports the
 * recorded problems in a fixed order, refuses options the command's Options mask lacks and checks
 * the operand count against its bounds. Every problem leaves through Usage as an
 * ETdbToolUsageError.
 */
#include "tdbtool/arguments.h"

#include <optional>
#include <string_view>

#include "tdbtool/sql_output.h"
#include "tdbtool/tool_error.h"

namespace lyravox {

namespace {

// Only these two exact spellings are accepted; "cp1250" or "1250 " give nullopt, which the caller
// keeps as a bad code page.
std::optional<uint32_t> ParseCodePage(std::string_view text) {
  if (text == "1250") return 1250;
  if (text == "1252") return 1252;
  return std::nullopt;
}

// With a command known, the hint points at that command's own help, e.g. "tdbtool newtable
// --help".
[[noreturn]] void Usage(const std::string& problem, const TTdbToolCommandInfo* command = nullptr) {
  const std::string hint = command ? "tdbtool " + std::string(command->Name) + " --help" : "tdbtool --help";
  throw ETdbToolUsageError("tdbtool: " + problem + " (see " + hint + ")");
}

// An option with a value, as "--name VALUE" or "--name=VALUE": true when arg is that
// option, and value holds what follows (empty when nothing does).
bool TakeValueOption(const std::vector<std::string>& args, size_t& index, std::string_view name,
                     std::string& value) {
  const std::string& arg = args[index];
  if (arg == name) {
    // The separate form takes the next argument whatever it is, even one starting with "-"; at the
    // end of the list the value is empty, which --order and --blobs then report as missing.
    value = index + 1 < args.size() ? args[++index] : std::string();
    return true;
  }
  // The length check and the '=' test keep "--modes" from matching "--mode"; "--mode=" gives an
  // empty value.
  if (arg.size() > name.size() && arg.starts_with(name) && arg[name.size()] == '=') {
    value = arg.substr(name.size() + 1);
    return true;
  }
  return false;
}

}  // namespace

TTdbToolArguments ParseTdbToolArguments(const std::vector<std::string>& args) {
  TTdbToolArguments result;
  std::vector<std::string> positionals;
  std::optional<std::string> badOption;
  std::optional<std::string> badCodePage;
  std::optional<std::string> missingValue;
  std::optional<std::string> badMode;
  bool optionsEnded = false;
  std::string value;
  for (size_t index = 0; index < args.size(); ++index) {
    const std::string& arg = args[index];
    // A lone "-" and everything after "--" are positionals, since an option needs at least two
    // characters and a leading dash.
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
    } else if (arg == "--csv") {
      result.Csv = true;
    } else if (arg == "--create") {
      result.Create = true;
    } else if (arg == "--header") {
      result.Header = true;
    } else if (arg == "--bail") {
      result.Bail = true;
    } else if (TakeValueOption(args, index, "--mode", value)) {
      // The value is stored even when it is not a known mode; only the first bad one is kept for
      // the message, and a repeated option overwrites the earlier value.
      if (!ParseSqlShellMode(value) && !badMode) badMode = value;
      result.Mode = value;
    } else if (TakeValueOption(args, index, "--null", value)) {
      result.NullText = value;
    } else if (TakeValueOption(args, index, "--code-page", value)) {
      if (const std::optional<uint32_t> codePage = ParseCodePage(value))
        result.CodePage = *codePage;
      else if (!badCodePage)
        badCodePage = value;
    } else if (TakeValueOption(args, index, "--password", value)) {
      result.Password = value;
    } else if (TakeValueOption(args, index, "--order", value)) {
      // Both "--order" at the end and "--order=" leave the value empty; only the first such
      // complaint is reported.
      if (value.empty() && !missingValue) missingValue = "--order needs columns";
      result.Order = value;
    } else if (TakeValueOption(args, index, "--blobs", value)) {
      if (value.empty() && !missingValue) missingValue = "--blobs needs a directory";
      result.BlobDirectory = value;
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
  // In help mode an unknown or absent command name leaves Command null, so the general help is
  // shown and none of the checks below run.
  if (result.Help) {
    result.Command = command;
    return result;
  }

  // Unknown options are reported before the command is looked at, so "tdbtool frob --bogus"
  // complains about --bogus, and the hint names no command yet.
  if (badOption) Usage("unknown option " + *badOption);
  if (badCodePage) Usage("code page must be 1250 or 1252, not \"" + *badCodePage + "\"");
  if (positionals.empty()) Usage("no command given");
  if (!command) Usage("unknown command \"" + positionals.front() + "\"");
  result.Command = command;
  if (missingValue) Usage(*missingValue, command);
  if (badMode) Usage("mode must be list, csv or table, not \"" + *badMode + "\"", command);
  // Throws when an option was given but its bit is not set in the command's Options mask.
  const auto refuse = [&](bool given, unsigned option, const char* spelling) {
    if (given && !(command->Options & option))
      Usage(std::string(command->Name) + " takes no " + spelling, command);
  };
  refuse(result.Force, kToolOptionForce, "--force");
  refuse(result.Recursive, kToolOptionRecursive, "-R");
  refuse(result.Csv, kToolOptionCsv, "--csv");
  refuse(result.Password.has_value(), kToolOptionPassword, "--password");
  refuse(result.BlobDirectory.has_value(), kToolOptionBlobs, "--blobs");
  refuse(result.Order.has_value(), kToolOptionOrder, "--order");
  refuse(result.Create, kToolOptionCreate, "--create");
  refuse(result.Mode.has_value(), kToolOptionMode, "--mode");
  refuse(result.Header, kToolOptionHeader, "--header");
  refuse(result.NullText.has_value(), kToolOptionNull, "--null");
  refuse(result.Bail, kToolOptionBail, "--bail");
  // Here first is always 0, since a "help" word returned above, so operands are everything after
  // the command name.
  result.Operands.assign(positionals.begin() + 1, positionals.end());
  // Example: a command with MinOperands 1 and MaxOperands 2 given three operands throws "... takes
  // ..., not 3 operands".
  if (result.Operands.size() < command->MinOperands || result.Operands.size() > command->MaxOperands)
    Usage(std::string(command->Name) + " takes " + std::string(command->Operands) + ", not " +
              std::to_string(result.Operands.size()) + " operand" + (result.Operands.size() == 1 ? "" : "s"),
          command);
  return result;
}

}  // namespace lyravox
