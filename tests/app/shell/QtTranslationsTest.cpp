#include "app/shell/QtTranslations.h"

#include <QLocale>
#include <QSpinBox>

#include <gtest/gtest.h>

namespace varomel::app {
namespace {

// Number boxes write their digits as the rest of an Arabic interface does, not in Latin digits.
TEST(QtTranslations, NumberBoxesTakeTheDigitsOfTheInterfaceLanguage) {
    const QLocale saved;
    for (const auto& [language, shown] : {std::pair{"ar", QStringLiteral("\u0661\u0662")}, {"de", QStringLiteral("12")}}) {
        QtTranslations::install(language);
        QSpinBox box;
        box.setValue(12);
        EXPECT_EQ(box.text(), shown) << language;
    }
    QtTranslations::install("en");
    QLocale::setDefault(saved);
}

}  // namespace
}  // namespace varomel::app
