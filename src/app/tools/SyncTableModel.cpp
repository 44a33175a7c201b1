/*
 * Presents the rows of a SyncModel as a flat Qt table and writes ticks back to it. It keeps no
 * copy of them: data(), flags() and rowCount() read the model's rows at the time of the call, and
 * setData() hands a tick to setIncluded(). News travels the other way through two signals,
 * rowsChanged as a full reset and inclusionChanged as a refresh of the tick column. Conflicts
 * stand apart: they show a warning where other rows have a check box, and cannot be ticked.
 */
#include "app/tools/SyncTableModel.h"

#include "app/tools/SyncLabels.h"
#include "app/tools/SyncModel.h"
#include "app/tools/ToolColors.h"
#include "core/localization/DisplayText.h"
#include "core/localization/L10n.h"

#include <QApplication>
#include <QGuiApplication>
#include <QPainter>
#include <QPainterPath>
#include <QPalette>

namespace varomel::app {

using namespace FolderSync::ActionCase;

namespace {

QColor colour(SyncTableModel::Symbol which) {
    switch (which) {
    case SyncTableModel::Symbol::add: return ToolColors::green();
    case SyncTableModel::Symbol::update: return ToolColors::blue();
    case SyncTableModel::Symbol::trash: return ToolColors::red();
    case SyncTableModel::Symbol::conflict: return ToolColors::orange();
    }
    return {};
}

// Whatever is not an add, an update or a trash counts as a conflict, so a new kind of action needs
// its own line here or it gets the warning triangle.
SyncTableModel::Symbol symbolOf(const FolderSync::Action& action) {
    if (std::holds_alternative<Add>(action)) return SyncTableModel::Symbol::add;
    if (std::holds_alternative<Update>(action)) return SyncTableModel::Symbol::update;
    if (std::holds_alternative<Trash>(action)) return SyncTableModel::Symbol::trash;
    return SyncTableModel::Symbol::conflict;
}

bool rightToLeft() { return QGuiApplication::layoutDirection() == Qt::RightToLeft; }

}  // namespace

// Paints a symbol once and keeps it in a slot picked by its enum value: add is 0 and conflict is
// 3, so the array must grow with the enum. Drawing uses a 16 by 16 grid whatever the screen; at a
// ratio of 2 the pixmap has 32 by 32 real pixels.
QIcon SyncTableModel::symbol(Symbol which) {
    static QIcon made[4];
    QIcon& icon = made[static_cast<int>(which)];
    if (!icon.isNull()) return icon;
    const qreal ratio = qApp ? qApp->devicePixelRatio() : 1.0;
    QPixmap pixmap(QSize(16, 16) * ratio);
    pixmap.setDevicePixelRatio(ratio);
    // A new pixmap has undefined contents, so it is cleared before anything is drawn.
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor c = colour(which);
    QPen pen(c, 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    p.setPen(pen);
    switch (which) {
    case Symbol::add:
        p.drawEllipse(QRectF(1.5, 1.5, 13, 13));
        p.drawLine(QPointF(8, 4.5), QPointF(8, 11.5));
        p.drawLine(QPointF(4.5, 8), QPointF(11.5, 8));
        break;
    case Symbol::update: {
        // Angles count in sixteenths of a degree, anticlockwise from three o'clock. The arcs cover
        // 30 to 180 and 210 to 360 degrees; an arrowhead sits at the start of each, at the top
        // right and the bottom left.
        p.drawArc(QRectF(2, 2, 12, 12), 30 * 16, 150 * 16);
        p.drawArc(QRectF(2, 2, 12, 12), 210 * 16, 150 * 16);
        p.setBrush(c);
        p.drawPolygon(QPolygonF({QPointF(13.5, 1.5), QPointF(14.5, 6.5), QPointF(9.5, 5.5)}));
        p.drawPolygon(QPolygonF({QPointF(2.5, 14.5), QPointF(1.5, 9.5), QPointF(6.5, 10.5)}));
        break;
    }
    case Symbol::trash:
        p.drawLine(QPointF(2.5, 4), QPointF(13.5, 4));
        p.drawLine(QPointF(6, 4), QPointF(6.5, 2));
        p.drawLine(QPointF(6.5, 2), QPointF(9.5, 2));
        p.drawLine(QPointF(9.5, 2), QPointF(10, 4));
        p.drawPolyline(QPolygonF({QPointF(4, 4), QPointF(5, 14.5), QPointF(11, 14.5), QPointF(12, 4)}));
        p.drawLine(QPointF(8, 7), QPointF(8, 12));
        break;
    case Symbol::conflict: {
        QPainterPath triangle;
        triangle.moveTo(8, 1.5);
        triangle.lineTo(15, 14.5);
        triangle.lineTo(1, 14.5);
        triangle.closeSubpath();
        p.drawPath(triangle);
        p.drawLine(QPointF(8, 6), QPointF(8, 10));
        p.drawPoint(QPointF(8, 12.5));
        break;
    }
    }
    // The painter must finish before the pixmap is copied into the icon.
    p.end();
    icon = QIcon(pixmap);
    return icon;
}

SyncTableModel::SyncTableModel(SyncModel* model, QObject* parent) : QAbstractTableModel(parent), model_(model) {
    // The signal does not say which rows differ, so views are told to read everything again.
    connect(model_, &SyncModel::rowsChanged, this, [this] {
        beginResetModel();
        endResetModel();
    });
    connect(model_, &SyncModel::inclusionChanged, this, [this] {
        // Without rows the last index would be row -1. With 5 rows the range runs from row 0 to
        // row 4, in the tick column alone.
        if (rowCount() > 0) Q_EMIT dataChanged(index(0, tick), index(rowCount() - 1, tick), {Qt::CheckStateRole});
    });
}

int SyncTableModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(model_->rows().size());
}

// columnCount_ follows the last real column in the enum, so it equals their number, 5.
int SyncTableModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : columnCount_; }

Qt::ItemFlags SyncTableModel::flags(const QModelIndex& index) const {
    if (!index.isValid()) return Qt::NoItemFlags;
    Qt::ItemFlags f = Qt::ItemIsEnabled;
    if (index.column() == tick && !model_->rows()[static_cast<std::size_t>(index.row())].isConflict())
        f |= Qt::ItemIsUserCheckable;
    return f;
}

QVariant SyncTableModel::data(const QModelIndex& index, int role) const {
    // An index may have been taken before the rows shrank, so the row is checked before it is
    // used.
    if (!index.isValid() || index.row() >= rowCount()) return {};
    const SyncRow& row = model_->rows()[static_cast<std::size_t>(index.row())];
    const auto* conflict = std::get_if<Conflict>(&row.entry.action);

    switch (index.column()) {
    case tick:
        if (conflict) {
            if (role == Qt::DecorationRole) return symbol(Symbol::conflict);
            if (role == Qt::ToolTipRole) return QString::fromStdString(DisplayText::visibleText(conflict->reason));
            return {};
        }
        if (role == Qt::CheckStateRole) return row.included ? Qt::Checked : Qt::Unchecked;
        return {};
    case action:
        switch (role) {
        case Qt::DisplayRole: return QString::fromStdString(SyncLabels::actionText(row.entry.action, rightToLeft()));
        case Qt::DecorationRole: return symbol(symbolOf(row.entry.action));
        case Qt::ForegroundRole: return colour(symbolOf(row.entry.action));
        case Qt::ToolTipRole:
            if (conflict) return QString::fromStdString(DisplayText::visibleText(conflict->reason));
            return {};
        }
        return {};
    case item:
        if (role == Qt::DisplayRole)
            return QString::fromStdString(DisplayText::visibleName(row.entry.path) + (row.entry.isFolder() ? "/" : ""));
        return {};
    case leftSide:
    case rightSide: {
        const auto& side = index.column() == leftSide ? row.entry.left : row.entry.right;
        switch (role) {
        case Qt::DisplayRole: return QString::fromStdString(SyncLabels::sideCell(side));
        case Qt::FontRole: {
            QFont font = QApplication::font();
            font.setPointSizeF(font.pointSizeF() * 0.9);
            return font;
        }
        case Qt::ForegroundRole: {
            QColor c = QApplication::palette().color(QPalette::PlaceholderText);
            // A side that holds nothing there is drawn fainter still.
            if (!side) c.setAlphaF(0.6);
            return c;
        }
        }
        return {};
    }
    }
    return {};
}

// Emits no dataChanged itself: the redraw comes from the model's inclusionChanged by way of the
// constructor's handler. A conflict is refused here as well as in flags(), since a caller need not
// ask flags() first.
bool SyncTableModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    if (!index.isValid() || index.column() != tick || role != Qt::CheckStateRole) return false;
    const auto row = static_cast<std::size_t>(index.row());
    if (row >= model_->rows().size() || model_->rows()[row].isConflict()) return false;
    // Anything other than fully checked, a partial check included, unticks the row.
    model_->setIncluded(row, value.toInt() == Qt::Checked);
    return true;
}

QVariant SyncTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
    switch (section) {
    case action: return QString::fromStdString(L("Action"));
    case item: return QString::fromStdString(L("Item"));
    case leftSide: return QString::fromStdString(SyncLabels::sideColumnTitle(FolderSync::Side::left, rightToLeft()));
    case rightSide: return QString::fromStdString(SyncLabels::sideColumnTitle(FolderSync::Side::right, rightToLeft()));
    }
    return {};
}

}  // namespace varomel::app
