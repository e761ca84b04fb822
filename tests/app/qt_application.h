#pragma once

#include <gtest/gtest.h>

#include <QApplication>

#include <memory>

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

}  // namespace lyravox
