#pragma once

#include <QObject>

class QAbstractScrollArea;

namespace varomel::app {

// Keeps a file table flush with its leading edge in a right-to-left interface: a table wider than
// its pane always shows its right end (where the name column stands) and does not scroll
// sideways. Qt keeps the header in step with the rows by itself. In a left-to-right interface
// nothing changes. Owned by the view it is attached to.
class ListClipView : public QObject {
    Q_OBJECT
public:
    explicit ListClipView(QAbstractScrollArea* view);

private:
    void constrain();

    QAbstractScrollArea* view_;
};

}  // namespace varomel::app
