/*
 * Searches a text view for what is typed in the bar's field and selects the match there. Typing,
 * Return, the arrow buttons and the window's shortcuts all end in findFrom(), which is given a
 * starting position taken from the text's own selection. That selection is the only record of the
 * current match, so moving the caret in the text also moves where the next search begins.
 */
#include "app/tools/FindBar.h"

#include "app/kit/PlainText.h"
#include "core/localization/L10n.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QShortcut>
#include <QStyle>
#include <QTextCursor>
#include <QTextDocument>
#include <QToolButton>

namespace varomel::app {

namespace {

// Return and Shift+Return in the field step through the matches.
class FindField : public QLineEdit {
public:
    FindField(FindBar* bar, QWidget* parent) : QLineEdit(parent), bar_(bar) {}

protected:
    void keyPressEvent(QKeyEvent* event) override {
        if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
            bar_->find(event->modifiers() & Qt::ShiftModifier);
            // Kept from the base class, which would let the key go on to the parent, where a
            // dialog can press its default button.
            return;
        }
        QLineEdit::keyPressEvent(event);
    }

private:
    FindBar* bar_;
};
}  // namespace

FindBar::FindBar(QPlainTextEdit* text, QWidget* parent) : QWidget(parent), text_(text) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(8, 4, 8, 4);
    row->setSpacing(6);
    field_ = new FindField(this, this);
    field_->setPlaceholderText(qs(L("Find in text")));
    field_->setClearButtonEnabled(true);
    row->addWidget(field_, 1);
    notFound_ = new QLabel(qs(L("Not found")), this);
    notFound_->setTextFormat(Qt::PlainText);
    notFound_->setForegroundRole(QPalette::PlaceholderText);
    notFound_->hide();
    row->addWidget(notFound_);
    auto button = [this, row](QStyle::StandardPixmap icon, const std::string& tip) {
        auto* b = new QToolButton(this);
        b->setAutoRaise(true);
        b->setIcon(style()->standardIcon(icon));
        b->setToolTip(qs(tip));
        row->addWidget(b);
        return b;
    };
    connect(button(QStyle::SP_ArrowUp, L("Find Previous")), &QToolButton::clicked, this, [this] { find(true); });
    connect(button(QStyle::SP_ArrowDown, L("Find Next")), &QToolButton::clicked, this, [this] { find(false); });
    connect(button(QStyle::SP_TitleBarCloseButton, L("Close the find bar")), &QToolButton::clicked, this, [this] { close(); });
    // Hidden explicitly, so that showing the parent does not show the bar with it.
    hide();

    // Incremental: each change searches again from where the current match starts.
    connect(field_, &QLineEdit::textEdited, this, [this] { findFrom(text_->textCursor().selectionStart(), false); });

    // The window is looked up once, here: the text must already sit in it, or the shortcuts land
    // on another widget.
    QWidget* window = text->window();
    auto* open = new QShortcut(QKeySequence::Find, window);
    connect(open, &QShortcut::activated, this, &FindBar::open);
    auto* next = new QShortcut(QKeySequence::FindNext, window);
    connect(next, &QShortcut::activated, this, [this] { find(false); });
    auto* previous = new QShortcut(QKeySequence::FindPrevious, window);
    connect(previous, &QShortcut::activated, this, [this] { find(true); });
}

void FindBar::open() {
    show();
    field_->setFocus(Qt::ShortcutFocusReason);
    field_->selectAll();
}

bool FindBar::close() {
    if (isHidden()) return false;
    hide();
    notFound_->hide();
    text_->setFocus(Qt::OtherFocusReason);
    return true;
}

bool FindBar::isShowingNotFound() const { return !notFound_->isHidden(); }

// Stepping starts at the edge of the current match, or the same one would be found again: with 10
// to 13 selected, the next search starts at 13 and the previous one goes back from 10.
bool FindBar::find(bool backward) {
    const QTextCursor cursor = text_->textCursor();
    return findFrom(backward ? cursor.selectionStart() : cursor.selectionEnd(), backward);
}

bool FindBar::findFrom(int position, bool backward) {
    const QString needle = field_->text();
    if (needle.isEmpty()) {
        // An empty field is no failed search: the label goes and the selection in the text stays.
        notFound_->hide();
        return false;
    }
    QTextDocument* doc = text_->document();
    const QTextDocument::FindFlags flags = backward ? QTextDocument::FindBackward : QTextDocument::FindFlags();
    // A separate cursor, so that the view's selection stays put until the outcome is known.
    QTextCursor from(doc);
    from.setPosition(position);
    QTextCursor match = doc->find(needle, from, flags);
    if (match.isNull()) {
        // Second try, from the far end. A lone match at 10 to 13 is selected again this way:
        // nothing follows 13, and the search from 0 reaches it.
        from.movePosition(backward ? QTextCursor::End : QTextCursor::Start);
        match = doc->find(needle, from, flags);
    }
    notFound_->setVisible(match.isNull());
    if (match.isNull()) {
        // The last match found no longer matches what the field holds: nothing stays
        // highlighted, and the caret stays where that match began, for the next search.
        QTextCursor caret = text_->textCursor();
        caret.setPosition(caret.selectionStart());
        text_->setTextCursor(caret);
        return false;
    }
    text_->setTextCursor(match);
    text_->ensureCursorVisible();
    return true;
}

}  // namespace varomel::app
