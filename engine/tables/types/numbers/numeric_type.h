#pragma once

// TTdbNumericType: what integers and doubles share. Their common type is the one into
// which the other converts implicitly (SmallInt and Integer meet in Integer, any
// integer and a double in the double).

#include "tables/types/data_type.h"

namespace lyravox {

class TTdbNumericType : public TTdbDataType {
public:
  const TTdbDataType* GetSuperType(const TTdbDataType& otherType) const override;

protected:
  using TTdbDataType::TTdbDataType;
};

}  // namespace lyravox
