#pragma once

#include "core/model/FileItem.h"
#include "core/model/SortSpec.h"

#include <QIcon>
#include <QString>
#include <QStyledItemDelegate>

class QTableView;

#include <array>
#include <optional>

// The building blocks of the file list's cells, shared with the folder breakdown's table.
namespace varomel::app {

// The four columns, in table order; their identifiers are the stored names of the sort columns.
namespace ColumnID {
inline constexpr const char* name = "name";
inline constexpr const char* size = "size";
inline constexpr const char* date = "date";
inline constexpr const char* kind = "kind";
inline constexpr int count = 4;
// The column at table position `column` ("name", "size", "date", "kind").
SortColumn at(int column);
int indexOf(SortColumn column);
}  // namespace ColumnID

// Texts of modification dates: a time alone for today, "Yesterday" and a time, else the short
// date and the time. Formatted when a cell is drawn, never for rows out of sight.
namespace DateText {
QString shortText(const std::optional<Date>& date);
QString shortText(const std::optional<Date>& date, const Date& now);
QString full(const std::optional<Date>& date);
// The widest text shortText gives in the interface language (a yesterday or an earlier date with
// the widest time of day), as drawn with `metrics`.
int widestShortText(const QFontMetrics& metrics);
// The same date in a narrow column: the time alone for today, "Yesterday", else the short date;
// the time of an earlier day is in the cell's tool tip.
QString compactText(const std::optional<Date>& date);
QString compactText(const std::optional<Date>& date, const Date& now);
int widestCompactText(const QFontMetrics& metrics);
}  // namespace DateText

// The narrowest a column of the file list may be so that no size, "Folder", "Up" or date in it is
// ever cut, nor its title: the Name column gives way instead.
namespace ColumnWidths {
int least(SortColumn column, const QTableView* table);

// What the columns need, as drawn in one table's font.
struct Needs {
    std::array<int, 4> least{};  // per column, as `least` gives them (the Name column's unused)
    int compactDate = 0;         // the Date column showing its compact texts
    int kind = 0;                // below this a kind is a sliver that shows nothing but "…"
    int name = 0;                // a Name column that still reads: a dozen letters and the icon
};
Needs needs(const QTableView* table);

// The widths of the four columns (table order) in a table `room` wide, from the widths the user
// chose: the Name column takes what is left. Short of room, to keep the Name column at its usable
// width, the Size and Date columns first give back what they have beyond their least width, then
// the Kind column narrows down to its own least width and then gives way entirely, then the Date
// column narrows to its compact texts; only then does the Name column narrow. Sizes and dates
// stay whole down to the narrowest pane. A hidden Kind column stays 0.
std::array<int, 4> fitted(int room, const std::array<int, 4>& chosen, const Needs& needs, bool kindShown);
// The narrowest table whose Name column still reads beside whole sizes and compact dates.
int narrowestTable(const Needs& needs);
}  // namespace ColumnWidths

// Icons of rows: one per lower-cased extension for plain files, one per path for folders, links
// and files without an extension, the folder icon for "..". Kept for the life of the process.
namespace IconCache {
QIcon icon(const FileItem& item);
// The icon as a hidden item shows it.
QIcon fadedIcon(const FileItem& item);
// How many icons were made (not found in the cache) so far, for tests.
int lookups();
}  // namespace IconCache

// What the file list and the folder breakdown's table share: whole rows selected, no grid, no
// editing, alternating rows, smooth scrolling, Tab left to the pane; a header of columns that stay
// in place, resized by the user and clicked to sort, whose titles end in "…" where they are cut.
namespace ListTable {
void configure(QTableView* table);
}  // namespace ListTable

// Draws one cell: an optional 16 × 16 icon 2 points from the leading edge, then the text,
// shortened in the middle (or as `elide` says), laid out left to right, aligned as the model says
// and mirrored in a right-to-left interface. Every list or table cell that shows a file name or a
// path draws with it, so "שלום.txt" keeps its extension at its end in every language; the model
// gives the plain name or path, with no isolation marks of its own. A cell too narrow for its
// text shows the model's compactTextRole text instead where the model has one.
class FileCell : public QStyledItemDelegate {
    Q_OBJECT
public:
    static constexpr int compactTextRole = Qt::UserRole + 40;
    enum class Cut {
        elide,       // as `elide` says
        atWordEnd,   // "plain text…": kinds
        nameAtWord,  // "Quarterly report….pdf": names, which keep their extension
    };

    explicit FileCell(QObject* parent = nullptr, Qt::TextElideMode elide = Qt::ElideMiddle)
        : QStyledItemDelegate(parent), elide_(elide) {}

    // A kind ("plain text document") cut short ends at the end of a word, "plain text…", where a
    // word fits; a single long word is cut at the end as usual.
    static QString elidedAtWordEnd(const QString& text, const QFontMetrics& metrics, int width);
    // A name cut short ends at the end of a word and keeps its extension, "Quarterly report….pdf",
    // where a word fits in more than half the room; else it is cut in the middle as usual. Where
    // that cut would drop digits ("Workshop 01.heic") or show one of `others` (names of the same
    // listing) the same way, the end of the stem stays instead: "Quarterly re…north.pdf".
    static QString elidedNameAtWordEnd(const QString& name, const QFontMetrics& metrics, int width,
                                       const QStringList& others = {});
    // The text the cell of `index` shows when drawn into `cell` with `metrics`. A cut never leaves
    // part of an escape ("‹\xF…"): the escape shows whole or not at all.
    QString shownText(const QModelIndex& index, const QRect& cell, const QFontMetrics& metrics) const;
    void setCut(Cut cut) { cut_ = cut; }
    // Cells of this delegate that are cut end at the end of a word.
    void setCutsAtWordEnd(bool atWordEnd) { cut_ = atWordEnd ? Cut::atWordEnd : Cut::elide; }

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    QString cutText(const QString& text, const QModelIndex& index, int width, const QFontMetrics& metrics) const;
    Qt::TextElideMode elide_;
    Cut cut_ = Cut::elide;
};

}  // namespace varomel::app
