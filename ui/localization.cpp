/*
 * Sets the C library's message locale, then loads a Qt translator that the application owns.
 */
#include "localization.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>
#include <clocale>

namespace quorvel {

using namespace Qt::StringLiterals;

bool UseUserLanguage(QCoreApplication& app) {
  std::setlocale(LC_MESSAGES, "");
  auto* translator = new QTranslator(&app);
  // For Austrian German this tries names such as qtbase_de_AT, then qtbase_de.
  if (!translator->load(QLocale(), u"qtbase"_s, u"_"_s, QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
    delete translator;
    return false;
  }
  return QCoreApplication::installTranslator(translator);
}

}  // namespace quorvel
