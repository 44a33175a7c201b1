#pragma once

#include "core/model/FileItem.h"

#include <string>

namespace varomel::FileKind {

// The kind text of an item for the Kind column and kind sorting ("Folder", a type description,
// "Package", "Link", "Document"), localised.
std::string describe(const FileItem& item);

}  // namespace varomel::FileKind
