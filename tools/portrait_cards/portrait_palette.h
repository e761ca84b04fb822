#pragma once

// The colours of a portrait card. Each author gets a hue of their own from the name, so
// that neighbouring cards differ, yet every card stays muted and light behind dark text.

#include <QColor>
#include <QString>
#include <cstdint>
#include <string_view>

namespace lyravox {

struct TPortraitPalette {
  QColor Background;
  QColor Initials;
  QColor Ink;    // the name
  QColor Faint;  // the years
  QColor Line;   // the frame and the rule
};

// FNV-1a over the bytes: the same on every machine and in every build, which
// std::hash does not promise.
uint32_t PortraitNameHash(std::string_view bytes);

// From the name's UTF-8 bytes.
TPortraitPalette PortraitPaletteFor(const QString& name);

}  // namespace lyravox
