#include <QApplication>
#include <QLibraryInfo>
#include <QTranslator>

#include "app/ads/ad_store_settings.h"
#include "app/startup/lexicon_program.h"
#include "app/startup/termination_signals.h"
#include "app/window/main_window.h"
#include "platform/text/ansi_code_page.h"

int main(int argc, char* argv[]) {
  // The lexicon's texts are Hungarian, stored in code page 1250: the engine reads,
  // compares and shows them in that page from the start.
  lyravox::SetAnsiCodePage(lyravox::CodePageCentralEuropean);
  QApplication application(argc, argv);
  // The program speaks Hungarian, its standard buttons too ("Igen", "Nem").
  QTranslator qtTexts;
  if (qtTexts.load(QStringLiteral("qtbase_hu"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
    QApplication::installTranslator(&qtTexts);

  lyravox::MainWindow window;
  lyravox::TLexiconProgram program(window, lyravox::TAdStoreSettings::FromEnvironment());
  // Told to end by the system or a terminal, the program ends as after a confirmed exit,
  // its data file removed.
  lyravox::TTerminationSignals termination;
  QObject::connect(&termination, &lyravox::TTerminationSignals::Received, &window, [&window] { window.End(0); });
  window.show();
  return application.exec();
}
