/*
 * Turns the tool's values into the text it prints: byte counts, stored date values, container
 * paths, the ls listing, aligned label-value lines and engine messages. Alignment rests on
 * DisplayWidth, which counts UTF-8 characters rather than bytes. PadRight and PadLeft fill up to a
 * width with blanks and never cut text that is already wider. FormatListing builds every cell and
 * finds each column's widest value before writing any line, so the columns line up across all
 * entries.
 */
#include "tdbtool/output_format.h"

#include <algorithm>
#include <cstdio>
#include <optional>

#include "platform/os/date_time.h"
#include "platform/text/utf16.h"

namespace lyravox {

namespace {

// Columns are counted in characters, not bytes: names may hold accented letters.
size_t DisplayWidth(std::string_view utf8) {
  // A UTF-8 continuation byte has the form 10xxxxxx, so counting every other byte counts
  // characters: "é" is two bytes and only its first one counts.
  return static_cast<size_t>(std::count_if(utf8.begin(), utf8.end(), [](char c) {
    return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  }));
}

std::string PadRight(std::string text, size_t width) {
  const size_t shown = DisplayWidth(text);
  if (shown < width) text.append(width - shown, ' ');
  return text;
}

std::string PadLeft(const std::string& text, size_t width) {
  const size_t shown = DisplayWidth(text);
  return shown < width ? std::string(width - shown, ' ') + text : text;
}

}  // namespace

std::string FormatBytes(int64_t bytes) {
  static constexpr const char* kUnits[] = {"KiB", "MiB", "GiB", "TiB"};
  // Below 1024 the exact count is shown with no fraction, and "1 byte" in the singular.
  if (bytes < 1024) return std::to_string(bytes) + (bytes == 1 ? " byte" : " bytes");
  double value = static_cast<double>(bytes);
  size_t unit = 0;
  // The first division comes before the loop, so the unit index starts at KiB. The loop stops at
  // TiB, so larger sizes show as many TiB. Example: 1572864 bytes gives 1536 KiB, then 1.5 MiB.
  value /= 1024;
  while (value >= 1024 && unit + 1 < std::size(kUnits)) {
    value /= 1024;
    ++unit;
  }
  char text[32];
  std::snprintf(text, sizeof text, "%.1f %s", value, kUnits[unit]);
  return text;
}

std::string FormatDateTime(double value) {
  const std::optional<TdwDateTimeParts> parts = TryDecodeDateTime(value);
  // A value TryDecodeDateTime refuses is shown as "-" rather than failing the whole listing.
  if (!parts) return "-";
  char text[32];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", parts->Year, parts->Month, parts->Day,
                parts->Hour, parts->Minute, parts->Second);
  return text;
}

std::string FormatContainerPath(std::u16string_view path) {
  while (!path.empty() && path.front() == u'\\') path.remove_prefix(1);
  if (path.empty()) return "/";
  std::string text = Utf16ToUtf8(path);
  std::replace(text.begin(), text.end(), '\\', '/');
  return text;
}

std::string QuotedContainerPath(std::u16string_view path) { return "\"" + FormatContainerPath(path) + "\""; }

std::string FormatListing(const std::vector<TTdbToolEntry>& entries, bool withPaths) {
  struct Line {
    std::string Name, Size, Tile;
  };
  std::vector<Line> lines;
  size_t nameWidth = 0, sizeWidth = 0, tileWidth = 0;
  for (const TTdbToolEntry& entry : entries) {
    Line line{withPaths ? FormatContainerPath(entry.Path) : Utf16ToUtf8(entry.Name),
              entry.IsDirectory ? "<DIR>" : std::to_string(entry.Size),
              entry.FirstTile < 0 ? "-" : std::to_string(entry.FirstTile)};
    nameWidth = std::max(nameWidth, DisplayWidth(line.Name));
    // Size and tile are digits, "<DIR>" or "-", so their byte length is their width; only names
    // need DisplayWidth.
    sizeWidth = std::max(sizeWidth, line.Size.size());
    tileWidth = std::max(tileWidth, line.Tile.size());
    lines.push_back(std::move(line));
  }
  std::string text;
  for (size_t index = 0; index < entries.size(); ++index) {
    const Line& line = lines[index];
    // Names are padded on the right and figures on the left, so the digits line up; two blanks
    // separate the columns.
    text += PadRight(line.Name, nameWidth) + "  " + PadLeft(line.Size, sizeWidth) + "  " +
            PadLeft(line.Tile, tileWidth) + "  " + FormatDateTime(entries[index].Created) + "  " +
            FormatDateTime(entries[index].Modified) + "\n";
  }
  return text;
}

std::string FormatFigures(const std::vector<std::pair<std::string, std::string>>& figures) {
  size_t width = 0;
  // The width + 1 below leaves room for the colon appended to every label.
  for (const auto& figure : figures) width = std::max(width, figure.first.size());
  std::string text;
  for (const auto& [label, value] : figures) text += PadRight(label + ":", width + 1) + "  " + value + "\n";
  return text;
}

std::string FormatReason(std::u16string_view message) {
  std::string text = Utf16ToUtf8(message);
  std::replace(text.begin(), text.end(), '\n', ' ');
  std::replace(text.begin(), text.end(), '\r', ' ');
  while (!text.empty() && (text.back() == '.' || text.back() == ' ')) text.pop_back();
  // Only a capital followed by a non-capital is lowered, so "IO error" keeps its case while "File"
  // becomes "file".
  if (text.size() >= 2 && text[0] >= 'A' && text[0] <= 'Z' && !(text[1] >= 'A' && text[1] <= 'Z'))
    text[0] = static_cast<char>(text[0] - 'A' + 'a');
  return text;
}

}  // namespace lyravox
