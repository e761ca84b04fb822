/*
 * Turns command-line member and directory arguments into container paths, and says why a single
 * name cannot be stored in a directory entry. Both path functions share Normalized: it converts
 * UTF-8 to UTF-16, turns every "/" into "\" and drops leading delimiters. It then applies the
 * member or directory rule and refuses doubled delimiters. TdbToolSplitPath and
 * TdbToolDirectoryArgument work on its result: the split gives a directory part that is empty for
 * the root, and TdbToolDirectoryArgument turns that empty part into "\".
 */
#include "tdbtool/member_path.h"

#include "platform/text/ansi_code_page.h"
#include "platform/text/utf16.h"
#include "storage/container/compound_file.h"
#include "storage/container/compound_file_format.h"
#include "tdbtool/tool_error.h"

namespace lyravox {

namespace {

std::u16string Normalized(const std::string& fileName, std::string_view arg, bool directory) {
  std::u16string path = Utf8ToUtf16(arg);
  for (char16_t& c : path)
    if (c == u'/') c = u'\\';
  // For "//a/b" the path is "\\a\b" by now, start is 2 and "a\b" is left. With delimiters only,
  // start is npos and everything is erased: the directory case takes that as the root, and the
  // member case refuses it just below.
  const size_t start = path.find_first_not_of(u'\\');
  path.erase(0, start == std::u16string::npos ? path.size() : start);
  if (directory) {
    while (!path.empty() && path.back() == u'\\') path.pop_back();
  } else if (path.empty()) {
    throw ETdbToolError(fileName, "a member name is needed, not \"" + std::string(arg) + "\"");
  } else if (path.back() == u'\\') {
    throw ETdbToolError(fileName, "member name \"" + std::string(arg) + "\" ends with a delimiter");
  }
  // Checked after the trims, so only an inner doubled delimiter is refused. "a//b" always fails,
  // while "a//" passes as a directory, trimmed to "a".
  if (path.find(u"\\\\") != std::u16string::npos)
    throw ETdbToolError(fileName, "path \"" + std::string(arg) + "\" has an empty component");
  return path;
}

}  // namespace

std::u16string TdbToolMemberPath(const std::string& fileName, std::string_view arg) {
  return Normalized(fileName, arg, false);
}

std::u16string TdbToolDirectoryPath(const std::string& fileName, std::string_view arg) {
  return Normalized(fileName, arg, true);
}

std::pair<std::u16string, std::u16string> TdbToolSplitPath(std::u16string_view path) {
  // The last delimiter splits: "a\b\c" gives "a\b" and "c". A path with none, such as "c", gives
  // an empty directory part, the root.
  const size_t delimiter = path.rfind(u'\\');
  if (delimiter == std::u16string_view::npos) return {std::u16string(), std::u16string(path)};
  return {std::u16string(path.substr(0, delimiter)), std::u16string(path.substr(delimiter + 1))};
}

std::u16string TdbToolDirectoryArgument(std::u16string_view directory) {
  return directory.empty() ? std::u16string(u"\\") : std::u16string(directory);
}

std::optional<std::string> TdbToolNameProblem(std::u16string_view name) {
  // TdwEntryName alone decides. The checks below only look for a reason to report, and fall back
  // to a general message when none fits.
  if (TdwEntryName(name)) return std::nullopt;
  const std::string shown = "\"" + Utf16ToUtf8(name) + "\"";
  if (name.empty()) return "a name cannot be empty";
  if (name.front() == u'*') return "name " + shown + " begins with *";
  bool lossy = false;
  const std::string bytes = Utf16ToAnsi(name, &lossy);
  if (lossy)
    return "name " + shown + " has characters that code page " + std::to_string(GetAnsiCodePage()) +
           " cannot store (see --code-page)";
  // The length is measured in bytes after conversion to the code page, not in UTF-16 units.
  if (bytes.size() > kTdwMaxNameLength)
    return "name " + shown + " is longer than " + std::to_string(kTdwMaxNameLength) + " characters";
  return "name " + shown + " cannot be stored";
}

}  // namespace lyravox
