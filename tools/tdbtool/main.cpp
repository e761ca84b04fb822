// tdbtool: the command line for people who work with the engine's container files.

#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "platform/errors/exception.h"
#include "platform/text/ansi_code_page.h"
#include "tdbtool/arguments.h"
#include "tdbtool/command_table.h"
#include "tdbtool/commands.h"
#include "tdbtool/output_format.h"
#include "tdbtool/tool_error.h"

namespace lyravox {
namespace {

int Fail(const std::string& line, int status) {
  std::fflush(stdout);
  std::fputs(line.c_str(), stderr);
  std::fputc('\n', stderr);
  return status;
}

// Output that could not be written (a full disk behind a redirection) is a failure,
// not a success with a truncated listing.
int Finish(int status) {
  if (std::fflush(stdout) != 0 || std::ferror(stdout)) return Fail("tdbtool: standard output: write error", 1);
  return status;
}

int Run(const std::vector<std::string>& args) {
  // Engine failures are reported against the container, the first operand.
  std::string fileName = "tdbtool";
  try {
    const TTdbToolArguments arguments = ParseTdbToolArguments(args);
    if (arguments.Help) {
      const std::string text = arguments.Command ? TdbToolCommandUsage(*arguments.Command) : TdbToolUsage();
      std::fputs(text.c_str(), stdout);
      return Finish(0);
    }
    fileName = arguments.Operands.front();
    SetAnsiCodePage(arguments.CodePage);
    return Finish(RunTdbToolCommand(arguments));
  } catch (const ETdbToolUsageError& error) {
    return Fail(error.what(), 2);
  } catch (const ETdbToolError& error) {
    return Fail(error.what(), 1);
  } catch (const EdwException& error) {
    return Fail("tdbtool: " + fileName + ": " + FormatReason(error.Message()), 1);
  } catch (const std::exception& error) {
    return Fail("tdbtool: " + fileName + ": " + error.what(), 1);
  } catch (...) {
    return Fail("tdbtool: " + fileName + ": unexpected failure", 1);
  }
}

}  // namespace
}  // namespace lyravox

int main(int argc, char** argv) {
  return lyravox::Run(std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc));
}
