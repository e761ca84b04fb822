#include "tdbtool/sql_line_editor.h"

#include <gtest/gtest.h>
#include <pty.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <string>

namespace lyravox {
namespace {

// The editor on a pseudo-terminal whose keys the test types ahead, in the process's
// own (C) locale, without a history file.
class SqlLineEditor : public testing::Test {
protected:
  void SetUp() override {
    ASSERT_EQ(openpty(&FMaster, &FSlave, nullptr, nullptr, nullptr), 0);
    FIn = fdopen(dup(FSlave), "r");
    FOut = fdopen(dup(FSlave), "w");
    ASSERT_NE(FIn, nullptr);
    ASSERT_NE(FOut, nullptr);
  }
  void TearDown() override {
    if (FIn != nullptr) std::fclose(FIn);
    if (FOut != nullptr) std::fclose(FOut);
    close(FSlave);
    close(FMaster);
  }
  void Type(const std::string& keys) {
    ASSERT_EQ(write(FMaster, keys.data(), keys.size()), static_cast<ssize_t>(keys.size()));
  }

  int FMaster = -1;
  int FSlave = -1;
  std::FILE* FIn = nullptr;
  std::FILE* FOut = nullptr;
  std::atomic<bool> FUserBreak{false};
};

// A Ctrl+C can land after a line was taken and before the next read begins; the break
// must end the next prompt rather than wait, unseen, for a key.
TEST_F(SqlLineEditor, ABreakPendingAtThePromptEndsItThoughKeysWait) {
  TTdbToolLineEditor editor(FIn, FOut, "", FUserBreak);
  Type("select 1;\r");
  FUserBreak = true;
  std::string line;
  EXPECT_EQ(editor.ReadLine("sql> ", line), TTdbToolLineEditor::TResult::Interrupted);
  FUserBreak = false;
  ASSERT_EQ(editor.ReadLine("sql> ", line), TTdbToolLineEditor::TResult::Line);
  EXPECT_EQ(line, "select 1;");
}

// The shell takes its input as UTF-8 whatever the locale it was started in.
TEST_F(SqlLineEditor, TypedTextOutsideAsciiComesBackAsTyped) {
  TTdbToolLineEditor editor(FIn, FOut, "", FUserBreak);
  Type("select 'Pet\xc5\x91" "fi \xe2\x82\xac';\r");
  std::string line;
  ASSERT_EQ(editor.ReadLine("sql> ", line), TTdbToolLineEditor::TResult::Line);
  EXPECT_EQ(line, "select 'Pet\xc5\x91" "fi \xe2\x82\xac';");
}

}  // namespace
}  // namespace lyravox
