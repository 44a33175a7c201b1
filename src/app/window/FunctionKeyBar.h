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

class CommandActions;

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
    // the cap, or stands under the cap; where it has room for three, two lines under the cap;
    // only then is it cut (to nothing at worst) before the cap is.
    struct Geometry {
        QRectF badge;
        QRectF title;        // all of its lines
        QFont titleFont;     // a little smaller when that shows the whole title
        QStringList lines;   // the title as drawn, cut with "…" only where nothing else shows it
        int step = 0;        // how many steps of 4 % smaller than the button's font the title is
        bool under = false;  // the title stands under the cap
        bool whole = true;   // the title shows whole, in no more than its smallest font
    };
    Geometry geometry() const;
    // The geometry in a button `width` wide, its title no larger than `step` steps smaller and,
    // with `under`, under its cap (where the bar has room for two lines).
    Geometry geometryAt(qreal width, qreal height, int step, bool under) const;
    // The bar sets its keys' titles alike: none larger than `step` steps smaller than the font,
    // as the one that needs most needs, and all under their caps where one must stand there.
    void setShared(int step, bool under);
    // The lines of height the whole title needs in a button `width` wide: 1 beside its cap, 2 in
    // two lines beside it or one under it, 3 in two lines under it.
    int linesNeeded(qreal width) const;
    // The narrowest button that shows the whole title in the smallest font, under its cap in one
    // or two lines.
    qreal leastWidth() const;
    // The bar gives its keys the lines the one that needs most needs.
    void setLines(int lines);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QFont keyFont() const;
    QFont titleFont() const;
    qreal capHeight() const;
    struct Room {
        qreal badge;   // the cap's width
        qreal beside;  // a title line's beside the cap
        qreal under;   // a title line's under the cap
    };
    Room room(qreal width) const;
    enum class Placement { besideOneLine, besideTwoLines, underOneLine, underTwoLines };
    // The title's font, set up to a sixth smaller, in which the title fits placed so; none where
    // it fits in none.
    std::optional<QFont> fitting(Placement placement, const Room& room, int fromStep = 0) const;

    Key key_;
    int lines_ = 1;
    int sharedStep_ = 0;
    bool sharedUnder_ = false;
};

// The strip of function keys under the panes, one for each command that the table of commands
// gives a function key (F1 Help, F3 View … F10 Quit), of equal width from the leading edge, but
// where one word of a title is wider than an equal share: that key gets its width from the
// others. A click triggers the row's action under its function key, the one the Commands menu
// lists, as the key itself does; the window decides which keys are on.
class FunctionKeyBar : public QWidget {
    Q_OBJECT
public:
    // A click triggers the key's action of `actions`.
    explicit FunctionKeyBar(CommandActions& actions, QWidget* parent = nullptr);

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
    // One line of text, or two or three where a title needs them in the keys' width; one size and
    // one placement of the titles for all keys.
    void fitLines();

    std::vector<FunctionKeyButton*> buttons_;
    int lines_ = 1;
};

}  // namespace varomel::app
