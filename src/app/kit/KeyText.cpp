#include "app/kit/KeyText.h"

#include "core/localization/L10n.h"

#include <QKeySequence>
#include <QPainter>
#include <QRegularExpression>
#include <QStyleOptionMenuItem>

namespace varomel::app {

namespace KeyText {

QString leftToRight(const QString& keys) {
    const QChar mark(0x200E);
    if (keys.isEmpty() || keys.startsWith(mark)) return keys;
    return mark + keys + mark;
}

QString shown(const std::string& linuxKey) {
    const QString text = QString::fromStdString(linuxKey);
    const QString family = QStringLiteral(" \u2026 ");
    if (const auto at = text.indexOf(family); at > 0)
        return shown(text.left(at).toStdString()) + family + shown(text.mid(at + family.size()).toStdString());
    QKeySequence key(text, QKeySequence::PortableText);
    // Only a text the key table wrote as a key: "Double-click" must not become a key by chance.
    if (key.isEmpty() || key.toString(QKeySequence::PortableText) != text) return text;
    return key.toString(QKeySequence::NativeText);
}

std::string inSentence(const std::string& linuxKey) {
    QString text = shown(linuxKey);
    text.remove(QRegularExpression(QStringLiteral("[\\x{202A}-\\x{202E}]")));
    return text.toStdString();
}

QString toolTip(const QString& help, const QKeySequence& key) {
    if (key.isEmpty()) return help;
    // The key goes in as an argument, so it is isolated from the sentence like any inserted text
    // and keeps its own left-to-right order under right to left.
    return QString::fromStdString(L("%@ (%@)", help.toStdString(), key.toString(QKeySequence::NativeText).toStdString()));
}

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
    // The desktop's mark of the focused button can be a faint line of the selection colour, lost
    // on a light button in a small font: the key that Return or Space presses must be plain.
    if (element == CE_PushButton && (option->state & State_HasFocus) && (option->state & State_KeyboardFocusChange)) {
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        painter->setPen(QPen(option->palette.color(QPalette::Active, QPalette::Highlight), 2));
        painter->setBrush(Qt::NoBrush);
        painter->drawRoundedRect(QRectF(option->rect).adjusted(2, 2, -2, -2), 3, 3);
        painter->restore();
    }
}

}  // namespace varomel::app
