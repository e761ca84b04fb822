// portrait_cards: draws the lexicon's portrait cards at build time, one JPEG per author
// of data/lexicon/authors.tsv, named after the author's row: 001.jpg, 002.jpg ...

#include <QGuiApplication>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "lexicon_source/lexicon_authors.h"
#include "portrait_cards/portrait_card.h"

namespace lyravox {
namespace {

namespace fs = std::filesystem;

int Fail(const std::string& reason) {
  std::fprintf(stderr, "portrait_cards: %s\n", reason.c_str());
  return 1;
}

// Qt's chatter about a headless machine (no runtime directory, no display) would bury
// the build's output; what matters here is reported by the program itself.
void KeepSevereMessages(QtMsgType type, const QMessageLogContext&, const QString& message) {
  if (type == QtCriticalMsg || type == QtFatalMsg) std::fprintf(stderr, "portrait_cards: %s\n", qPrintable(message));
}

void WriteFile(const fs::path& path, const QByteArray& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.constData(), bytes.size());
  out.close();
  if (!out) throw std::runtime_error("cannot write " + path.string());
}

int Run(const std::string& authorsPath, const fs::path& outputDir) {
  try {
    const std::vector<TLexiconAuthor> authors = ReadLexiconAuthors(authorsPath);
    const TPortraitCardPainter painter;
    std::error_code error;
    fs::create_directories(outputDir, error);
    if (error) return Fail("cannot create " + outputDir.string() + ": " + error.message());
    for (size_t i = 0; i < authors.size(); ++i) WriteFile(outputDir / LexiconPortraitFileName(i + 1), painter.Draw(authors[i]));
    std::printf("portrait_cards: %zu cards in %s\n", authors.size(), outputDir.c_str());
    return 0;
  } catch (const std::exception& error) {
    return Fail(error.what());
  }
}

}  // namespace
}  // namespace lyravox

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fputs("usage: portrait_cards AUTHORS_TSV OUTPUT_DIR\n", stderr);
    return 1;
  }
  // A build machine has no display.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  qInstallMessageHandler(lyravox::KeepSevereMessages);
  QGuiApplication application(argc, argv);
  return lyravox::Run(argv[1], argv[2]);
}
