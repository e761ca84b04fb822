#pragma once

#include <locale.h>

#include <atomic>
#include <cstdio>
#include <memory>
#include <string>
#include <type_traits>

struct editline;
struct history;

namespace lyravox {

// The prompt of the interactive SQL shell: a line read from the terminal with editing
// and a history, kept in a file between runs. A Ctrl+C while a line is typed drops the
// line: the caller installs the signal's handler, which sets userBreak (see
// TTdbToolSqlBreak), and clears the flag once it has acted on it.
class TTdbToolLineEditor {
public:
  enum class TResult { Line, Interrupted, End };

  // Reads from in (a terminal) and draws on out; historyFile may be empty (no file).
  TTdbToolLineEditor(std::FILE* in, std::FILE* out, std::string historyFile,
                     const std::atomic<bool>& userBreak);
  // Writes the history file.
  ~TTdbToolLineEditor();
  TTdbToolLineEditor(const TTdbToolLineEditor&) = delete;
  TTdbToolLineEditor& operator=(const TTdbToolLineEditor&) = delete;

  // Line: line holds the text without its line feed. Interrupted: Ctrl+C dropped what
  // was typed, or a break was pending when the prompt was drawn. End: Ctrl+D on an
  // empty line, or the terminal is gone.
  TResult ReadLine(const std::string& prompt, std::string& line);
  // Lines the user can call back with the arrow keys; an empty one is not kept.
  void AddHistory(const std::string& line);

private:
  static char* PromptText(editline* editor);
  static int ReadCharacter(editline* editor, wchar_t* character);

  editline* FEditor = nullptr;
  history* FHistory = nullptr;
  std::string FHistoryFile;
  std::string FPrompt;
  std::FILE* FOut;
  // The shell reads UTF-8 whatever the process's locale; the editor decodes keys and
  // measures text under this one, made current while it works.
  std::unique_ptr<std::remove_pointer_t<locale_t>, decltype(&freelocale)> FUtf8;
  int FInput;
  const std::atomic<bool>& FUserBreak;
};

// The history file of the shell: ~/.tdbtool_history; empty without a home directory.
std::string SqlShellHistoryFile();

}  // namespace lyravox
