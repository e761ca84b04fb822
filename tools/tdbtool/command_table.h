#pragma once

#include <span>
#include <string>
#include <string_view>

namespace lyravox {

enum class TTdbToolCommandId { Create, Info, Ls, Put, Get, Rm, Mv, Mkdir, Check, Compress, Tables, Dump, Indexes, NewTable, Load, Sql };

// The options a command takes beyond the global ones, as bits.
enum TTdbToolOption : unsigned {
  kToolOptionForce = 1,      // --force
  kToolOptionRecursive = 2,  // -R
  kToolOptionCsv = 4,        // --csv
  kToolOptionPassword = 8,   // --password KEY
  kToolOptionBlobs = 16,     // --blobs DIR
  kToolOptionOrder = 32,     // --order COLUMNS
  kToolOptionCreate = 64,    // --create
  kToolOptionMode = 128,     // --mode list|csv|table
  kToolOptionHeader = 256,   // --header
  kToolOptionNull = 512,     // --null TEXT
  kToolOptionBail = 1024,    // --bail
};

// What the command line needs to know about one command: its name, the operands it
// takes, the options that apply to it, and its help texts.
struct TTdbToolCommandInfo {
  TTdbToolCommandId Id;
  std::string_view Name;
  std::string_view Operands;  // as shown in the usage line, e.g. "FILE NAME SRC"
  size_t MinOperands;
  size_t MaxOperands;
  unsigned Options;  // TTdbToolOption bits
  std::string_view Summary;      // one line for the command list
  std::string_view Description;  // the paragraph of "tdbtool CMD --help"
};

std::span<const TTdbToolCommandInfo> TdbToolCommands();
// Null for a name that is no command.
const TTdbToolCommandInfo* FindTdbToolCommand(std::string_view name);

// "put FILE NAME SRC", with the command's options in brackets.
std::string TdbToolCommandSynopsis(const TTdbToolCommandInfo& command);
// The text of "tdbtool --help": every command with its one-line description.
std::string TdbToolUsage();
// The text of "tdbtool CMD --help".
std::string TdbToolCommandUsage(const TTdbToolCommandInfo& command);

}  // namespace lyravox
