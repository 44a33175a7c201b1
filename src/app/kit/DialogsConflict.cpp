#include "app/kit/AlertDialog.h"
#include "app/kit/DialogAnswerer.h"
#include "app/kit/Dialogs.h"
#include "core/localization/DisplayText.h"
#include "core/localization/L10n.h"

#include <QApplication>
#include <QCheckBox>
#include <QDateTime>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QLocale>
#include <QScreen>
#include <QTextBoundaryFinder>

#include <algorithm>
#include <functional>
#include <vector>

namespace varomel::app {

namespace {

std::string dateText(std::chrono::system_clock::time_point when) {
    QLocale locale(QString::fromStdString(L10n::bundle()->language()));
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(when.time_since_epoch()).count();
    QDateTime local = QDateTime::fromMSecsSinceEpoch(ms);
    return (locale.toString(local.date(), QLocale::ShortFormat) + QLatin1Char(' ') +
            locale.toString(local.time(), QLocale::ShortFormat))
        .toStdString();
}

// "Folder" or the size, then the date: what the engine read of the item when it asked.
std::string describe(const NameConflict::Item& item) {
    std::vector<std::string> parts;
    if (item.kind == NameConflict::Item::Kind::folder) parts.push_back(L("Folder"));
    else parts.push_back(DisplayText::byteCount(item.size));
    if (item.modified) parts.push_back(L("modified %@", dateText(*item.modified)));
    return L10n::listed(parts);
}

std::string sourceIsNewer(TransferAction action) {
    switch (action) {
    case TransferAction::copy: return L("The item being copied is newer.");
    case TransferAction::move: return L("The item being moved is newer.");
    case TransferAction::rename: break;
    }
    return L("The item being renamed is newer.");
}

std::string newerNote(const NameConflict& conflict, TransferAction action) {
    const auto& source = conflict.sourceItem.modified;
    const auto& existing = conflict.existingItem.modified;
    if (!source || !existing) return {};
    std::string sentence;
    // Compared as shown, to the minute: two dates that read alike are never called newer.
    if (dateText(*source) == dateText(*existing)) sentence = L("Both have the same modification date.");
    else if (*source > *existing) sentence = sourceIsNewer(action);
    else sentence = L("The existing item is newer.");
    return "\n\n" + sentence;
}

std::string fromLine(TransferAction action, const std::string& path) {
    switch (action) {
    case TransferAction::copy: return L("Copy from: %@", path);
    case TransferAction::move: return L("Move from: %@", path);
    case TransferAction::rename: break;
    }
    return L("Rename from: %@", path);
}

// Paths stand on lines of their own width: no wider than this share of the screen, nor than
// this many average characters.
constexpr double widestShareOfScreen = 0.55;
constexpr int widestInCharacters = 90;

// The path as it fits `fits`: whole if it can; else with folders left out of its middle ("…"),
// its start and its name kept; else, for a name too long itself, cut in its middle. One cut, at
// one place, and the line it stands on never wraps.
std::string fittedPath(const std::string& path, const std::function<bool(const std::string&)>& fits) {
    if (const std::string whole = DisplayText::displayPath(path); fits(whole)) return whole;
    std::vector<std::string> parts;
    for (std::size_t start = 0;;) {
        const auto slash = path.find('/', start);
        parts.push_back(path.substr(start, slash == std::string::npos ? std::string::npos : slash - start));
        if (slash == std::string::npos) break;
        start = slash + 1;
    }
    for (std::size_t kept = parts.size() - 1; kept >= 2 && parts.size() >= 3; --kept) {
        const std::size_t tail = std::max<std::size_t>(1, kept / 2);
        const std::size_t head = kept - tail;
        std::string candidate;
        for (std::size_t i = 0; i < head; ++i) candidate += parts[i] + "/";
        candidate += "…";
        for (std::size_t i = parts.size() - tail; i < parts.size(); ++i) candidate += "/" + parts[i];
        if (const std::string shown = DisplayText::displayPath(candidate); fits(shown)) return shown;
    }
    for (std::size_t limit = DisplayText::shortPathLimit; limit > 12; limit -= 4)
        if (const std::string shown = DisplayText::shortenedPath(path, limit); fits(shown)) return shown;
    return DisplayText::shortenedPath(path, 12);
}

// A name in the question breaks across lines only where it must: whole on one line where it fits
// a line of `width`, else at the line's edge, wherever that falls, never first at its hyphens or
// spaces (right to left, a name split there reads in the wrong order).
std::string nameInQuestion(const std::string& name, const QFontMetrics& metrics, int width) {
    if (metrics.horizontalAdvance(QString::fromStdString(name)) <= width) return DisplayText::unbrokenName(name);
    const QString whole = QString::fromStdString(name);
    QString anywhere;
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, whole);
    for (qsizetype from = 0, to = graphemes.toNextBoundary(); to != -1; from = to, to = graphemes.toNextBoundary()) {
        if (from > 0) anywhere += QChar(0x200B);
        anywhere += whole.mid(from, to - from);
    }
    return anywhere.toStdString();
}

// Where and in what shape the last conflict dialog stood when it was answered.
AlertDialog::Place& lastConflictPlace() {
    static AlertDialog::Place place;
    return place;
}

}  // namespace

Dialogs::ConflictAlert Dialogs::conflictAlert(const NameConflict& conflict, TransferAction action, QWidget* window) {
    const auto folder = conflict.existing.parent_path();
    const QFontMetrics metrics(QApplication::font());
    QFont bold = QApplication::font();
    bold.setBold(true);
    const QFontMetrics boldMetrics(bold);  // of the question, which stands in bold
    int widest = metrics.averageCharWidth() * widestInCharacters;
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        widest = std::min(widest, static_cast<int>(screen->availableGeometry().width() * widestShareOfScreen));
    int pathLines = 0;  // the width of the widest line with a path
    // A path line: the path fitted to the width with the words before it.
    auto pathLine = [&](Names names, const std::string& path, const std::function<std::string(const std::string&)>& line) {
        if (names.whole) return line(names.path(path));
        const std::string shown = line(fittedPath(path, [&](const std::string& candidate) {
            return metrics.horizontalAdvance(QString::fromStdString(line(candidate))) <= widest;
        }));
        pathLines = std::max(pathLines, metrics.horizontalAdvance(QString::fromStdString(shown)) + 1);
        return shown;
    };
    // `longest`: the texts of the longest question of this kind that may follow, with names as
    // long as a question shows them, and the longest of the sentences that may stand in it.
    auto textsWith = [&](Names names, bool longest = false) {
        auto longestOf = [&](std::initializer_list<std::string> sentences) {
            return *std::max_element(sentences.begin(), sentences.end(), [&](const auto& a, const auto& b) {
                return metrics.horizontalAdvance(QString::fromStdString(a)) <
                       metrics.horizontalAdvance(QString::fromStdString(b));
            });
        };
        auto shown = [&](const std::string& name) { return nameInQuestion(name, boldMetrics, widest); };
        // Digits are wider than most letters.
        const std::string longestName = shown(std::string(DisplayText::shortNameLimit, '0'));
        const auto name = longest ? longestName : shown(names.name(lastPathComponent(conflict.existing.native())));
        const auto sourcePath = longest ? "/" + std::string(DisplayText::shortPathLimit - 1, '0')
                                        : names.path(conflict.source.native());
        std::string message;
        std::string text;
        if (conflict.isSameItem) {
            message = L("“%@” is already in this folder.", name);
            text = L("Source and destination are the same item:\n%@\n\nKeep Both makes a copy with a new name. Nothing "
                     "is overwritten.",
                     sourcePath);
        } else {
            message = L("An item named “%@” already exists in “%@”.", name,
                        longest ? longestName : shown(names.name(lastPathComponent(folder.native()))));
            text = pathLine(names, conflict.source.native(), [action](const std::string& p) { return fromLine(action, p); }) +
                   "\n" + describe(conflict.sourceItem);
            text += "\n\n" +
                    pathLine(names, conflict.existing.native(), [](const std::string& p) { return L("Existing: %@", p); }) +
                    "\n" + describe(conflict.existingItem);
            text += longest ? "\n\n" + longestOf({L("Both have the same modification date."), sourceIsNewer(action),
                                                L("The existing item is newer.")})
                            : newerNote(conflict, action);
            text += "\n\n" + L("Replace moves the existing item to the Trash. Rename Existing keeps it as “name (old)”.");
            // Nothing reads the contents: two files of one size and date are taken as the same.
            text += " " + L("Replace if Different compares only size and modification date, not the contents.");
            const std::string merge = L("Merge puts the contents into the existing folder and asks about items that exist in both.");
            const std::string folders = L("Folders are replaced as a whole.");
            if (longest) text += " " + longestOf({merge, folders});
            else if (conflict.canMerge) text += " " + merge;
            else if (conflict.existingIsDirectory) text += " " + folders;
        }
        return std::pair{message, text};
    };
    const auto [message, text] = textsWith({});

    std::vector<std::pair<std::string, ConflictChoice>> buttons;
    if (conflict.canMerge) buttons.emplace_back(L("Merge"), ConflictChoice::merge);
    buttons.emplace_back(L("Keep Both"), ConflictChoice::keepBoth);
    if (!conflict.isSameItem) {
        buttons.emplace_back(L("Replace"), ConflictChoice::replace);
        buttons.emplace_back(L("Replace if Older"), ConflictChoice::replaceIfOlder);
        buttons.emplace_back(L("Replace if Different"), ConflictChoice::replaceIfDifferent);
        buttons.emplace_back(L("Rename Existing"), ConflictChoice::renameExisting);
    }
    buttons.emplace_back(L("Skip"), ConflictChoice::skip);
    buttons.emplace_back(L("Cancel"), ConflictChoice::cancel);

    ConflictAlert alert;
    std::vector<std::string> titles;
    for (const auto& [title, choice] : buttons) {
        titles.push_back(title);
        alert.choices.push_back(choice);
    }
    alert.dialog = new AlertDialog(message, text, titles, window);
    // As wide as the widest path line may be: one conflict after another of a batch, the dialog
    // keeps its width, and its buttons their places.
    if (pathLines > 0) alert.dialog->setTextMinimumWidth(std::max(pathLines, widest + 1));
    const auto [wholeMessage, wholeText] = textsWith({true});
    alert.dialog->setFullTexts(wholeMessage, wholeText);
    // The next conflict may name a longer item: the buttons stay where they are for it too.
    const auto [longestMessage, longestText] = textsWith({}, true);
    alert.dialog->reserveRoomFor(longestMessage, longestText);
    alert.dialog->suppressionBox(L("Apply to all remaining conflicts"));
    return alert;
}

QWidget* Dialogs::resolveConflict(const NameConflict& conflict, TransferAction action,
                                  std::function<void(ConflictDecision)> done, QWidget* window) const {
    if (answerer_) {
        // The name as stored, so a test can tell which conflict was asked.
        done(answerer_->conflict("Conflict: " + lastPathComponent(conflict.existing.native())));
        return nullptr;
    }
    auto alert = conflictAlert(conflict, action, window);
    auto* dialog = alert.dialog;
    // One conflict after another, the buttons stay where the pointer left them.
    dialog->openWhere(lastConflictPlace());
    show(dialog, [dialog, choices = alert.choices, done = std::move(done)](int result) {
        lastConflictPlace() = dialog->place();
        auto index = result - AlertDialog::firstButton;
        if (index < 0 || index >= static_cast<int>(choices.size())) return done(ConflictDecision(ConflictChoice::cancel));
        auto choice = choices[static_cast<std::size_t>(index)];
        bool all = choice != ConflictChoice::cancel && dialog->suppression() && dialog->suppression()->isChecked();
        done(ConflictDecision(choice, all));
    });
    return dialog;
}

}  // namespace varomel::app
