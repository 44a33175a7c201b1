#pragma once

#include "core/model/SortSpec.h"

#include <nlohmann/json_fwd.hpp>

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace varomel {

// The server's structured reading of one typed request: what to do, with which items, where the
// result goes, and the few parameters some operations need. It only ever arrives from the server,
// so it is read strictly and never written. What each operation needs of the other fields is the
// planner's business, not the reader's.
struct AskIntent {
    // In this order; the seven from `count` to `compare` are questions, answered without changing
    // files.
    enum class Operation {
        copy, move, select, createFolder, open, breakdown, find, sort, showHidden, sameFolder,
        swapPanes, newTab, folderSizes, quickLook, reveal, newTextFile, duplicate, newFolderWithItems,
        compress, extract, trash, rename, batchRename, sync,
        count, totalSize, largest, smallest, newest, oldest, compare,
        openFile, viewFile, editFile, copyNames, copyPaths, deselect, invertSelection, goBack,
        goForward, goUp, addFavorite, closeTab, viewOption, unsupported
    };
    enum class Destination { otherPane, newFolder, existingFolder, current, standardFolder, path, none };
    enum class Source { active, left, right, both };
    enum class Scope { selection, matching, all, none };
    enum class ViewOption {
        directoriesFirst, kindColumn, comfortableRows, functionKeyBar, sidebar, breakdownFollowsCursor
    };

    Operation operation = Operation::unsupported;
    std::vector<std::string> patterns;  // in the server's order, duplicates and empty ones kept
    Destination destination = Destination::none;
    std::optional<std::string> folderName;
    std::optional<std::string> reason;  // the server's own words: show through `shownServerText`
    bool inOtherPane = false;
    std::optional<std::string> newName;
    std::optional<SortColumn> sortBy;
    std::optional<bool> turnOn;
    std::optional<std::string> textToReplace;
    std::optional<std::string> replacement;
    Source source = Source::active;
    Scope scope = Scope::matching;
    std::optional<std::string> clarify;  // the server's own words: show through `shownServerText`
    bool includeSubfolders = false;
    std::optional<std::int64_t> limit;  // 1 through 100
    std::optional<ViewOption> option;

    // The intent held by one parsed JSON value, or none when a single member is unknown, missing,
    // of the wrong JSON type (0 and 1 are no Booleans) or names no case. Strings are kept exactly
    // as received.
    static std::optional<AskIntent> fromJson(const nlohmann::json& json);

    // A text the server worded (a reason, a question) as it may be shown: at most 500 characters,
    // control and invisible characters made visible. Shown as plain text, never as markup.
    static std::string shownServerText(const std::string& text);

    bool operator==(const AskIntent&) const = default;
};

inline constexpr std::size_t askOperationCount = 45;

// Raw values are the case names.
std::string_view toRaw(AskIntent::Operation operation);
std::string_view toRaw(AskIntent::Destination destination);
std::string_view toRaw(AskIntent::Source source);
std::string_view toRaw(AskIntent::Scope scope);
std::string_view toRaw(AskIntent::ViewOption option);

// The case whose raw value is exactly `raw` (letter case counts); none for any other text.
std::optional<AskIntent::Operation> askOperationFromRaw(std::string_view raw);
std::optional<AskIntent::Destination> askDestinationFromRaw(std::string_view raw);
std::optional<AskIntent::Source> askSourceFromRaw(std::string_view raw);
std::optional<AskIntent::Scope> askScopeFromRaw(std::string_view raw);
std::optional<AskIntent::ViewOption> askViewOptionFromRaw(std::string_view raw);

// True for the questions: count, totalSize, largest, smallest, newest, oldest, compare.
bool isQuestion(AskIntent::Operation operation);

}  // namespace varomel
