#include "app/pane/ListHeader.h"

#include <QStyle>
#include <QStyleOptionHeader>

namespace varomel::app {

ListHeader::ListHeader(QWidget* parent) : QHeaderView(Qt::Horizontal, parent) { setTextElideMode(Qt::ElideRight); }

namespace {

// What a title at its section's trailing edge keeps clear of it.
const QChar trailingRoom(0x2003);  // an em space

}  // namespace

void ListHeader::initStyleOptionForIndex(QStyleOptionHeader* option, int logicalIndex) const {
    QHeaderView::initStyleOptionForIndex(option, logicalIndex);
    // The style copies the option into a plain header option before it draws the label and so
    // loses the elide mode: the title is cut here, to the room the style leaves beside the sort
    // indicator.
    const QRect section(sectionViewportPosition(logicalIndex), 0, sectionSize(logicalIndex), height());
    const QRect kept = option->rect;
    option->rect = section;
    int width = style()->subElementRect(QStyle::SE_HeaderLabel, option, this).width();
    option->rect = kept;
    // A title at its section's trailing edge (a column of numbers') would meet the title of the
    // next column, which stands at its leading edge: "SizeDate Modified". It keeps some room from
    // that edge where a section follows, never at the cost of the title itself: in a column too
    // narrow for both, the title is whole or cut as it would be without that room.
    const bool trailing = (option->textAlignment & Qt::AlignRight) && !(option->textAlignment & Qt::AlignAbsolute);
    bool followed = false;
    for (int next = visualIndex(logicalIndex) + 1; next < count() && !followed; ++next)
        followed = !isSectionHidden(QHeaderView::logicalIndex(next));
    const int room = option->fontMetrics.horizontalAdvance(trailingRoom);
    const bool keepsRoom = trailing && followed && option->fontMetrics.horizontalAdvance(option->text) + room <= width;
    if (keepsRoom) width -= room;
    const QString elided = option->fontMetrics.elidedText(option->text, textElideMode(), std::max(0, width));
    // A mark of the title's own direction after its "…" keeps it at the title's end where the
    // interface runs the other way ("…Date Modif" otherwise).
    if (elided != option->text) option->text = elided + (option->text.isRightToLeft() ? QChar(0x200F) : QChar(0x200E));
    if (!keepsRoom) return;
    option->text += trailingRoom;
    // The style hands the alignment to the painter as its text flags: the space at the end
    // counts where the title is aligned, as it would not by default.
    option->textAlignment |= Qt::Alignment(Qt::TextIncludeTrailingSpaces);
}

QString ListHeader::shownTitle(int logicalIndex) const {
    QStyleOptionHeaderV2 option;
    initStyleOption(&option);
    initStyleOptionForIndex(&option, logicalIndex);
    if (option.text.endsWith(trailingRoom)) option.text.chop(1);
    return option.text;
}

}  // namespace varomel::app
