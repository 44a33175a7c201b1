#pragma once

#include <QLineEdit>

#include <optional>
#include <string>

namespace varomel::app {

// The text field of every name and path prompt. It selects part of its text (a name's stem) the
// first time it takes the focus, once; later focus changes keep whatever the user selected.
class SelectingTextField : public QLineEdit {
    Q_OBJECT
public:
    // Where the first selection starts and how long it is, in UTF-16 units (QString indices).
    struct Range {
        int start = 0;
        int length = 0;
        bool operator==(const Range&) const = default;
    };

    using QLineEdit::QLineEdit;

    std::optional<Range> initialSelection;

    // Shows a name or a path in its visible form (a byte that is not UTF-8, a line break or an
    // invisible character as its code), to be taken back with `typed`.
    void propose(const std::string& bytes);
    // What the field holds, as bytes: the parts of the proposal the user left alone keep their
    // own bytes, whatever was changed is taken as typed. Without a proposal, the text as typed.
    std::string typed() const;

    // The stem of a name as the selection covers it: the name without its extension (the text
    // after the last dot, unless that dot starts or ends the name), or the whole name when that
    // leaves nothing. Measured in UTF-16 units.
    static int stemLength(const std::string& name);

protected:
    void focusInEvent(QFocusEvent* event) override;

private:
    std::string proposal_;
};

}  // namespace varomel::app
