#include "portrait_cards/portrait_palette.h"

namespace lyravox {

uint32_t PortraitNameHash(std::string_view bytes) {
  uint32_t hash = 2166136261u;
  for (const char byte : bytes) {
    hash ^= static_cast<unsigned char>(byte);
    hash *= 16777619u;
  }
  return hash;
}

TPortraitPalette PortraitPaletteFor(const QString& name) {
  const QByteArray utf8 = name.toUtf8();
  const uint32_t hash = PortraitNameHash(std::string_view(utf8.constData(), static_cast<size_t>(utf8.size())));
  // A tenth of a degree of hue, so that 436 authors rarely share one; saturation and
  // lightness wander only a little, which keeps the set calm.
  const float hue = static_cast<float>(hash % 3600u) / 3600.0f;
  const float saturation = 0.20f + static_cast<float>((hash >> 12) % 12u) / 100.0f;
  const float lightness = 0.80f + static_cast<float>((hash >> 20) % 5u) / 100.0f;
  return {QColor::fromHslF(hue, saturation, lightness), QColor::fromHslF(hue, 0.35f, 0.26f),
          QColor::fromHslF(hue, 0.30f, 0.16f), QColor::fromHslF(hue, 0.20f, 0.28f),
          QColor::fromHslF(hue, 0.22f, 0.60f)};
}

}  // namespace lyravox
