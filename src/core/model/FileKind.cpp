/*
 * Picks an item's kind text by the first test that matches, so the order of the tests decides
 * mixed cases.
 */
#include "core/model/FileKind.h"

#include "core/localization/L10n.h"
#include "core/model/TypeRegistry.h"

namespace varomel::FileKind {

std::string describe(const FileItem& item) {
    if (item.isParentLink) return {};
    if (item.isDirectory) return item.isSymbolicLink ? L("Folder (link)") : L("Folder");
    auto ext = pathExtension(item.name);
    if (!ext.empty()) {
        // An extension with no registered description falls through to the tests below.
        if (auto description = TypeRegistry::description(ext))
            return item.isSymbolicLink ? L("%@ (link)", *description) : *description;
    }
    if (item.isPackage) return L("Package");
    if (item.isSymbolicLink) return L("Link");
    return L("Document");
}

}  // namespace varomel::FileKind
