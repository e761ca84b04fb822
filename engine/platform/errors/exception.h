#pragma once

#include <exception>
#include <string>
#include <string_view>

namespace lyravox {

// Base of the engine's own exceptions: the message is engine text (UTF-16); what()
// gives the same text as UTF-8 for standard handlers and logs.
class EdwException : public std::exception {
public:
  explicit EdwException(std::u16string message);

  const std::u16string& Message() const noexcept { return FMessage; }
  const char* what() const noexcept override { return FWhat.c_str(); }

private:
  std::u16string FMessage;
  std::string FWhat;
};

}  // namespace lyravox
