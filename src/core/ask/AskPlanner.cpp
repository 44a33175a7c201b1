/*
 * Turns an AskIntent and the state of the two panes into an AskPlan, or throws an AskPlanProblem
 * that says why there is none. AskPlan::make settles which pane is meant, then hands a clear
 * question to question() and the rest to a Resolver. Resolver::resolve first prepares the patterns
 * in several forms, then calls one branch for the operation. The branches draw on matches() for
 * items, place() for a folder and newItemName() for a free name, and return through planned(). A
 * broken rule leaves through fail(), so the caller gets a finished plan or an exception.
 */
#include "core/ask/AskPlanner.h"

#include "core/localization/Trimming.h"
#include "core/model/Error.h"
#include "core/operations/ItemActions.h"
#include "core/paths/NameGenerator.h"
#include "core/paths/PathTools.h"
#include "core/platform/StandardFolders.h"


#include <algorithm>

namespace varomel::AskPlanning {

namespace {

// Call this only for an operation that is a question: any operation without a case here becomes a
// count. make() tests isQuestion first.
AskQuestion::Kind questionKind(AskIntent::Operation operation) {
    switch (operation) {
        case AskIntent::Operation::totalSize: return AskQuestion::Kind::totalSize;
        case AskIntent::Operation::largest: return AskQuestion::Kind::largest;
        case AskIntent::Operation::smallest: return AskQuestion::Kind::smallest;
        case AskIntent::Operation::newest: return AskQuestion::Kind::newest;
        case AskIntent::Operation::oldest: return AskQuestion::Kind::oldest;
        case AskIntent::Operation::compare: return AskQuestion::Kind::compare;
        default: return AskQuestion::Kind::count;
    }
}

// A pane named in the request wins over the active one. “Both” also falls to the active pane here;
// question() widens it to two sides itself.
AskContext::Side sideOf(const AskIntent& intent, const AskContext& context) {
    switch (intent.source) {
        case AskIntent::Source::left: return AskContext::Side::left;
        case AskIntent::Source::right: return AskContext::Side::right;
        default: return context.activeSide;
    }
}

}  // namespace

std::string nameOf(const Path& item) { return lastPathComponent(item.native()); }

std::string_view lastComponent(const std::string& path) {
    // The view borrows the bytes of path and must not outlive that string. Trailing slashes go
    // first, so “/a/b/” gives “b” rather than nothing; “/” alone gives an empty view.
    std::string_view name(path);
    while (!name.empty() && name.back() == '/') name.remove_suffix(1);
    const auto slash = name.rfind('/');
    if (slash != std::string_view::npos) name.remove_prefix(slash + 1);
    return name;
}

std::string asciiLowercased(std::string text) {
    // Only the bytes A to Z change, whatever the locale, so the bytes of a multi-byte UTF-8 letter
    // such as “É” pass through intact.
    std::transform(text.begin(), text.end(), text.begin(),
                   [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; });
    return text;
}

bool isAcceptableName(const std::string& name) {
    if (name.find(':') != std::string::npos) return false;
    // validateName reports a bad name by throwing. It becomes false here, so that each caller can
    // raise the problem that fits its own use of the name.
    try {
        ItemActions::validateName(name);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

bool sameFolder(const Path& a, const Path& b) {
    return PathTools::canonicalPath(a).native() == PathTools::canonicalPath(b).native();
}

Path childOf(const Path& folder, const std::string& name) {
    std::string text = folder.native();
    // The root already ends in a slash: “/” and “a” give “/a”, while “/x” and “a” give “/x/a”.
    if (text.empty() || text.back() != '/') text += '/';
    return Path(text + name);
}

std::vector<std::string> patternList(const AskIntent& intent, const std::optional<std::string>& edited) {
    std::vector<std::string> pieces;
    if (edited) {
        std::size_t start = 0;
        // For “*.txt; *.md” (11 bytes) the first piece ends at 5 and the next starts at 6. No
        // further “;” is found, so end becomes 11 and start 12, which stops the loop. Adding 1 to
        // end is what guarantees the stop, also for an empty text.
        while (start <= edited->size()) {
            std::size_t end = edited->find(';', start);
            if (end == std::string::npos) end = edited->size();
            pieces.push_back(edited->substr(start, end - start));
            start = end + 1;
        }
    } else {
        pieces = intent.patterns;
    }
    std::vector<std::string> list;
    for (const auto& piece : pieces) {
        // Trimming comes before the test for empty, so a piece made of blanks, as in “a; ;b”, is
        // dropped too.
        std::string pattern = Trimming::trimmed(piece, Trimming::Rule::blanks);
        if (!pattern.empty()) list.push_back(std::move(pattern));
    }
    // Patterns are compared with the last component of a path, which holds no slash, so such a
    // pattern could not match anything. The server's patterns are held to the same rule as edited
    // ones.
    for (const auto& pattern : list)
        if (pattern.find('/') != std::string::npos) fail(AskPlan::InvalidPattern{pattern});
    return list;
}

std::string patternText(const std::vector<std::string>& patterns) {
    std::string text;
    // “*.txt” and “*.md” give “*.txt; *.md”. patternList can split that text again into the same
    // two patterns, because it trims the blank.
    for (const auto& pattern : patterns) text += (text.empty() ? "" : "; ") + pattern;
    return text;
}

bool matchesAll(const std::vector<std::string>& patterns) {
    // No pattern and a lone “*” mean the same here. A “*” beside other patterns is not recognised
    // and goes through the matcher instead.
    return patterns.empty() || (patterns.size() == 1 && patterns.front() == "*");
}

// Declared noreturn, which is why a switch case or a function may end in this call without a
// return or break.
void fail(AskPlan::Problem problem) { throw AskPlanProblem(std::move(problem)); }

std::optional<WildcardPattern> matcherOf(const std::vector<std::string>& patterns) {
    if (patterns.empty()) return std::nullopt;
    std::string joined;
    // Only “;” is put between the patterns, without the blank that patternText adds.
    for (const auto& pattern : patterns) joined += (joined.empty() ? "" : ";") + pattern;
    return WildcardPattern(joined, false);
}

// The intent, the items and the selection are kept as references, so the caller must keep them
// alive until resolve() has returned. The patterns and the folders are the resolver's own copies.
Resolver::Resolver(const AskIntent& intent, const std::optional<std::string>& patterns, Path activeFolder,
                   Path otherFolder, const AskPlan::ItemList& items, const AskPlan::ItemList& selection,
                   AskContext::Side side, Path home, bool hiddenShown)
    : intent_(intent),
      editedPatterns_(patterns),
      activeFolder_(std::move(activeFolder)),
      otherFolder_(std::move(otherFolder)),
      items_(items),
      selection_(selection),
      side_(side),
      home_(std::move(home)),
      hiddenShown_(hiddenShown) {}

AskPlan Resolver::resolve(const std::optional<AskUnclear>& unclear) {
    using Op = AskIntent::Operation;
    // Tested before the patterns are read, so an unclear request is reported as such even if one
    // of its patterns is invalid as well.
    if (unclear) fail(AskPlan::Unclear{*unclear});
    // The next three fields are derived from patterns_, and the branches read all four. They must
    // be set in this order and before the switch; until then matchAll_ is true and there is no
    // matcher.
    patterns_ = patternList(intent_, editedPatterns_);
    patternText_ = patternText(patterns_);
    matchAll_ = matchesAll(patterns_);
    matcher_ = matcherOf(patterns_);

    switch (intent_.operation) {
        case Op::copy: return transfer(AskPlan::Kind::copy);
        case Op::move: return transfer(AskPlan::Kind::move);
        case Op::duplicate: return duplicate();
        case Op::createFolder: return createFolder();
        case Op::newTextFile: return newTextFile();
        case Op::newFolderWithItems: return newFolderWithItems();
        case Op::compress: return compress();
        case Op::extract: return extract();

        case Op::select:
        case Op::trash:
        case Op::openFile:
        case Op::reveal:
        case Op::quickLook:
        case Op::copyNames:
        case Op::copyPaths: return onTargets(intent_.operation);
        case Op::deselect: return deselect();
        case Op::rename: return rename();
        case Op::batchRename: return batchRename();
        case Op::viewFile: return oneFile(false);
        case Op::editFile: return oneFile(true);
        case Op::folderSizes: return folderSizes();
        case Op::addFavorite: return addFavorite();

        case Op::open: return showFolder(false);
        case Op::breakdown: return showFolder(true);
        case Op::find: return find();
        case Op::sameFolder: return withOtherFolder(false);
        case Op::sync: return withOtherFolder(true);
        case Op::goUp:
        case Op::goBack:
        case Op::goForward:
        case Op::newTab:
        case Op::closeTab:
        case Op::swapPanes:
        case Op::invertSelection:
        case Op::sort:
        case Op::showHidden:
        case Op::viewOption: return paneStep(intent_.operation);
        case Op::unsupported: fail(AskPlan::Unsupported{intent_.reason});

        // A question reaches here only when the server asked something back or found a part
        // of it unclear.
        case Op::count:
        case Op::totalSize:
        case Op::largest:
        case Op::smallest:
        case Op::newest:
        case Op::oldest:
        case Op::compare: fail(AskPlan::Unclear{AskUnclear::option});
    }
    // Only a value outside the listed cases gets here. The switch has no default, so a compiler
    // can warn about an operation that was given no case.
    fail(AskPlan::Unsupported{std::nullopt});
}

Path Resolver::folderNamed(const std::optional<std::string>& name) const {
    if (!name) fail(AskPlan::InvalidFolderName{""});
    // The check must come before the join, because childOf puts the name into the path unexamined.
    if (!isAcceptableName(*name)) fail(AskPlan::InvalidFolderName{*name});
    return childOf(activeFolder_, *name);
}

Path Resolver::place() const {
    using Dest = AskIntent::Destination;
    switch (intent_.destination) {
        case Dest::otherPane: return otherFolder_;
        case Dest::current:
        case Dest::none: return activeFolder_;
        // A folder that is still to be created cannot serve as an existing place, so it counts as
        // an unclear destination here.
        case Dest::newFolder: fail(AskPlan::Unclear{AskUnclear::destination});
        case Dest::existingFolder: {
            Path folder = folderNamed(intent_.folderName);
            // Only the name is passed on, without a path, which lets the message say that the
            // folder is missing “in this folder”.
            if (!PathTools::isDirectory(folder)) fail(AskPlan::FolderMissing{nameOf(folder)});
            return folder;
        }
        case Dest::standardFolder: {
            // Lowercasing lets “Downloads” and “downloads” name the same folder. A missing name
            // equals none of the words below and ends as unclear.
            std::string name = asciiLowercased(intent_.folderName.value_or(""));
            using SF = StandardFolders::Folder;
            std::optional<Path> folder;
            if (name == "home") folder = home_;
            else if (name == "applications") folder = StandardFolders::applications();
            else if (name == "desktop") folder = StandardFolders::path(SF::desktop, home_);
            else if (name == "documents") folder = StandardFolders::path(SF::documents, home_);
            else if (name == "downloads") folder = StandardFolders::path(SF::downloads, home_);
            else if (name == "pictures") folder = StandardFolders::path(SF::pictures, home_);
            else if (name == "music") folder = StandardFolders::path(SF::music, home_);
            else if (name == "movies") folder = StandardFolders::path(SF::videos, home_);
            if (!folder) fail(AskPlan::Unclear{AskUnclear::folderName});
            // The whole path is passed on; its slash makes the message leave out “in this folder”,
            // which would be untrue for a standard folder.
            if (!PathTools::isDirectory(*folder)) fail(AskPlan::FolderMissing{folder->native()});
            return *folder;
        }
        case Dest::path: {
            std::string text = intent_.folderName.value_or("");
            auto folder = PathTools::expandUserPath(text, activeFolder_, home_);
            // One problem covers both a text that cannot be expanded and a path that is no
            // directory. It carries the text as the request gave it, not the expanded path.
            if (!folder || !PathTools::isDirectory(*folder)) fail(AskPlan::FolderMissing{text});
            return *folder;
        }
    }
    fail(AskPlan::Unclear{AskUnclear::destination});
}

// Without a matcher no name matches. A caller for whom no patterns means every item must therefore
// test matchAll_ first.
bool Resolver::nameMatches(const std::string& path) const { return matcher_ && matcher_->matches(lastComponent(path)); }

AskPlan::ItemList Resolver::matches(const std::optional<Path>& excluding) const {
    // By bytes: two spellings of one accented name are two items here, and comparing them as one
    // would quietly leave the other out of the transfer.
    const std::string excluded = excluding ? nameOf(*excluding) : std::string();
    auto notExcluded = [&](const FlatPath& item) { return !excluding || lastComponent(item.native()) != excluded; };
    AskPlan::ItemList result;
    switch (intent_.scope) {
        case AskIntent::Scope::selection:
            // Tested before filtering, so the user is told to select something rather than that no
            // file matches.
            if (selection_.empty()) fail(AskPlan::NothingSelected{side_, activeFolder_.native()});
            // Patterns narrow the selection: with a.txt and b.png selected, “*.txt” keeps only
            // a.txt. Without patterns the whole selection stays.
            result = kept(selection_, [&](const FlatPath& item) {
                return (matchAll_ || nameMatches(item.native())) && notExcluded(item);
            });
            break;
        // This scope takes the pane's whole list and ignores the patterns.
        case AskIntent::Scope::all:
            result = excluding ? kept(items_, notExcluded) : items_;
            break;
        case AskIntent::Scope::matching:
        case AskIntent::Scope::none:
            // Without patterns nothing says which files are meant. The request is refused rather
            // than widened to the whole pane, which for trash would take every item.
            if (patterns_.empty()) fail(AskPlan::Unclear{AskUnclear::files});
            result = kept(items_,
                          [&](const FlatPath& item) { return nameMatches(item.native()) && notExcluded(item); });
            break;
    }
    // Also true when the only match was the excluded item. Branches can rely on at least one item
    // after this test.
    if (result.empty())
        fail(AskPlan::NoMatch{patternText_.empty() ? "*" : patternText_, activeFolder_.native()});
    return result;
}

Path Resolver::newItemName(const std::optional<std::string>& name, const std::string& defaultName, bool isFolder,
                           const Path& folder) const {
    // A name the user asked for is used exactly or refused. Only the default name is varied to
    // find a free one.
    if (name) {
        if (!isAcceptableName(*name)) fail(AskPlan::InvalidName{*name});
        Path item = childOf(folder, *name);
        if (PathTools::itemExists(item)) fail(AskPlan::NameTaken{*name});
        return item;
    }
    Path item = childOf(folder, defaultName);
    if (!PathTools::itemExists(item)) return item;

    auto [stem, extension] = NameGenerator::splitExtension(defaultName, isFolder);
    // The name without a number counts as the first, so when “Archive.zip” is taken the next try
    // is “Archive 2.zip”.
    long long start = 2;
    // A stem that already ends in a blank and a number counts on from that number.
    auto space = stem.rfind(' ');
    if (space != std::string::npos) {
        std::string digits = stem.substr(space + 1);
        // For the stem “Notes 7” the digits are “7”, so counting starts at 8 with the stem
        // “Notes”. At most six digits are read as a counter, which keeps stoll far from overflow;
        // “Scan 12345678” keeps its number and becomes “Scan 12345678 2”.
        if (!digits.empty() && digits.size() <= 6 &&
            std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; })) {
            start = std::stoll(digits) + 1;
            stem = stem.substr(0, space);
        }
    }
    // There is no upper limit; the loop ends at the first free name. Nothing is created here, so
    // the name is known to be free only at this moment.
    for (long long k = start;; ++k) {
        std::string candidate = stem + " " + std::to_string(k) + (extension ? "." + *extension : std::string());
        Path path = childOf(folder, candidate);
        if (!PathTools::itemExists(path)) return path;
    }
}

// Fills in only what a branch knows. The side, source folder, scope, home and fingerprint are
// still missing and are added by make() after resolve().
AskPlan Resolver::planned(std::vector<AskPlan::Step> steps, AskPlan::ItemList items, std::string patterns) const {
    AskPlan plan;
    plan.steps = std::move(steps);
    plan.items = std::move(items);
    plan.patterns = std::move(patterns);
    plan.otherFolder = otherFolder_;
    return plan;
}

}  // namespace varomel::AskPlanning

namespace varomel {

using namespace AskPlanning;

AskPlan AskPlan::make(const AskIntent& intent, const std::optional<AskUnclear>& unclear,
                      const std::optional<std::string>& patterns, const AskContext& context, Readings* readings) {
    AskContext::Side side = sideOf(intent, context);
    // A question that needs something asked back is not answered. It goes on to the resolver,
    // where it ends as an Unclear problem.
    if (isQuestion(intent.operation) && !intent.clarify && !unclear) return question(intent, patterns, context, side);
    // From here on “active” means the pane the request is about: if it names the right pane while
    // the left one has the focus, the right folder is passed as activeFolder.
    return make(intent, unclear, patterns, context.folder(side), context.folder(opposite(side)), context.items(side),
                context.selection(side), side, context.home, context.hiddenShown, readings);
}

AskPlan AskPlan::make(const AskIntent& intent, const std::optional<AskUnclear>& unclear,
                      const std::optional<std::string>& patterns, const Path& activeFolder, const Path& otherFolder,
                      const ItemList& items, const ItemList& selection, AskContext::Side side,
                      const Path& home, bool hiddenShown, Readings* readings) {
    Resolver resolver(intent, patterns, activeFolder, otherFolder, items, selection, side, home, hiddenShown);
    AskPlan plan = resolver.resolve(unclear);
    plan.side = side;
    plan.sourceFolder = activeFolder;
    plan.scope = intent.scope;
    plan.home = home;
    // Taken last, because it is computed from the plan itself and the fields above have to be in
    // place.
    plan.fingerprint = plan.currentFingerprint(readings);
    return plan;
}

AskPlan AskPlan::question(const AskIntent& intent, const std::optional<std::string>& patterns,
                          const AskContext& context, AskContext::Side side) {
    auto list = patternList(intent, patterns);
    bool all = matchesAll(list);
    auto matcher = matcherOf(list);

    AskQuestion question;
    question.kind = questionKind(intent.operation);
    bool compare = question.kind == AskQuestion::Kind::compare;
    // A comparison looks at everything in both panes, whatever scope or source the intent gives.
    AskIntent::Scope scope = compare ? AskIntent::Scope::all : intent.scope;

    std::vector<AskContext::Side> sides{side};
    // The order is left, then right, even when the right pane is active.
    if (compare || intent.source == AskIntent::Source::both) sides = {AskContext::Side::left, AskContext::Side::right};
    for (auto asked : sides) {
        AskQuestion::Part part;
        part.side = asked;
        part.folder = context.folder(asked);
        const auto& items = context.items(asked);
        switch (scope) {
            case AskIntent::Scope::matching:
                // “Matching” with no pattern or a lone “*” is recorded as the scope “all”. For an
                // action, matches() refuses the request when there is no pattern.
                if (all) {
                    part.roots = items;
                    part.scope = AskIntent::Scope::all;
                } else {
                    // The list cannot be empty here, since all would then be true; so the matcher
                    // used below exists. With subfolders every item becomes a root, because a
                    // folder “Photos” does not match “*.jpg” but may hold files that do.
                    part.patterns = list;
                    part.scope = AskIntent::Scope::matching;
                    // With subfolders, names are matched while walking; without, only here.
                    for (const auto& item : items)
                        if (intent.includeSubfolders || matcher->matches(lastPathComponent(item.native())))
                            part.roots.push_back(item);
                }
                break;
            case AskIntent::Scope::selection:
                part.roots = context.selection(asked);
                // When both panes are asked about, one empty selection ends the whole question,
                // and the problem names that pane.
                if (part.roots.empty()) fail(AskPlan::NothingSelected{asked, part.folder.native()});
                // The selected items stay roots even if their own names do not match; the patterns
                // are only handed on with the part.
                if (!all) part.patterns = list;
                part.scope = AskIntent::Scope::selection;
                break;
            case AskIntent::Scope::all:
            case AskIntent::Scope::none:
                part.roots = items;
                part.scope = AskIntent::Scope::all;
                break;
        }
        question.parts.push_back(std::move(part));
    }
    question.includeSubfolders = intent.includeSubfolders;
    // No limit gives 5. A given limit is kept within 1 to 50, so 0 becomes 1 and 200 becomes 50.
    question.limit = intent.limit ? std::clamp<std::int64_t>(*intent.limit, 1, 50) : 5;
    question.hiddenShown = context.hiddenShown;
    question.home = context.home;

    AskPlan plan;
    plan.steps = {Answer{std::move(question)}};
    plan.patterns = patternText(list);
    plan.otherFolder = context.folder(opposite(side));
    // A question about both panes still records one side, the one that sideOf chose.
    plan.side = side;
    plan.sourceFolder = context.folder(side);
    plan.scope = scope;
    plan.home = context.home;
    return plan;
}

}  // namespace varomel
