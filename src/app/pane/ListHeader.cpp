#include "app/pane/ListHeader.h"

#include <QStyle>
#include <QStyleOptionHeader>

namespace varomel::app {

ListHeader::ListHeader(QWidget* parent) : QHeaderView(Qt::Horizontal, parent) { setTextElideMode(Qt::ElideRight); }

void ListHeader::initStyleOptionForIndex(QStyleOptionHeader* option, int logicalIndex) const {
    QHeaderView::initStyleOptionForIndex(option, logicalIndex);
    // The style copies the option into a plain header option before it draws the label and so
    // loses the elide mode: the title is cut here, to the room the style leaves beside the sort
    // indicator.
    const QRect section(sectionViewportPosition(logicalIndex), 0, sectionSize(logicalIndex), height());
    const QRect kept = option->rect;
    option->rect = section;
    const int room = style()->subElementRect(QStyle::SE_HeaderLabel, option, this).width();
    option->rect = kept;
    const QString elided = option->fontMetrics.elidedText(option->text, textElideMode(), std::max(0, room));
    // A mark of the title's own direction after its "…" keeps it at the title's end where the
    // interface runs the other way ("…Date Modif" otherwise).
    if (elided != option->text) option->text = elided + (option->text.isRightToLeft() ? QChar(0x200F) : QChar(0x200E));
}

QString ListHeader::shownTitle(int logicalIndex) const {
    QStyleOptionHeaderV2 option;
    initStyleOption(&option);
    initStyleOptionForIndex(&option, logicalIndex);
    return option.text;
}

}  // namespace varomel::app
