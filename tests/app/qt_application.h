#pragma once

#include <gtest/gtest.h>

#include <QApplication>

#include <stdlib.h>

#include <filesystem>
#include <memory>
#include <string>
#include <system_error>

namespace lyravox {

// One QApplication for the whole test program, made before the first test and gone
// after the last: Qt allows one per process, and widgets need it. Every test file that
// builds widgets includes this header; the environment registers itself once.
class QtApplicationEnvironment : public testing::Environment {
public:
  void SetUp() override {
    static int argc = 1;
    static char name[] = "app_tests";
    static char* argv[] = {name, nullptr};
    FApplication = std::make_unique<QApplication>(argc, argv);
  }
  void TearDown() override { FApplication.reset(); }

private:
  std::unique_ptr<QApplication> FApplication;
};

inline testing::Environment* const kQtApplicationEnvironment =
    testing::AddGlobalTestEnvironment(new QtApplicationEnvironment);

// The program writes its data file into the current directory at start-up: the test
// program works in a fresh directory of its own, removed with what is left in it, so
// that test programs running side by side never meet in one directory.
class WorkingDirectoryEnvironment : public testing::Environment {
public:
  void SetUp() override {
    FOldDirectory = std::filesystem::current_path();
    std::string pattern = (std::filesystem::temp_directory_path() / "lyravox_app_tests_XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    FDirectory = pattern;
    std::filesystem::current_path(FDirectory);
  }
  void TearDown() override {
    std::error_code ignored;
    std::filesystem::current_path(FOldDirectory, ignored);
    std::filesystem::remove_all(FDirectory, ignored);
  }

private:
  std::filesystem::path FOldDirectory;
  std::filesystem::path FDirectory;
};

inline testing::Environment* const kWorkingDirectoryEnvironment =
    testing::AddGlobalTestEnvironment(new WorkingDirectoryEnvironment);

}  // namespace lyravox
