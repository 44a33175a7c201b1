#pragma once

#include "core/tools/FolderBreakdown.h"

#include <QAbstractTableModel>
#include <QRectF>
#include <QStyledItemDelegate>
#include <QTableView>

#include <optional>
#include <vector>

// The table of a folder breakdown: its rows as Qt sees them, its share cells and its keys.
namespace varomel::app {

class FolderBreakdownView;

// The rows of the breakdown: the view's entries in display order, and the report their shares are
// taken from. Every text is made when Qt asks for it.
class BreakdownTableModel : public QAbstractTableModel {
    Q_OBJECT
public:
    // The share (0 … 1) and whether the entry's measuring has ended, for the share cell.
    enum Role { ShareRole = Qt::UserRole + 1, CompleteRole };
    // Column identifiers: "breakdown." and the sort key of the column.
    static QString identifier(int column);

    explicit BreakdownTableModel(QObject* parent = nullptr);

    // The rows and report must stay alive and unchanged until the next call. With as many rows as
    // before, the rows are changed in place (the scroll position stays); otherwise the table starts
    // again.
    void setRows(const std::vector<FolderBreakdown::Entry>* rows, const std::optional<FolderBreakdown::Report>* report);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

private:
    QVariant display(const FolderBreakdown::Entry& entry, int column) const;
    QVariant toolTip(const FolderBreakdown::Entry& entry, int column) const;
    double share(const FolderBreakdown::Entry& entry) const;

    const std::vector<FolderBreakdown::Entry>* rows_ = nullptr;
    const std::optional<FolderBreakdown::Report>* report_ = nullptr;
    int shownRows_ = 0;
};

// Draws a share: a track with a bar of the entry's share, growing from the leading edge (pale while
// the entry is still measured), and its percentage at the trailing edge.
class ShareCell : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    // "0%", "<0.1%", one decimal below 10 %, else a whole number (halves away from zero). Not
    // localised: the same in every language.
    static QString percentText(double share);
    // The bar inside `bounds` (the track): at least 2 points wide when the share is above 0, none
    // when it is 0; at the right end under right to left.
    static std::optional<QRectF> barRect(const QRectF& bounds, double share, bool rightToLeft);

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};

// The breakdown's table: Return and keypad Enter drill in, Tab and Shift-Tab go to the other pane,
// Escape closes the breakdown; typing selects by name. Without an owner it behaves as a plain table.
class BreakdownTableView : public QTableView {
    Q_OBJECT
public:
    explicit BreakdownTableView(QWidget* parent = nullptr);

    void setOwner(FolderBreakdownView* owner) { owner_ = owner; }
    FolderBreakdownView* owner() const { return owner_; }

    void keyboardSearch(const QString& search) override;

protected:
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;

private:
    // Whether the key is one of the breakdown's own; handles it when it is.
    bool handleKey(QKeyEvent* event);

    FolderBreakdownView* owner_ = nullptr;
    QString typed_;
    qint64 lastTypedAt_ = 0;
};

}  // namespace varomel::app
