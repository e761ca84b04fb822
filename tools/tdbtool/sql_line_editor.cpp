#include "tdbtool/sql_line_editor.h"

#include <histedit.h>

#include <cerrno>
#include <cstdlib>

namespace lyravox {

namespace {

constexpr int kHistorySize = 1000;

}  // namespace

TTdbToolLineEditor::TTdbToolLineEditor(std::FILE* in, std::FILE* out, std::string historyFile)
    : FHistoryFile(std::move(historyFile)), FOut(out) {
  FEditor = el_init("tdbtool", in, out, stderr);
  FHistory = history_init();
  HistEvent event;
  history(FHistory, &event, H_SETSIZE, kHistorySize);
  history(FHistory, &event, H_SETUNIQUE, 1);
  if (!FHistoryFile.empty()) history(FHistory, &event, H_LOAD, FHistoryFile.c_str());
  el_set(FEditor, EL_CLIENTDATA, this);
  el_set(FEditor, EL_PROMPT, &TTdbToolLineEditor::PromptText);
  el_set(FEditor, EL_EDITOR, "emacs");
  el_set(FEditor, EL_HIST, history, FHistory);
  // The shell's own handler takes Ctrl+C; the editor lets a read it interrupts end.
  el_set(FEditor, EL_SIGNAL, 0);
  // The user's ~/.editrc, as with every program that edits lines this way.
  el_source(FEditor, nullptr);
}

TTdbToolLineEditor::~TTdbToolLineEditor() {
  HistEvent event;
  if (!FHistoryFile.empty()) history(FHistory, &event, H_SAVE, FHistoryFile.c_str());
  history_end(FHistory);
  el_end(FEditor);
}

char* TTdbToolLineEditor::PromptText(editline* editor) {
  void* self = nullptr;
  el_get(editor, EL_CLIENTDATA, &self);
  return static_cast<TTdbToolLineEditor*>(self)->FPrompt.data();
}

TTdbToolLineEditor::TResult TTdbToolLineEditor::ReadLine(const std::string& prompt, std::string& line) {
  FPrompt = prompt;
  int count = 0;
  errno = 0;
  const char* text = el_gets(FEditor, &count);
  if (text == nullptr) {
    if (count < 0 && errno == EINTR) {
      // What was typed stays on the screen; the next prompt starts on a line of its own.
      el_reset(FEditor);
      std::fputs("^C\n", FOut);
      std::fflush(FOut);
      return TResult::Interrupted;
    }
    return TResult::End;
  }
  line.assign(text, static_cast<size_t>(count));
  if (!line.empty() && line.back() == '\n') line.pop_back();
  return TResult::Line;
}

void TTdbToolLineEditor::AddHistory(const std::string& line) {
  if (line.find_first_not_of(" \t") == std::string::npos) return;
  HistEvent event;
  history(FHistory, &event, H_ENTER, line.c_str());
}

std::string SqlShellHistoryFile() {
  const char* home = std::getenv("HOME");
  if (home == nullptr || *home == '\0') return {};
  return std::string(home) + "/.tdbtool_history";
}

}  // namespace lyravox
