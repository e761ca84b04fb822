#include <QApplication>
#include <QLibraryInfo>
#include <QTranslator>

#include "app/ads/ad_store_settings.h"
#include "app/startup/lexicon_program.h"
#include "app/window/main_window.h"

int main(int argc, char* argv[]) {
  QApplication application(argc, argv);
  // The program speaks Hungarian, its standard buttons too ("Igen", "Nem").
  QTranslator qtTexts;
  if (qtTexts.load(QStringLiteral("qtbase_hu"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
    QApplication::installTranslator(&qtTexts);

  lyravox::MainWindow window;
  lyravox::TLexiconProgram program(window, lyravox::TAdStoreSettings::FromEnvironment());
  window.show();
  return application.exec();
}
