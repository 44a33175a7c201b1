#pragma once

#include <QProxyStyle>
#include <QString>

class QKeySequence;

#include <string>

namespace varomel::app {

// Key texts ("Ctrl+[", "Ctrl+Shift+Tab") read left to right in every interface direction. In a
// right-to-left line the brackets and signs around a key name would otherwise be reordered and
// mirrored ("]+Ctrl").
namespace KeyText {

// The text wrapped in left-to-right marks, so it stays one left-to-right run in any line.
QString leftToRight(const QString& keys);

// A key of the Linux key table ("Ctrl+Shift+Tab") in the words of the interface language, as
// the menus show it ("Strg+Umschalt+Tab" in German); a family ("Ctrl+1 … Ctrl+9") member by
// member; texts that are not keys ("Double-click") stay as they are.
QString shown(const std::string& linuxKey);

// The same, for a key put into a sentence through L (which isolates it): the embedding marks
// some of Qt's tables put between the parts are left out, as L would show them as codes.
std::string inSentence(const std::string& linuxKey);

// A tooltip that names its key: "Back (Ctrl+[)", the key read left to right in any direction.
QString toolTip(const QString& help, const QKeySequence& key);

// A menu item's text with the key part (after the tab) kept left to right.
QString menuItemText(const QString& textAndKeys);

}  // namespace KeyText

// The application's style: the desktop's own, with the keys of menu items kept left to right and
// a focus mark on push buttons that shows in every palette.
class KeyTextStyle : public QProxyStyle {
public:
    using QProxyStyle::QProxyStyle;
    void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget = nullptr) const override;
};

}  // namespace varomel::app
