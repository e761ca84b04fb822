/*
 * Constructors of the component's exception types. EDatabaseError keeps the UTF-16 message
 * together with a UTF-8 copy, and each other type adds its own fields over that base or over
 * ZIdoruZIDizid.
 */
#include "components/c_api_client/component_exceptions.h"

#include <utility>

#include "platform/text/utf16.h"

namespace lyravox {

EDatabaseError::EDatabaseError(std::u16string message)
    : FMessage(std::move(message)), FWhat(Utf16ToUtf8(FMessage)) {}

ZIdoruZIDizid::ZIdoruZIDizid(int16_t tdbError, int16_t reason, std::u16string message)
    : EDatabaseError(std::move(message)), FTdbError(tdbError), FReason(reason) {}

ZIdoruZIDizid::ZIdoruZIDizid(std::u16string_view pattern, std::span<const TdbFormatArg> args)
    : ZIdoruZIDizid(0, 0, TdbFormat(pattern, args).value_or(std::u16string(pattern))) {}

EDirirIRExpressionError::EDirirIRExpressionError(int16_t tdbError, int16_t reason,
                                                 std::u16string message,
                                                 std::u16string expression,
                                                 std::u16string errorLine,
                                                 std::u16string errorReason)
    : ZIdoruZIDizid(tdbError, reason, std::move(message)),
      FExpression(std::move(expression)),
      FErrorLine(std::move(errorLine)),
      FErrorReason(std::move(errorReason)) {}

EReruvARIError::EReruvARIError(std::u16string message, int32_t errorRow, int32_t errorCol)
    : EDatabaseError(std::move(message)), FErrorRow(errorRow), FErrorCol(errorCol) {}

// The SQL text itself becomes the message.
ENoResultSet::ENoResultSet(std::u16string sqlText) : EDatabaseError(std::move(sqlText)) {}

}  // namespace lyravox
