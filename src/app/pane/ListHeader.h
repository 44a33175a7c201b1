#pragma once

#include <QHeaderView>

namespace varomel::app {

// The column titles of a list: a title wider than its column ends in "…" inside the column, where
// the style would draw it whole and let the column's edge cut it off mid-letter ("Date de modifi").
class ListHeader : public QHeaderView {
    Q_OBJECT
public:
    explicit ListHeader(QWidget* parent = nullptr);

    // The title column `logicalIndex` shows at its present width.
    QString shownTitle(int logicalIndex) const;

protected:
    void initStyleOptionForIndex(QStyleOptionHeader* option, int logicalIndex) const override;
};

}  // namespace varomel::app
