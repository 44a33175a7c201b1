#pragma once

#include <QWidget>

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QToolButton;

namespace varomel::app {

// The find bar under a text view: it searches as the user types (letter case ignored), Return
// finds the next match and Shift+Return the previous one, wrapping at either end. Hidden until
// Ctrl+F; the window's Escape closes it before anything else.
class FindBar : public QWidget {
    Q_OBJECT
public:
    // Adds Ctrl+F, Ctrl+G and Shift+Ctrl+G to the window that holds `text`.
    explicit FindBar(QPlainTextEdit* text, QWidget* parent = nullptr);

    // Shows the bar with its field focused and its text selected.
    void open();
    // Hides the bar and gives the focus back to the text; false when it was not shown.
    bool close();
    // Selects the next (or previous) match of the field's text; false when there is none.
    bool find(bool backward = false);

    QLineEdit* field() const { return field_; }
    bool isShowingNotFound() const;

private:
    bool findFrom(int position, bool backward);

    QPlainTextEdit* text_;
    QLineEdit* field_;
    QLabel* notFound_;
};

}  // namespace varomel::app
