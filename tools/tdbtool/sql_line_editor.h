#pragma once

#include <cstdio>
#include <string>

struct editline;
struct history;

namespace lyravox {

// The prompt of the interactive SQL shell: a line read from the terminal with editing
// and a history, kept in a file between runs. A Ctrl+C while a line is typed drops the
// line (the caller installs the signal's handler, see TTdbToolSqlBreak).
class TTdbToolLineEditor {
public:
  enum class TResult { Line, Interrupted, End };

  // Reads from in (a terminal) and draws on out; historyFile may be empty (no file).
  TTdbToolLineEditor(std::FILE* in, std::FILE* out, std::string historyFile);
  // Writes the history file.
  ~TTdbToolLineEditor();
  TTdbToolLineEditor(const TTdbToolLineEditor&) = delete;
  TTdbToolLineEditor& operator=(const TTdbToolLineEditor&) = delete;

  // Line: line holds the text without its line feed. Interrupted: Ctrl+C dropped what
  // was typed. End: Ctrl+D on an empty line, or the terminal is gone.
  TResult ReadLine(const std::string& prompt, std::string& line);
  // Lines the user can call back with the arrow keys; an empty one is not kept.
  void AddHistory(const std::string& line);

private:
  static char* PromptText(editline* editor);

  editline* FEditor = nullptr;
  history* FHistory = nullptr;
  std::string FHistoryFile;
  std::string FPrompt;
  std::FILE* FOut;
};

// The history file of the shell: ~/.tdbtool_history; empty without a home directory.
std::string SqlShellHistoryFile();

}  // namespace lyravox
