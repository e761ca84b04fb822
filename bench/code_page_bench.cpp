// Code page 1250 conversion, ours against glibc's iconv, on 64 KiB of Hungarian UTF-16
// (32768 code units): mostly ASCII with the accented letters, typographic quotes and
// dashes that the lexicon's descriptions hold. Before anything is timed, both converters
// must produce the same bytes and the same text, so the ratios compare equal work.

#include <benchmark/benchmark.h>
#include <iconv.h>

#include <bit>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <string>
#include <string_view>

#include "peer_ratio.h"
#include "platform/text/code_page.h"

namespace {

// 32768 UTF-16 units are 64 KiB, and their code-page form is 32768 bytes, one per unit.
constexpr size_t TextUnits = 32768;

std::u16string MakeHungarianText() {
  const std::u16string_view paragraph =
      u"A költő a Duna–Tisza közén született, egy mészárosmester fiaként. "
      u"Gyermekkorában sokat költöztek; iskoláit Kecskeméten, Sárszentlőrincen, "
      u"Pesten, Aszódon és Selmecbányán végezte, de egyiket sem fejezte be. "
      u"Volt vándorszínész és katona, írt verset és prózát, fordított drámákat. "
      u"Első verseskötete 1844-ben jelent meg; „Szabadság, szerelem!” – írta "
      u"később, és e két szó lett költészetének két pólusa. Őszinte, közvetlen "
      u"hangja új korszakot nyitott a magyar lírában; műveit ma is olvassák, "
      u"tanítják és sok nyelvre lefordították. Ű és ő, Ő és Ű, ü és ö, ú és ó. ";
  std::u16string text;
  // This leaves room for the last whole paragraph, which can overshoot TextUnits by up to one
  // paragraph before the cut.
  text.reserve(TextUnits + paragraph.size());
  while (text.size() < TextUnits) text.append(paragraph);
  // The cut may fall mid-word. Every character of the paragraph is a single UTF-16 unit, so no
  // surrogate pair is split.
  text.resize(TextUnits);
  return text;
}

// glibc's converter descriptor, opened once and reset before every conversion.
class IconvConverter {
 public:
  // iconv_open reports an unknown pair of encodings as (iconv_t)-1. That becomes an exception,
  // which main reports before returning 1.
  IconvConverter(const char* to, const char* from) : FDescriptor(iconv_open(to, from)) {
    if (FDescriptor == reinterpret_cast<iconv_t>(-1)) {
      throw std::runtime_error(std::string("iconv cannot convert ") + from + " to " + to);
    }
  }
  ~IconvConverter() { iconv_close(FDescriptor); }
  IconvConverter(const IconvConverter&) = delete;
  IconvConverter& operator=(const IconvConverter&) = delete;

  // Converts all of `input` into `output`; returns the number of bytes written.
  size_t Convert(const void* input, size_t inputBytes, void* output, size_t outputBytes) {
    // The all-null call resets the descriptor's shift state, so each conversion starts like the
    // first.
    iconv(FDescriptor, nullptr, nullptr, nullptr, nullptr);
    // iconv takes its input as char** even though it only reads it.
    auto* in = const_cast<char*>(static_cast<const char*>(input));
    auto* out = static_cast<char*>(output);
    size_t outLeft = outputBytes;
    // An unmappable character, incomplete input or a full output buffer all fail the call and
    // throw.
    if (iconv(FDescriptor, &in, &inputBytes, &out, &outLeft) == static_cast<size_t>(-1)) {
      throw std::runtime_error(std::string("iconv failed: ") + std::strerror(errno));
    }
    return outputBytes - outLeft;
  }

 private:
  iconv_t FDescriptor;
};

// iconv is told the machine's byte order, because std::u16string holds units in native order
// without a byte-order mark.
constexpr const char* NativeUtf16 =
    std::endian::native == std::endian::little ? "UTF-16LE" : "UTF-16BE";

// Both peers build a fresh result string per call, as ours does.
std::string IconvToPage(IconvConverter& converter, std::u16string_view text) {
  // One byte per UTF-16 unit is room enough for a single-byte page; the size is then cut to what
  // iconv wrote.
  std::string bytes(text.size(), '\0');
  bytes.resize(converter.Convert(text.data(), text.size() * 2, bytes.data(), bytes.size()));
  return bytes;
}

std::u16string IconvFromPage(IconvConverter& converter, std::string_view bytes) {
  std::u16string text(bytes.size(), u'\0');
  // Bytes written are halved to units. Each page byte gives one unit here, so bytes.size() units
  // suffice.
  text.resize(
      converter.Convert(bytes.data(), bytes.size(), text.data(), text.size() * 2) / 2);
  return text;
}

}  // namespace

int main(int argc, char** argv) {
  using lyravox::CodePageCentralEuropean;
  const std::u16string text = MakeHungarianText();
  bool lossy = false;
  const std::string bytes = lyravox::Utf16ToCodePage(CodePageCentralEuropean, text, &lossy);
  try {
    IconvConverter toPage("CP1250", NativeUtf16);
    IconvConverter fromPage(NativeUtf16, "CP1250");
    // Our output must match iconv's byte for byte, and both directions must give back the text, so
    // each pair of cases does the same work.
    if (lossy || IconvToPage(toPage, text) != bytes ||
        IconvFromPage(fromPage, bytes) != text ||
        lyravox::CodePageToUtf16(CodePageCentralEuropean, bytes) != text) {
      std::fprintf(stderr, "the converters disagree on the sample text; nothing timed\n");
      return 1;
    }

    benchmark::RegisterBenchmark("utf16_to_1250/ours", [&](benchmark::State& state) {
      for (auto _ : state) {
        benchmark::DoNotOptimize(
            lyravox::Utf16ToCodePage(CodePageCentralEuropean, text, &lossy));
      }
      // Throughput counts input bytes: two per unit, so 65536 per iteration.
      state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(text.size() * 2));
    });
    benchmark::RegisterBenchmark("utf16_to_1250/peer", [&](benchmark::State& state) {
      for (auto _ : state) benchmark::DoNotOptimize(IconvToPage(toPage, text));
      state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(text.size() * 2));
    });
    benchmark::RegisterBenchmark("1250_to_utf16/ours", [&](benchmark::State& state) {
      for (auto _ : state) {
        benchmark::DoNotOptimize(lyravox::CodePageToUtf16(CodePageCentralEuropean, bytes));
      }
      // Here the input is the page bytes, 32768 per iteration.
      state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(bytes.size()));
    });
    benchmark::RegisterBenchmark("1250_to_utf16/peer", [&](benchmark::State& state) {
      for (auto _ : state) benchmark::DoNotOptimize(IconvFromPage(fromPage, bytes));
      state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(bytes.size()));
    });
    // The cases run inside this call, while toPage and fromPage, which the lambdas capture by
    // reference, are still alive.
    return lyravox::bench::RunWithPeerRatios(argc, argv);
  } catch (const std::exception& error) {
    std::fprintf(stderr, "code_page_bench: %s\n", error.what());
    return 1;
  }
}
