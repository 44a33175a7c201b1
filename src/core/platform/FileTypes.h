#pragma once

#include "core/model/Path.h"

#include <functional>
#include <string>
#include <vector>

// The file types of an item as the desktop's type database sees them. The application installs a
// provider backed by its MIME database; without one no item has a known type.
namespace varomel::FileTypes {

// A MIME type found for an item, with every type it inherits from (directly or further up).
struct FoundType {
    std::string name;
    std::vector<std::string> ancestors;

    bool operator==(const FoundType&) const = default;
};

// The types that an item's name suggests and the type its content shows, each once. A provider
// leaves out the database's catch-all for unknown data (application/octet-stream), so an empty
// list means that nothing is known about the item.
using Provider = std::function<std::vector<FoundType>(const Path& item)>;

void setProvider(Provider provider);
std::vector<FoundType> typesOf(const Path& item);

// Whether opening the item with its default application shows a document rather than running a
// program, a script, a launcher or an installer. Only a regular file (not a link, not a pipe)
// without any execute bit qualifies, and only when it has at least one known type, every type
// found is a document type (images, audio, video, PDF, plain text, Markdown, CSV, office
// documents, RTF, EPUB) and none of them inherits from an executable, a shared library, a
// desktop launcher or an AppImage (every script type inherits from the executable type).
bool opensAsDocument(const Path& item);

}  // namespace varomel::FileTypes
