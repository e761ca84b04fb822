#pragma once

// TTdbTypeDef: a named user type of a level 6 table, a type code and the code of the
// type it derives from.

#include <cstdint>
#include <memory>
#include <string>

#include "tables/definitions/named_def.h"

namespace lyravox {

class TTdbTypeDef : public TTdbNamedDef {
public:
  TTdbTypeDef(std::u16string name, int16_t typeCode, int16_t superTypeCode)
      : TTdbNamedDef(std::move(name)), FTypeCode(typeCode), FSuperTypeCode(superTypeCode) {}
  TTdbTypeDef(const TTdbTypeDef&) = default;

  std::unique_ptr<TTdbNamedDef> Clone() const override {
    return std::make_unique<TTdbTypeDef>(*this);
  }

  int16_t TypeCode() const noexcept { return FTypeCode; }
  int16_t SuperTypeCode() const noexcept { return FSuperTypeCode; }

private:
  int16_t FTypeCode;
  int16_t FSuperTypeCode;
};

}  // namespace lyravox
