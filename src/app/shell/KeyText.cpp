/*
 * Turns the text of keys into what the user reads and keeps it left to right in a right-to-left
 * interface. The proxy style does this for menus as they are painted, so the actions' own texts
 * stay unchanged.
 */
#include "app/shell/KeyText.h"

#include <QKeySequence>
#include <QStyleOptionMenuItem>

namespace varomel::app {

namespace KeyText {

// The mark at each end holds signs such as the "[" of "Ctrl+[" in place. Text that already starts
// with one is returned as it is, so marks never pile up.
QString leftToRight(const QString& keys) {
    const QChar mark(0x200E);
    if (keys.isEmpty() || keys.startsWith(mark)) return keys;
    return mark + keys + mark;
}

QString shown(const std::string& linuxKey) {
    const QString text = QString::fromStdString(linuxKey);
    QKeySequence key(text, QKeySequence::PortableText);
    // Only a text the key table wrote as a key: "Double-click" must not become a key by chance.
    if (key.isEmpty() || key.toString(QKeySequence::PortableText) != text) return text;
    return key.toString(QKeySequence::NativeText);
}

// In "Copy\tCtrl+C" the tab is at 4: left(5) keeps it with the title, and only "Ctrl+C" is marked.
QString menuItemText(const QString& textAndKeys) {
    const auto tab = textAndKeys.indexOf(u'\t');
    if (tab < 0) return textAndKeys;
    return textAndKeys.left(tab + 1) + leftToRight(textAndKeys.mid(tab + 1));
}

}  // namespace KeyText

void KeyTextStyle::drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                               const QWidget* widget) const {
    if (element == CE_MenuItem && option->direction == Qt::RightToLeft) {
        if (const auto* item = qstyleoption_cast<const QStyleOptionMenuItem*>(option)) {
            QStyleOptionMenuItem keysLeftToRight(*item);
            keysLeftToRight.text = KeyText::menuItemText(item->text);
            return QProxyStyle::drawControl(element, &keysLeftToRight, painter, widget);
        }
    }
    QProxyStyle::drawControl(element, option, painter, widget);
}

}  // namespace varomel::app
