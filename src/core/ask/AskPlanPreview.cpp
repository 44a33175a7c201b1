/*
 * Words a plan for the user: `lines` goes through the steps and has `describe` turn each into a
 * localized sentence, and `scopeLines` says which items are meant and in which pane. Both build on
 * the same helpers, which make names, patterns and paths visible and turn a number of items into
 * "files", "folders" or "items". Counts of the plan's own items come from its fingerprint where
 * that fits, otherwise from the file system. So `items`, `fingerprint`, `side`, `otherFolder` and
 * `home` need their final values before a text is asked for. The methods defined here are const or
 * static and leave the plan as it is.
 */
#include "core/ask/AskPlan.h"

#include "core/localization/DisplayText.h"
#include "core/localization/L10n.h"
#include "core/tools/NameUnicode.h"

#include <sys/stat.h>

#include <unicode/brkiter.h>

#include <algorithm>
#include <memory>

namespace varomel {

namespace {

// User-perceived characters (extended grapheme clusters); a byte that is not UTF-8 counts as one.
std::int64_t characterCount(const std::string& text) {
    // A break iterator keeps its text and position between calls, so threads must not share one.
    // Each thread makes its own at the first call and reuses it; if that fails, the pointer stays
    // null and the thread keeps to the fallback below.
    thread_local std::unique_ptr<icu::BreakIterator> iterator = [] {
        UErrorCode status = U_ZERO_ERROR;
        return std::unique_ptr<icu::BreakIterator>(
            icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
    }();
    // The iterator refers to this string without copying it, so the string has to live, unchanged,
    // until the loop ends. The next call sets a new text before it moves the iterator.
    icu::UnicodeString unicode = NameUnicode::toUnicode(text);
    // Without an iterator, code points are counted instead: "e" with a combining accent then gives
    // 2, not 1.
    if (!iterator) return unicode.countChar32();
    iterator->setText(unicode);
    std::int64_t count = 0;
    // `next` returns the end of one character at a time, so the number of boundaries is the number
    // of characters. An empty text gives `DONE` at once and counts 0.
    for (auto at = iterator->next(); at != icu::BreakIterator::DONE; at = iterator->next()) ++count;
    return count;
}

// `lstat` does not follow links, so a link to a folder is no folder here. An item that cannot be
// read gives false too and ends up counted as a file.
bool isFolder(const Path& item) {
    struct stat st;
    return ::lstat(item.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The last remaining character is kept, so "/" and "//" both give "/" rather than an empty path.
std::string withoutTrailingSlashes(std::string path) {
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    return path;
}

// The item's name for a line: its last path component ("/" for the root), made visible.
std::string shownName(const Path& item) {
    // The slashes go first, so that "/a/b/" is named "b".
    std::string path = withoutTrailingSlashes(item.native());
    if (path == "/") return "/";
    return DisplayText::visibleName(lastPathComponent(path));
}

std::string quoted(const Path& item) { return L("“%@”", shownName(item)); }

// Texts that come from the server (patterns, find and replace texts, templates) are what the
// user checks before Run: nothing in them may hide or reorder the line.
std::string shownText(const std::string& text) { return DisplayText::visibleText(text); }

}  // namespace

// Abbreviates first and escapes last: the length limit is measured on the path with "~" already in
// place, and escapes made for display neither count towards it nor get cut apart.
std::string AskPlan::displayPath(const Path& folder, const std::optional<Path>& home) {
    std::string path = withoutTrailingSlashes(folder.native());
    bool inHome = false;
    if (home) {
        std::string h = withoutTrailingSlashes(home->native());
        // The slash after the prefix must be there: with the home "/Users/ann", "/Users/ann/Docs"
        // becomes "~/Docs" but "/Users/anna" stays whole. An empty home has to be ruled out,
        // because it would be a prefix of any absolute path.
        if (!h.empty() && (path == h || (path.size() > h.size() && path.compare(0, h.size(), h) == 0 &&
                                         path[h.size()] == '/'))) {
            path = "~" + path.substr(h.size());
            inHome = true;
        }
    }
    std::vector<std::string> components;
    // Empty parts, such as the one before a leading slash, are skipped. After the last component
    // `start` is one past the size, which ends the loop.
    for (std::size_t start = 0; start <= path.size();) {
        std::size_t slash = path.find('/', start);
        if (slash == std::string::npos) slash = path.size();
        if (slash > start) components.push_back(path.substr(start, slash - start));
        start = slash + 1;
    }
    // With three components the first and the last two are already the whole path, so there is
    // nothing to leave out. "/Volumes/Archive/Photographs/2023/Summer/Lisbon" has 47 characters
    // and becomes "/Volumes/…/Summer/Lisbon"; a path of exactly 40 stays as it is.
    if (components.size() >= 4 && characterCount(path) > 40) {
        const auto n = components.size();
        // Splitting dropped the leading slash, so it is put back, except before the "~" of the
        // home folder. The flag decides, not the text, because a folder at the root may itself be
        // named "~".
        path = (inHome ? "" : "/") + components[0] + "/\u2026/" + components[n - 2] + "/" + components[n - 1];
    }
    // Only "/" separates components, and it is never escaped, so the path shows component by
    // component; right to left, isolated, or the sentence around it would turn it round
    // ("Varomel Demo/Projects/~").
    return DisplayText::interfaceIsRightToLeft() ? DisplayText::displayPath(path) : DisplayText::visibleName(path);
}

// Static, so it has no fingerprint to use: it reads the status of every item on each call.
std::string AskPlan::count(const ItemList& items) {
    std::size_t folders = 0;
    for (const auto& item : items)
        if (isFolder(item)) ++folders;
    return countText(folders, items.size());
}

// Depends on line i of the fingerprint belonging to item i. The fingerprint may be longer than the
// items, since the places that steps write come after them.
std::size_t AskPlan::foldersAmongItems() const {
    // The fingerprint has read every item when the plan was made: a plan of many items reads
    // each item's status once, not again for every line that counts its folders.
    if (fingerprint.size() >= items.size()) {
        std::size_t folders = 0;
        bool read = true;
        for (std::size_t i = 0; read && i < items.size(); ++i) {
            const std::string& path = items[i].native();
            const std::string& line = fingerprint[i];
            // A line that does not begin with its item's path shows that fingerprint and items do
            // not belong together. One such line drops the whole count, and the items are read
            // instead.
            read = line.size() > path.size() && line.compare(0, path.size(), path) == 0;
            // The kind is looked for only right behind the path, so a folder name containing "
            // folder " cannot be mistaken for it. "/a/b folder 96 …" counts; "/a/b file 12 …" and
            // "/a/b missing" do not.
            if (read && line.compare(path.size(), 8, " folder ") == 0) ++folders;
        }
        if (read) return folders;
    }
    // Counts the items as they are now, whereas the lines above tell how they were when they were
    // read.
    return static_cast<std::size_t>(std::count_if(items.begin(), items.end(), isFolder));
}

// A step often acts on just the plan's items, and then the fingerprint can answer. Any other list
// is read from the file system by `count`.
std::string AskPlan::itemCount(const ItemList& of) const {
    // The path by path comparison runs only if the first test fails. The sizes must be compared
    // before it, as `std::equal` would read past the end of `items` if `of` were longer.
    const bool ownItems = of.sharesItemsWith(items) ||
                          (of.size() == items.size() &&
                           std::equal(of.begin(), of.end(), items.begin(),
                                      [](const FlatPath& a, const FlatPath& b) { return a.native() == b.native(); }));
    return ownItems ? countText(foldersAmongItems(), items.size()) : count(of);
}

std::string AskPlan::countText(std::size_t folders, std::size_t items) {
    auto n = static_cast<long long>(items);
    // Tested before the all-folders case, so an empty list reads "0 files". With 5 items, 0
    // folders give "5 files", 5 give "5 folders" and 2 give "5 items".
    if (folders == 0) return L("%lld files", n);
    if (folders == items) return L("%lld folders", n);
    return L("%lld items", n);
}

std::string AskPlan::title(AskIntent::ViewOption option) {
    switch (option) {
        case AskIntent::ViewOption::directoriesFirst: return L("Folders First");
        case AskIntent::ViewOption::kindColumn: return L("Show Kind Column");
        case AskIntent::ViewOption::comfortableRows: return L("Taller Rows");
        case AskIntent::ViewOption::functionKeyBar: return L("Function Key Bar");
        case AskIntent::ViewOption::sidebar: return L("Show Sidebar");
        case AskIntent::ViewOption::breakdownFollowsCursor: return L("Breakdown Follows Cursor");
    }
    // Reached only by a value that has no case above. Without a default, a compiler that checks
    // enum switches can point out an option that lacks a title.
    return {};
}

std::vector<std::string> AskPlan::lines() const {
    std::vector<std::string> result;
    for (const auto& step : steps) result.push_back(describe(step));
    return result;
}

// The step's type picks the branch at compile time. The texts depend on the plan as well as on the
// step, so a step has to be described by the plan it belongs to.
std::string AskPlan::describe(const Step& step) const {
    bool left = side == AskContext::Side::left;
    // The other pane is the one opposite `side`: for a plan of the left pane it is the right one.
    auto inOtherPane = [&](const Path& folder) {
        return left ? L("%@ in the right pane", displayPath(folder, home))
                    : L("%@ in the left pane", displayPath(folder, home));
    };
    return std::visit(
        [&](const auto& s) -> std::string {
            using T = std::decay_t<decltype(s)>;
            if constexpr (std::is_same_v<T, CreateFolder>) {
                return L("Create folder “%@” (new)", shownName(s.folder));
            } else if constexpr (std::is_same_v<T, Transfer>) {
                // A destination that is the other pane's folder is shown by path and pane, any
                // other by its name alone: "Copy 3 files → /Volumes/Backup in the right pane", but
                // "Copy 3 files → “Old”".
                std::string where = s.into == otherFolder ? inOtherPane(s.into) : quoted(s.into);
                return s.kind == Kind::copy ? L("Copy %@ → %@", itemCount(s.items), where)
                                            : L("Move %@ → %@", itemCount(s.items), where);
            } else if constexpr (std::is_same_v<T, Select>) {
                return L("Select %@", itemCount(s.items));
            } else if constexpr (std::is_same_v<T, Open>) {
                return s.otherPane ? L("Open %@", inOtherPane(s.folder)) : L("Open “%@”", shownName(s.folder));
            } else if constexpr (std::is_same_v<T, Breakdown>) {
                return s.otherPane ? L("Show the breakdown of %@", inOtherPane(s.folder))
                                   : L("Show the breakdown of “%@”", shownName(s.folder));
            } else if constexpr (std::is_same_v<T, Find>) {
                return L("Find %@ in “%@” and its subfolders", shownText(s.patterns), shownName(s.in));
            } else if constexpr (std::is_same_v<T, Sort>) {
                switch (s.column) {
                    case SortColumn::name: return L("Sort by name");
                    case SortColumn::size: return L("Sort by size");
                    case SortColumn::date: return L("Sort by date modified");
                    case SortColumn::kind: return L("Sort by kind");
                }
                return {};
            } else if constexpr (std::is_same_v<T, ShowHidden>) {
                return s.show ? L("Show hidden files") : L("Hide hidden files");
            } else if constexpr (std::is_same_v<T, SameFolder>) {
                return left ? L("Show “%@” in the right pane too", shownName(s.folder))
                            : L("Show “%@” in the left pane too", shownName(s.folder));
            } else if constexpr (std::is_same_v<T, FolderSizes>) {
                return L("Calculate the size of %@", itemCount(s.items));
            } else if constexpr (std::is_same_v<T, QuickLook>) {
                return L("Preview %@", itemCount(s.items));
            } else if constexpr (std::is_same_v<T, Reveal>) {
                return L("Show %@ in the pane", itemCount(s.items));
            } else if constexpr (std::is_same_v<T, NewTextFile>) {
                return L("Create text file “%@”", shownName(s.file));
            } else if constexpr (std::is_same_v<T, Duplicate>) {
                return L("Duplicate %@", itemCount(s.items));
            } else if constexpr (std::is_same_v<T, NewFolderWithItems>) {
                return L("Create folder “%@” and move %@ into it", shownName(s.folder), itemCount(s.items));
            } else if constexpr (std::is_same_v<T, Compress>) {
                // `into` is the archive itself, so its parent is what can equal the other pane's
                // folder. For "/Volumes/Backup/Docs.zip" the line names both "Docs.zip" and the
                // pane.
                Path enclosing = s.into.parent_path();
                if (enclosing == otherFolder)
                    return L("Compress %@ into “%@” in %@", itemCount(s.items), shownName(s.into), inOtherPane(enclosing));
                return L("Compress %@ into “%@”", itemCount(s.items), shownName(s.into));
            } else if constexpr (std::is_same_v<T, Extract>) {
                if (s.into == otherFolder) return L("Extract “%@” into %@", shownName(s.archive), inOtherPane(s.into));
                return L("Extract “%@” into “%@”", shownName(s.archive), shownName(s.into));
            } else if constexpr (std::is_same_v<T, Trash>) {
                return L("Move %@ to the Trash", itemCount(s.items));
            } else if constexpr (std::is_same_v<T, Rename>) {
                // The new name is shown whole. `shownName` would keep only what follows the last
                // slash, and the user would not see the rest.
                return L("Rename “%@” to “%@”", shownName(s.item), DisplayText::visibleName(s.to));
            } else if constexpr (std::is_same_v<T, BatchRename>) {
                // A find text wins over a template, and an empty one counts as none. A missing
                // replacement shows as “”, which tells the user that the found text is removed.
                if (s.find && !s.find->empty())
                    return L("Open Batch Rename for %@, replacing “%@” with “%@”", itemCount(s.items), shownText(*s.find),
                             shownText(s.replace.value_or("")));
                return L("Open Batch Rename for %@ with the name “%@”", itemCount(s.items),
                         shownText(s.nameTemplate.value_or("[N]")));
            } else if constexpr (std::is_same_v<T, Sync>) {
                return L("Open Sync Folders for “%@” and “%@”", shownName(s.first), shownName(s.second));
            } else if constexpr (std::is_same_v<T, Answer>) {
                return s.question.summary();
            } else if constexpr (std::is_same_v<T, OpenFiles>) {
                return L("Open %@ in their apps", itemCount(s.items));
            } else if constexpr (std::is_same_v<T, ViewFile>) {
                return L("View “%@”", shownName(s.file));
            } else if constexpr (std::is_same_v<T, EditFile>) {
                return L("Edit “%@”", shownName(s.file));
            } else if constexpr (std::is_same_v<T, CopyNames>) {
                return L("Copy the names of %@", itemCount(s.items));
            } else if constexpr (std::is_same_v<T, CopyPaths>) {
                return L("Copy the paths of %@", itemCount(s.items));
            } else if constexpr (std::is_same_v<T, Deselect>) {
                return L("Deselect %@", itemCount(s.items));
            } else if constexpr (std::is_same_v<T, AddFavorite>) {
                return L("Add “%@” to Favorites", shownName(s.folder));
            } else if constexpr (std::is_same_v<T, ViewOption>) {
                // An unset `on` must be handled before it is dereferenced below; the line then
                // names the option without promising on or off.
                if (!s.on) return L("Switch “%@”", title(s.option));
                return *s.on ? L("Turn on “%@”", title(s.option)) : L("Turn off “%@”", title(s.option));
            } else if constexpr (std::is_same_v<T, SwapPanes>) {
                return L("Swap the panes");
            } else if constexpr (std::is_same_v<T, NewTab>) {
                return L("Open a new tab");
            } else if constexpr (std::is_same_v<T, InvertSelection>) {
                return L("Invert the selection");
            } else if constexpr (std::is_same_v<T, GoBack>) {
                return L("Go back");
            } else if constexpr (std::is_same_v<T, GoForward>) {
                return L("Go forward");
            } else if constexpr (std::is_same_v<T, GoUp>) {
                return L("Go to the enclosing folder");
            } else {
                // Makes a new step type without a branch of its own a compile error, rather than
                // letting it be described as closing a tab.
                static_assert(std::is_same_v<T, CloseTab>);
                return L("Close the tab");
            }
        },
        step);
}

// Empty for a plan without items, such as a question, and for one without a source folder, as the
// line could not say where the items are.
std::vector<std::string> AskPlan::scopeLines() const {
    if (items.empty() || !sourceFolder) return {};
    // Counted once for both uses: the wording of the count and the note about folder contents.
    const std::size_t folders = foldersAmongItems();
    std::string c = countText(folders, items.size());
    std::string f = displayPath(*sourceFolder, home);
    bool left = side == AskContext::Side::left;
    std::vector<std::string> result;
    switch (scope) {
        case AskIntent::Scope::selection:
            result.push_back(left ? L("The %@ selected in the left pane (%@)", c, f)
                                  : L("The %@ selected in the right pane (%@)", c, f));
            break;
        case AskIntent::Scope::all:
            result.push_back(left ? L("All %@ in the left pane (%@)", c, f) : L("All %@ in the right pane (%@)", c, f));
            break;
        // `none` shares the wording of `matching`. These are the scopes whose line shows the
        // patterns, since the patterns decided which items were taken.
        case AskIntent::Scope::matching:
        case AskIntent::Scope::none:
            result.push_back(left ? L("The %@ matching %@ in the left pane (%@), not in its subfolders", c,
                                      shownText(patterns), f)
                                  : L("The %@ matching %@ in the right pane (%@), not in its subfolders", c,
                                      shownText(patterns), f));
            break;
    }
    // The note appears only if the plan is not read-only and at least one item is a real folder. A
    // link to a folder counts as a file and does not bring it up.
    if (!isReadOnly() && folders > 0)
        result.push_back(L("Folders are included with everything in them."));
    return result;
}

}  // namespace varomel
