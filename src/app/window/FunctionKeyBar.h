#pragma once

#include <QAbstractButton>
#include <QRectF>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace varomel::app {

// One key of the function key bar: the key's cap and title side by side, drawn by the button
// itself. It never takes the keyboard focus, so a click leaves the focus in the file list.
class FunctionKeyButton : public QAbstractButton {
    Q_OBJECT
public:
    struct Key {
        QString key;        // "F5"
        std::string title;  // "Copy"
        std::string help;   // "Copy the selection to the other pane"
        QString command;    // a constant of Commands
    };

    explicit FunctionKeyButton(Key key, QWidget* parent = nullptr);

    const Key& key() const { return key_; }

    // Where the cap and the title go in a button of this size: the two centred as one group, the
    // cap after the title under right to left. A title too long for one line beside its cap is
    // set a little smaller; where the bar has room for two lines, it then takes two lines beside
    // the cap, or stands under the cap; only then is it cut (to nothing at worst) before the cap
    // is.
    struct Geometry {
        QRectF badge;
        QRectF title;        // all of its lines
        QFont titleFont;     // a little smaller when that shows the whole title
        QStringList lines;   // the title as drawn, cut with "…" only where nothing else shows it
    };
    Geometry geometry() const;
    // Whether the whole title fits on one line beside its cap in a button `width` wide.
    bool fitsOneLine(qreal width) const;
    // The bar gives its keys a second line of text where one of them needs it.
    void setTwoLines(bool twoLines);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QFont keyFont() const;
    QFont titleFont() const;
    qreal capHeight() const;

    Key key_;
    bool twoLines_ = false;
};

// The strip of function keys under the panes, one for each command that the table of commands
// gives a function key (F1 Help, F3 View … F10 Quit), of equal width from the leading edge. A click sends the
// key's command like the key itself; the window decides which keys are on.
class FunctionKeyBar : public QWidget {
    Q_OBJECT
public:
    explicit FunctionKeyBar(QWidget* parent = nullptr);

    // The keys in order, their texts read in the current language.
    static std::vector<FunctionKeyButton::Key> keys();

    const std::vector<FunctionKeyButton*>& buttons() const { return buttons_; }

    // Sets each button's state from `state` of its command (none: the button stays as it is).
    // Only a button whose state changes is drawn again.
    void validate(const std::function<std::optional<bool>(const QString& command)>& state);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    // One line of text, or two where a title needs them in the keys' width.
    void fitLines();

    std::vector<FunctionKeyButton*> buttons_;
    bool twoLines_ = false;
};

}  // namespace varomel::app
