#include "app/commands/ShortcutGuide.h"
#include "app/kit/KeyText.h"
#include "app/shell/QtTranslations.h"
#include "core/localization/DisplayText.h"
#include "core/localization/L10n.h"

#include <QApplication>
#include <QKeySequence>
#include <QPainter>
#include <QProxyStyle>
#include <QRegularExpression>
#include <QStyleOptionMenuItem>
#include <QTextLayout>

#include <gtest/gtest.h>

using namespace varomel;
using namespace varomel::app;

namespace {

// Where each character of `text` lands when the line is laid out in the given direction.
std::vector<qreal> placesOf(const QString& text, Qt::LayoutDirection direction) {
    QTextLayout layout(text, QApplication::font());
    QTextOption option;
    option.setTextDirection(direction);
    layout.setTextOption(option);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    layout.endLayout();
    std::vector<qreal> places;
    for (int i = 0; i < text.size(); ++i) places.push_back(line.cursorToX(i));
    return places;
}

// True when `key` appears in `text` as written: its characters run from left to right. (The
// place of its first character is left out: at the edge of a run the cursor has two places.)
bool keyReadsLeftToRight(const QString& text, const QString& key, Qt::LayoutDirection direction) {
    const auto at = text.indexOf(key);
    if (at < 0) return false;
    auto places = placesOf(text, direction);
    for (int i = at + 1; i + 1 < at + key.size(); ++i)
        if (places[static_cast<size_t>(i)] >= places[static_cast<size_t>(i) + 1]) return false;
    return true;
}

// Keeps the last menu item text the application's style passed on to the desktop's style.
class RecordingStyle : public QProxyStyle {
public:
    void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget) const override {
        if (const auto* item = qstyleoption_cast<const QStyleOptionMenuItem*>(option); item && element == CE_MenuItem)
            drawn = item->text;
        QProxyStyle::drawControl(element, option, painter, widget);
    }
    mutable QString drawn;
};

}  // namespace

TEST(KeyText, KeysInMenusAndTooltipsReadLeftToRightUnderRightToLeft) {
    L10n::setBundle(L10n::Bundle::forLanguage("he"));
    DisplayText::setInterfaceIsRightToLeft(true);
    // Left alone in a right-to-left line, the key comes out as "]+Ctrl".
    ASSERT_FALSE(keyReadsLeftToRight(QStringLiteral("אחורה\tCtrl+["), QStringLiteral("Ctrl+["), Qt::RightToLeft));
    for (const char* key : {"Ctrl+[", "Ctrl+]", "Ctrl+,", "Ctrl+=", "Ctrl+-", "Ctrl+Shift+Tab"}) {
        const QString keys = QString::fromLatin1(key);

        auto* recording = new RecordingStyle();
        KeyTextStyle style(recording);
        QStyleOptionMenuItem item;
        item.menuItemType = QStyleOptionMenuItem::Normal;
        item.text = QStringLiteral("אחורה\t") + keys;
        item.direction = Qt::RightToLeft;
        item.rect = QRect(0, 0, 300, 24);
        item.palette = QApplication::palette();
        item.fontMetrics = QFontMetrics(QApplication::font());
        QImage canvas(300, 24, QImage::Format_ARGB32);
        QPainter painter(&canvas);
        style.drawControl(QStyle::CE_MenuItem, &item, &painter);
        painter.end();
        const QString keyPart = recording->drawn.mid(recording->drawn.indexOf(u'\t') + 1);
        EXPECT_TRUE(keyReadsLeftToRight(keyPart, keys, Qt::RightToLeft)) << "menu: " << key;

        const QString tip = KeyText::toolTip(QStringLiteral("אחורה"), QKeySequence(keys, QKeySequence::PortableText));
        QString bare = tip;
        bare.remove(QRegularExpression(QStringLiteral("[\\x{2066}-\\x{2069}]")));
        EXPECT_EQ(bare, QStringLiteral("אחורה (") + keys + u')');
        EXPECT_TRUE(keyReadsLeftToRight(tip, keys, Qt::RightToLeft)) << "tooltip: " << tip.toStdString();
    }
    DisplayText::setInterfaceIsRightToLeft(false);
    L10n::setBundle(L10n::Bundle::forLanguage("en"));
    EXPECT_EQ(KeyText::toolTip(QStringLiteral("Back"), QKeySequence(QStringLiteral("Ctrl+["))), QStringLiteral("Back (Ctrl+[)"));
    EXPECT_EQ(KeyText::toolTip(QStringLiteral("Ask"), QKeySequence()), QStringLiteral("Ask"));
}

TEST(QtTranslations, QtsOwnTextsAndKeyNamesFollowTheInterfaceLanguage) {
    const QKeySequence key(QStringLiteral("Ctrl+Shift+Tab"));
    ASSERT_TRUE(QtTranslations::install("de"));
    EXPECT_EQ(key.toString(QKeySequence::NativeText), QStringLiteral("Strg+Umschalt+Tab"));
    // The shortcut list names keys the way the menus do, families member by member.
    EXPECT_EQ(KeyText::shown("Ctrl+Shift+Tab"), QStringLiteral("Strg+Umschalt+Tab"));
    EXPECT_EQ(KeyText::shown("Ctrl+1 \u2026 Ctrl+9"), QString::fromUtf8("Strg+1 \u2026 Strg+9"));
    EXPECT_EQ(KeyText::shown("Double-click"), QStringLiteral("Double-click"));
    // A text field's context menu is Qt's own.
    EXPECT_EQ(QCoreApplication::translate("QLineEdit", "&Copy"), QStringLiteral("&Kopieren"));

    ASSERT_TRUE(QtTranslations::install("ru"));
    EXPECT_NE(QCoreApplication::translate("QLineEdit", "&Copy"), QStringLiteral("&Copy"));

    EXPECT_FALSE(QtTranslations::install("en"));  // English needs none, and the earlier one is gone
    EXPECT_EQ(key.toString(QKeySequence::NativeText), QStringLiteral("Ctrl+Shift+Tab"));
    EXPECT_EQ(QCoreApplication::translate("QLineEdit", "&Copy"), QStringLiteral("&Copy"));
}

// Qt's own tables name some keys in the language and leave others in English
// ("Ctrl+Shift+למטה" beside "Return"). Each language names all its keys one way, the same in the
// menus (Qt's native text) and in the shortcut list.
TEST(QtTranslations, EachLanguageNamesAllItsKeysOneWay) {
    struct Case {
        const char* language;
        const char* key;
        const char* shown;
    } cases[] = {
        {"he", "Ctrl+Shift+Down", "Ctrl+Shift+Down"}, {"he", "Space", "Space"},
        {"ar", "Ctrl+Shift+Down", "Ctrl+Shift+Down"}, {"ar", "Alt+Left", "Alt+Left"},
        {"ru", "Ctrl+Shift+Down", "Ctrl+Shift+Down"}, {"ru", "Space", "Space"},
        {"de", "Ctrl+Shift+Down", "Strg+Umschalt+Herunter"}, {"de", "Ctrl+Return", "Strg+Return"},
        {"fr", "Ctrl+Shift+Down", "Ctrl+Maj+Bas"}, {"fr", "Shift+Return", "Maj+Retour"},
        {"es", "Ctrl+Shift+Down", "Control+Mayúsculas+Abajo"}, {"es", "Alt+Left", "Alt+Izquierda"},
    };
    for (const auto& c : cases) {
        QtTranslations::install(c.language);
        const QString expected = QString::fromUtf8(c.shown);
        EXPECT_EQ(QKeySequence(QString::fromLatin1(c.key), QKeySequence::PortableText).toString(QKeySequence::NativeText), expected)
            << c.language << ": " << c.key;
        EXPECT_EQ(KeyText::shown(c.key), expected) << c.language << ": " << c.key;
    }
    // Where keys keep the names printed on them, no key of the shortcut list has a word of the
    // language's own script.
    for (const char* language : {"he", "ar", "ru"}) {
        QtTranslations::install(language);
        L10n::setBundle(L10n::Bundle::forLanguage(language));
        for (const auto& section : ShortcutGuide::sections())
            for (const auto& row : section.shortcuts)
                for (const auto& key : row.keys) {
                    if (key == L("Double-click") || key == L("Type a name")) continue;  // words, not keys
                    const QString shown = KeyText::shown(key);
                    for (QChar c : shown) {
                        if (c.isLetter()) {
                            EXPECT_EQ(c.script(), QChar::Script_Latin) << language << ": " << shown.toStdString();
                        }
                    }
                }
    }
    QtTranslations::install("en");
    L10n::setBundle(L10n::Bundle::forLanguage("en"));
}

TEST(KeyText, TextsNameTheReturnKeyWithTheWordOfItsKeyCap) {
    // Whatever word a language uses, the sentences that name the key use the one its key cap
    // shows in the menus and the shortcut list.
    for (const auto& language : L10n::interfaceLanguages()) {
        QtTranslations::install(language);
        L10n::setBundle(L10n::Bundle::forLanguage(language));
        const QString cap = KeyText::shown("Return");
        for (const std::string& text :
             {L("Move the keyboard to the sidebar (Return opens, Esc returns)"), L("Answer above and press Return."),
              L("Run the plan (Return)")})
            EXPECT_TRUE(QString::fromStdString(text).contains(cap)) << language << ": " << text;
        const QString ask = QString::fromStdString(L("Ask (Return; %@ for a new line)", KeyText::inSentence("Alt+Return")));
        EXPECT_EQ(ask.count(cap), 2) << language << ": " << ask.toStdString();
        EXPECT_FALSE(ask.contains(QRegularExpression(QStringLiteral("U\\+202[A-E]")))) << language;
    }
    QtTranslations::install("en");
    L10n::setBundle(L10n::Bundle::forLanguage("en"));
}
