#pragma once

#include <string>
#include <vector>

// Masks that give items new names on the way: "*" stands for the whole name part, "?" for the
// name's character at the same position, anything else for itself. A mask with a "." is applied
// to the stem and the extension separately ("*.bak", "*_old.*"); one without, to the whole name.
namespace varomel::RenameMask {

bool isMask(const std::string& text);

// The name `mask` makes of `name`. Never fails; the result may be no valid name.
std::string apply(const std::string& mask, const std::string& name);

// The names `mask` makes of `names`, in order. Throws FileOperationError::invalidName for the
// first result that is no valid name, or that repeats an earlier one ignoring letter case.
std::vector<std::string> apply(const std::string& mask, const std::vector<std::string>& names);

}  // namespace varomel::RenameMask
