#pragma once

#include <cstdint>
#include <string>

#include "platform/errors/exception.h"

namespace lyravox {

// The error categories of the file layer.
class EdwInOutError : public EdwException {
public:
  using EdwException::EdwException;
};
class EdwOpenError : public EdwInOutError {
public:
  using EdwInOutError::EdwInOutError;
};
class EdwCreateError : public EdwInOutError {
public:
  using EdwInOutError::EdwInOutError;
};
class EdwStreamError : public EdwInOutError {
public:
  using EdwInOutError::EdwInOutError;
};
class EdwFileNotFoundError : public EdwOpenError {
public:
  using EdwOpenError::EdwOpenError;
};
class EdwFileAlreadyExistsError : public EdwCreateError {
public:
  using EdwCreateError::EdwCreateError;
};

// A failure of the single-file container. The code lets the engine map it onto its own
// error numbers; 0 when the container gives none.
class EdwCompoundFileError : public EdwInOutError {
public:
  explicit EdwCompoundFileError(std::u16string message, int16_t code = 0)
      : EdwInOutError(std::move(message)), FCode(code) {}
  int16_t Code() const noexcept { return FCode; }

private:
  int16_t FCode;
};

}  // namespace lyravox
