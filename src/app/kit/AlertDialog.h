#pragma once

#include <QDialog>
#include <QMargins>
#include <QRect>

#include <string>
#include <vector>

class QAbstractButton;
class QCheckBox;
class QGridLayout;
class QLabel;
class QVBoxLayout;

namespace varomel::app {

// An alert whose buttons answer 1000 for the first title given, 1001 for the second and so on,
// whatever their roles (Qt's message box sorts buttons by role, which would reorder a conflict's
// choices). Up to four stand in a row with the first, the default, at the trailing end; more
// stand in a column in the order given, or in as many columns as a short screen needs. Escape and
// closing the window answer `cancelled`. Texts are plain text, each line running in the
// interface's direction, and the dialog is as tall as they are once wrapped, within the screen:
// on a screen too short for them they scroll above the controls and buttons, which stay in view.
// Shown through Dialogs::show, never with a nested loop.
class AlertDialog : public QDialog {
    Q_OBJECT
public:
    static constexpr int firstButton = 1000;
    static constexpr int cancelled = 0;

    AlertDialog(const std::string& message, const std::string& informative, const std::vector<std::string>& buttons,
                QWidget* parent = nullptr);

    // The warning sign beside the texts, shown unless taken away: a prompt that only asks for a
    // name or a place warns of nothing.
    void setWarningSign(bool shown);
    bool hasWarningSign() const;

    // The texts' column at least this wide, so that lines meant to stay whole (a path) do.
    void setTextMinimumWidth(int width);

    // Where a dialog stands and in what shape: its buttons in so many columns, its sign or none.
    struct Place {
        QRect geometry;
        int buttonColumns = 0;
        bool sign = true;
    };
    Place place() const { return {geometry(), buttonColumns_, hasWarningSign()}; }
    // Opens as wide as the dialog before it and in its shape, as tall as its own texts need, with
    // its bottom edge where that one's was: one question after another, the buttons stay under the
    // pointer.
    void openWhere(const Place& place) { place_ = place; }
    // Room for the longest texts a question after this one may have: the dialog takes a shape
    // that holds them on the screen, and stands with room for them above its bottom edge, so that
    // a longer question after it grows upwards and its buttons stay where they are.
    void reserveRoomFor(const std::string& message, const std::string& informative);

    // A widget under the texts (a text field, a row of options); the dialog takes it.
    void setAccessory(QWidget* accessory);
    // The "don't ask again" box under the texts, with this title; made on first use.
    QCheckBox* suppressionBox(const std::string& title);
    // The box made by suppressionBox, or none.
    QCheckBox* suppression() const { return suppression_; }
    // The button that answers firstButton + index.
    QAbstractButton* button(int index) const;
    int buttonCount() const { return static_cast<int>(buttons_.size()); }
    QString message() const;
    QString informativeText() const;
    // The texts with every name in full: where a name was shortened to fit, the text in full is the
    // tooltip of the message or of the informative text.
    void setFullTexts(const std::string& message, const std::string& informative);

    // A tooltip that shows `text` as it is, never as markup, runs of spaces included; a word too
    // long for the screen gets invisible places where it may wrap.
    static QString literalToolTip(const std::string& text);

    void setVisible(bool visible) override;

protected:
    bool event(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    // The buttons of a column in this many columns.
    void placeButtons(int columns);
    // Sized to its texts as they wrap, within the screen.
    void fitToTexts();
    // Over its window, or where the question before stood (see openWhere), with room above it.
    void placeOverWindow();
    // The height the dialog takes at this width with its texts unscrolled; with `reserved`, with
    // the longer of its texts and those it keeps room for.
    int neededHeight(int width, bool reserved = false) const;
    // Lowered, where it must be, to have room above its bottom edge for the texts it keeps room for.
    QRect withRoomAbove(QRect geometry) const;
    // The width of its layout at its least, or of any alert.
    int leastWidth() const;
    // One step to a more compact shape within `room`, `width` taking the dialog's new width;
    // false when none is left.
    bool compact(const QSize& room, int& width);
    // This tall, at least `enough` where it grows: at its top edge where it follows the question
    // before, and only as far as the screen has room above beyond `enough`; else at its bottom.
    void takeHeight(int height, int enough);
    // Sized again to its texts once laid out on the screen, and once framed.
    void settle();
    // `mayShrink`: it may also shrink to its texts, as it does on its own account (shown, or
    // something in it shown or hidden), never after the person resized it.
    void settleSoon(bool mayShrink = false);

    QLabel* sign_;
    QLabel* message_;
    std::vector<QLabel*> paragraphs_;  // of the informative text
    std::vector<std::string> reserved_;  // the message and paragraphs it keeps room for
    QWidget* scroll_;
    QVBoxLayout* body_;
    QCheckBox* suppression_ = nullptr;
    std::vector<QAbstractButton*> buttons_;
    QGridLayout* buttonGrid_ = nullptr;  // none when the buttons stand in a row
    int buttonColumns_ = 0;
    Place place_;
    QMargins placedWithin_;  // the frame it was sized and placed for
    bool settling_ = false;
    bool mayShrink_ = false;
};

}  // namespace varomel::app
