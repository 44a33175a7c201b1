#include "app/shell/QtTranslations.h"

#include "core/localization/L10n.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

#include <memory>

namespace varomel::app::QtTranslations {

namespace {

// Key names as every menu, tooltip, shortcut list and sentence shows them. Qt's own tables name
// some keys in the language and leave others in English ("Ctrl+Shift+למטה" beside "Return"),
// differently from one language to the next; these answers come first, from the application's
// tables, so that one language names all its keys one way. A name the tables do not know keeps
// the form printed on the key.
class KeyNames : public QTranslator {
public:
    explicit KeyNames(std::shared_ptr<const L10n::Bundle> bundle) : bundle_(std::move(bundle)) {}

    bool isEmpty() const override { return false; }

    QString translate(const char* context, const char* sourceText, const char* disambiguation, int n) const override {
        Q_UNUSED(disambiguation);
        Q_UNUSED(n);
        if (!context || !sourceText || qstrcmp(context, "QShortcut") != 0) return {};
        const std::string source(sourceText);
        if (const std::string* shown = bundle_->lookup(source + "||key name")) return QString::fromStdString(*shown);
        return QString::fromStdString(source);
    }

private:
    std::shared_ptr<const L10n::Bundle> bundle_;
};

}  // namespace

bool install(const std::string& language) {
    static std::unique_ptr<QTranslator> installed;
    static std::unique_ptr<QTranslator> keyNames;
    for (auto* translator : {&keyNames, &installed}) {
        if (*translator) {
            QCoreApplication::removeTranslator(translator->get());
            translator->reset();
        }
    }
    // Number boxes and Qt's other controls write digits as the rest of the interface does
    // (Arabic-Indic ones in Arabic).
    if (!language.empty()) QLocale::setDefault(QLocale(QString::fromStdString(language)));
    if (language.empty() || language == "en") return false;
    auto translator = std::make_unique<QTranslator>();
    // qt_<language> gathers the modules' tables (qtbase_<language> among them).
    const bool found = translator->load(QLocale(QString::fromStdString(language)), QStringLiteral("qt"), QStringLiteral("_"),
                                        QLibraryInfo::path(QLibraryInfo::TranslationsPath));
    if (found) {
        QCoreApplication::installTranslator(translator.get());
        installed = std::move(translator);
    }
    // Installed last, so asked first.
    keyNames = std::make_unique<KeyNames>(L10n::Bundle::forLanguage(language));
    QCoreApplication::installTranslator(keyNames.get());
    return found;
}

}  // namespace varomel::app::QtTranslations
