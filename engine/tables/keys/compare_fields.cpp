#include "tables/keys/compare_fields.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <string_view>

#include "tables/collation/collation.h"

namespace lyravox {
namespace {

using namespace TdbColumnTypes;

// A value's bytes; reads beyond them give zeros, so damaged keys cannot lead outside.
class TFieldBytes {
public:
  explicit TFieldBytes(std::span<const uint8_t> bytes) : FBytes(bytes) {}

  size_t Size() const { return FBytes.size(); }
  uint8_t At(size_t i) const { return i < FBytes.size() ? FBytes[i] : 0; }
  template <typename T>
  T Load(size_t offset) const {
    uint8_t raw[sizeof(T)] = {};
    if (offset < FBytes.size()) {
      std::memcpy(raw, FBytes.data() + offset, std::min(sizeof(T), FBytes.size() - offset));
    }
    T value;
    std::memcpy(&value, raw, sizeof(T));
    return value;
  }
  // count bytes from offset, cut at the end.
  std::span<const uint8_t> Part(size_t offset, size_t count) const {
    if (offset >= FBytes.size()) return {};
    return FBytes.subspan(offset, std::min(count, FBytes.size() - offset));
  }
  TFieldBytes Drop(size_t count) const { return TFieldBytes(Part(count, FBytes.size())); }

private:
  std::span<const uint8_t> FBytes;
};

template <typename T>
int Order(T a, T b) {
  return a < b ? -1 : (b < a ? 1 : 0);
}

int OrderDoubles(double a, double b) {
  // NaN is never stored; should damaged bytes hold one, it sorts after every number so
  // the order stays total.
  const bool nanA = std::isnan(a);
  const bool nanB = std::isnan(b);
  if (nanA || nanB) return static_cast<int>(nanA) - static_cast<int>(nanB);
  return Order(a, b);
}

int CompareAnsi(const TFieldBytes& a, const TFieldBytes& b, const TTdbFieldOrder& order) {
  const uint32_t prefix = AnsiStringPrefixWidth(order.FieldSize, order.HasNullByte);
  const auto text = [prefix](const TFieldBytes& bytes) {
    const size_t count = prefix == 2 ? bytes.Load<uint16_t>(0) : bytes.At(0);
    const std::span<const uint8_t> chars = bytes.Part(prefix, count);
    return std::string_view(reinterpret_cast<const char*>(chars.data()), chars.size());
  };
  return CollateCompare(text(a), text(b), order.LocaleId, order.Options);
}

int CompareWide(const TFieldBytes& a, const TFieldBytes& b, const TTdbFieldOrder& order) {
  const auto text = [](const TFieldBytes& bytes) {
    const size_t count = bytes.Load<uint16_t>(0);
    const std::span<const uint8_t> units = bytes.Part(2, 2 * count);
    std::u16string result(units.size() / 2, u'\0');
    if (!result.empty()) std::memcpy(result.data(), units.data(), 2 * result.size());
    return result;
  };
  return CollateCompare(std::u16string_view(text(a)), std::u16string_view(text(b)),
                        order.LocaleId, order.Options);
}

// The GUID order of the value types: the first three fields as numbers, then the first
// two bytes of the last field as a word, then its last six bytes from the end.
int CompareGuids(const TFieldBytes& a, const TFieldBytes& b) {
  if (int r = Order(a.Load<uint32_t>(0), b.Load<uint32_t>(0))) return r;
  if (int r = Order(a.Load<uint16_t>(4), b.Load<uint16_t>(4))) return r;
  if (int r = Order(a.Load<uint16_t>(6), b.Load<uint16_t>(6))) return r;
  if (int r = Order(a.Load<uint16_t>(8), b.Load<uint16_t>(8))) return r;
  for (size_t i = 15; i >= 10; --i) {
    if (int r = Order(a.At(i), b.At(i))) return r;
  }
  return 0;
}

int CompareByType(const TFieldBytes& a, const TFieldBytes& b, size_t valueSize,
                  const TTdbFieldOrder& order) {
  switch (order.ColumnType) {
    case Char:
    case Byte:
    case Boolean:
    case Enum:
      return Order(a.At(0), b.At(0));
    case AnsiString:
      return CompareAnsi(a, b, order);
    case WideString:
      return CompareWide(a, b, order);
    case SmallInt:
      return Order(a.Load<int16_t>(0), b.Load<int16_t>(0));
    case Time:
      // Minutes in 16 bits, milliseconds in 32, ticks in 64: all the bytes count.
      if (valueSize < 4) return Order(a.Load<int16_t>(0), b.Load<int16_t>(0));
      if (valueSize < 8) return Order(a.Load<int32_t>(0), b.Load<int32_t>(0));
      return Order(a.Load<int64_t>(0), b.Load<int64_t>(0));
    case Float:
      // The ordering comparison (CompareForOrdering of the types): exact, without the
      // tolerance "=" allows, which is no order at all.
      return OrderDoubles(a.Load<double>(0), b.Load<double>(0));
    case Date:
    case RecordId:
    case Link:
    case Integer:
    case kTdbLinkKeyColumnType:
      return Order(a.Load<int32_t>(0), b.Load<int32_t>(0));
    case TimeStamp:
      if (int r = Order(a.Load<int32_t>(0), b.Load<int32_t>(0))) return r;
      return Order(a.Load<int32_t>(4), b.Load<int32_t>(4));
    case BigInt:
      return Order(a.Load<int64_t>(0), b.Load<int64_t>(0));
    case Guid:
      return CompareGuids(a, b);
    default:
      // Memo, blob, relation and fixed binary values have no order.
      return 0;
  }
}

}  // namespace

uint32_t AnsiStringPrefixWidth(int32_t fieldSize, bool hasNullByte) noexcept {
  return fieldSize > (hasNullByte ? 257 : 256) ? 2 : 1;
}

int CompareFields(std::span<const uint8_t> value1, std::span<const uint8_t> value2,
                  const TTdbFieldOrder& order) {
  TFieldBytes a(value1);
  TFieldBytes b(value2);
  const bool assignedFirst = order.HasNullByte && order.TableLevel >= 6;
  const bool assignedLast = order.HasNullByte && order.TableLevel < 6;
  if (assignedFirst) {
    const int assignedA = a.At(0);
    const int assignedB = b.At(0);
    if (assignedA == 0 || assignedB == 0) return assignedA - assignedB;
    a = a.Drop(1);
    b = b.Drop(1);
  }
  if (assignedLast && order.TableLevel >= 4) {
    const int assignedA = a.Size() == 0 ? 0 : a.At(a.Size() - 1);
    const int assignedB = b.Size() == 0 ? 0 : b.At(b.Size() - 1);
    if (assignedA == 0 || assignedB == 0) return assignedA - assignedB;
  }
  // The width of a time is the column's, the same for both sides whatever bytes they
  // hold, so that the order stays one order.
  const auto valueSize = static_cast<size_t>(std::max(0, order.FieldSize - (order.HasNullByte ? 1 : 0)));
  const int result = CompareByType(a, b, valueSize, order);
  if (result != 0 || !assignedLast || order.TableLevel > 3) return result;
  const int lastA = a.Size() == 0 ? 0 : a.At(a.Size() - 1);
  const int lastB = b.Size() == 0 ? 0 : b.At(b.Size() - 1);
  return lastA - lastB;
}

}  // namespace lyravox
