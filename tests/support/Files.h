#pragma once

#include "core/localization/L10n.h"
#include "core/model/FileOperationError.h"
#include "core/operations/ItemFailure.h"

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace varomel::test {

// Messages are checked in English.
struct English {
    English() { L10n::setBundle(L10n::Bundle::forLanguage("en")); }
};

// Sets an environment variable for the guard's lifetime and puts the old value back afterwards
// (for example XDG_DATA_HOME, so that a test's Trash lives in its own temporary folder).
class EnvironmentGuard {
public:
    EnvironmentGuard(std::string name, const std::filesystem::path& value);
    // Unsets the variable for the guard's lifetime.
    EnvironmentGuard(std::string name, std::nullopt_t);
    ~EnvironmentGuard();
    EnvironmentGuard(const EnvironmentGuard&) = delete;
    EnvironmentGuard& operator=(const EnvironmentGuard&) = delete;

private:
    std::string name_;
    std::optional<std::string> saved_;
};

// The checkout the tests were built from, for golden files and helper scripts.
std::filesystem::path sourceRoot();

// The whole contents of a file ("" when it cannot be read).
std::string contents(const std::filesystem::path& p);

// Names in a folder, sorted by bytes, hidden ones included.
std::vector<std::string> namesIn(const std::filesystem::path& folder);

// The files below `root` (hidden ones too, links not followed) that a user could take for
// finished but that are not: every regular file must hold the contents `whole` gives for its name,
// unless its name marks it as unfinished (one of the hidden forms of Leftovers). Relative paths, sorted.
std::vector<std::string> halfMadeFiles(const std::filesystem::path& root, const std::map<std::string, std::string>& whole);

// Sets a file's modification and access time without following a final link.
void setModified(const std::filesystem::path& p, long seconds, long nanoseconds);

// A new file of `size` bytes that takes almost no room: four bytes of data every `step` bytes and
// holes between them, so that a copy goes piece by piece. False when it cannot be made.
bool writeSparseFile(const std::filesystem::path& p, std::int64_t size, std::int64_t step);

// The failure's error as a FileOperationError case, or null.
template <typename Case>
const Case* failureCase(const ItemFailure& failure) {
    auto* error = failure.errorAs<FileOperationError>();
    return error ? error->as<Case>() : nullptr;
}

}  // namespace varomel::test
