#include "app/tools/SyncLabels.h"

#include "core/localization/DisplayText.h"
#include "core/localization/L10n.h"

#include <QDateTime>
#include <QLocale>

namespace varomel::app::SyncLabels {

using FolderSync::Side;

namespace {

// Whether a folder's column stands on the right of the window.
bool standsRight(Side folder, bool rightToLeft) { return (folder == Side::right) != rightToLeft; }

}  // namespace

std::string folderLabel(Side folder, bool rightToLeft) {
    return standsRight(folder, rightToLeft) ? L("Right:") : L("Left:");
}

std::string sideColumnTitle(Side folder, bool rightToLeft) {
    return standsRight(folder, rightToLeft) ? L("Right") : L("Left");
}

// The offset belongs to the right folder whichever way the sync goes, as the comparison applies
// it; the words name the side where that folder is shown.
std::string offsetLabel(bool rightToLeft) {
    return standsRight(Side::right, rightToLeft) ? L("Right side’s time offset: %lld h")
                                                 : L("Left side’s time offset: %lld h");
}

std::string offsetToolTip(bool rightToLeft) {
    return standsRight(Side::right, rightToLeft)
               ? L("Hours added to the dates of the items on the right side before they are compared, whichever way "
                   "the sync goes: for a drive written in another time zone.")
               : L("Hours added to the dates of the items on the left side before they are compared, whichever way "
                   "the sync goes: for a drive written in another time zone.");
}

std::string directionLabel(FolderSync::Direction direction, bool rightToLeft) {
    using FolderSync::Direction;
    switch (direction) {
    case Direction::leftToRight: return rightToLeft ? L("Right → Left") : L("Left → Right");
    case Direction::rightToLeft: return rightToLeft ? L("Left → Right") : L("Right → Left");
    case Direction::bothWays: return L("Both Ways");
    }
    return {};
}

std::string actionText(const FolderSync::Action& action, bool rightToLeft) {
    using namespace FolderSync::ActionCase;
    if (const auto* add = std::get_if<Add>(&action))
        return standsRight(add->to, rightToLeft) ? L("Add → right") : L("Add ← left");
    if (const auto* update = std::get_if<Update>(&action))
        return standsRight(update->to, rightToLeft) ? L("Update → right") : L("Update ← left");
    if (const auto* trash = std::get_if<Trash>(&action))
        return standsRight(trash->on, rightToLeft) ? L("Trash on right") : L("Trash on left");
    return L("Conflict");
}

std::string sideCell(const std::optional<FolderSync::Snapshot>& side) {
    if (!side) return "—";
    const std::string language = L10n::bundle()->language();
    std::string text;
    if (side->kind == FolderSync::Snapshot::Kind::file) {
        text = DisplayText::byteCount(side->size);
        // A size and its unit are one piece: in a right-to-left line the digits and the unit would
        // otherwise be ordered apart by the text around them.
        if (DisplayText::interfaceIsRightToLeft()) text = "\u2068" + text + "\u2069";
        text += "  ";
    }
    const QLocale locale(QString::fromStdString(language));
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(side->modified.time_since_epoch()).count();
    const QDateTime when = QDateTime::fromMSecsSinceEpoch(ms, Qt::LocalTime);
    text += (locale.toString(when.date(), QLocale::ShortFormat) + QLatin1Char(' ') +
             locale.toString(when.time(), QLocale::ShortFormat))
                .toStdString();
    return text;
}

}  // namespace varomel::app::SyncLabels
