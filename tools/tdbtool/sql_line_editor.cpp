#include "tdbtool/sql_line_editor.h"

#include <histedit.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cwchar>

namespace lyravox {

namespace {

constexpr int kHistorySize = 1000;

// Makes a locale current for this thread while it lives (none: keeps the current one).
class TCurrentLocale {
public:
  explicit TCurrentLocale(locale_t locale) : FPrevious(locale != nullptr ? uselocale(locale) : nullptr) {}
  ~TCurrentLocale() {
    if (FPrevious != nullptr) uselocale(FPrevious);
  }
  TCurrentLocale(const TCurrentLocale&) = delete;
  TCurrentLocale& operator=(const TCurrentLocale&) = delete;

private:
  locale_t FPrevious;
};

}  // namespace

TTdbToolLineEditor::TTdbToolLineEditor(std::FILE* in, std::FILE* out, std::string historyFile,
                                       const std::atomic<bool>& userBreak)
    : FHistoryFile(std::move(historyFile)),
      FOut(out),
      FUtf8(newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr)), &freelocale),
      FInput(fileno(in)),
      FUserBreak(userBreak) {
  const TCurrentLocale utf8(FUtf8.get());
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
  // The shell's own handler takes Ctrl+C, and the editor reads through ReadCharacter,
  // which ends the line when the handler has set the flag.
  el_set(FEditor, EL_SIGNAL, 0);
  el_set(FEditor, EL_GETCFN, &TTdbToolLineEditor::ReadCharacter);
  // The user's ~/.editrc, as with every program that edits lines this way.
  el_source(FEditor, nullptr);
}

TTdbToolLineEditor::~TTdbToolLineEditor() {
  const TCurrentLocale utf8(FUtf8.get());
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

// A Ctrl+C can arrive at any moment, also while the prompt is drawn and before the
// read begins; a plain read would then wait for the next key with the break unseen.
// So SIGINT stays blocked while the flag is checked, and ppoll unblocks it for the
// wait alone: the signal either set the flag before the check or ends the wait.
int TTdbToolLineEditor::ReadCharacter(editline* editor, wchar_t* character) {
  void* client = nullptr;
  el_get(editor, EL_CLIENTDATA, &client);
  const TTdbToolLineEditor& self = *static_cast<const TTdbToolLineEditor*>(client);
  sigset_t interrupt, previous;
  sigemptyset(&interrupt);
  sigaddset(&interrupt, SIGINT);
  pthread_sigmask(SIG_BLOCK, &interrupt, &previous);
  sigset_t waiting = previous;
  sigdelset(&waiting, SIGINT);
  std::mbstate_t state{};
  int result = -1;
  for (;;) {
    if (self.FUserBreak.load()) {
      errno = EINTR;
      break;
    }
    pollfd ready{self.FInput, POLLIN, 0};
    if (ppoll(&ready, 1, nullptr, &waiting) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    char byte;
    const ssize_t got = read(self.FInput, &byte, 1);
    if (got < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (got <= 0) {
      result = static_cast<int>(got);
      break;
    }
    const size_t decoded = std::mbrtowc(character, &byte, 1, &state);
    // A byte of a longer character: read on. A byte that starts no character is
    // taken as it is, as the editor's own reading does.
    if (decoded == static_cast<size_t>(-2)) continue;
    if (decoded == static_cast<size_t>(-1)) *character = static_cast<unsigned char>(byte);
    result = 1;
    break;
  }
  const int error = errno;
  pthread_sigmask(SIG_SETMASK, &previous, nullptr);
  errno = error;
  return result;
}

TTdbToolLineEditor::TResult TTdbToolLineEditor::ReadLine(const std::string& prompt, std::string& line) {
  FPrompt = prompt;
  const TCurrentLocale utf8(FUtf8.get());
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
