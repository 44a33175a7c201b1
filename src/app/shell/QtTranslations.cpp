#include "app/shell/QtTranslations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

#include <memory>

namespace varomel::app::QtTranslations {

bool install(const std::string& language) {
    static std::unique_ptr<QTranslator> installed;
    if (installed) {
        QCoreApplication::removeTranslator(installed.get());
        installed.reset();
    }
    // Number boxes and Qt's other controls write digits as the rest of the interface does
    // (Arabic-Indic ones in Arabic).
    if (!language.empty()) QLocale::setDefault(QLocale(QString::fromStdString(language)));
    if (language.empty() || language == "en") return false;
    auto translator = std::make_unique<QTranslator>();
    // qt_<language> gathers the modules' tables (qtbase_<language> among them).
    if (!translator->load(QLocale(QString::fromStdString(language)), QStringLiteral("qt"), QStringLiteral("_"),
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        return false;
    QCoreApplication::installTranslator(translator.get());
    installed = std::move(translator);
    return true;
}

}  // namespace varomel::app::QtTranslations
