#pragma once

#include "core/model/Path.h"

#include <optional>

namespace varomel::app {

// Gives the core the types of an item from the desktop's MIME database (shared-mime-info): the
// types its name suggests and the type its first bytes show, each with its ancestors.
void installMimeFileTypes();

// Whether the type that the database gives a file of this name, by its extension alone, is text:
// plain text, JSON or XML, or a kind of one of them. None when the name gives no type.
std::optional<bool> nameMeansText(const Path& name);

}  // namespace varomel::app
