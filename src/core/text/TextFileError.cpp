#include "core/text/TextFileError.h"

#include "core/localization/L10n.h"
#include "core/paths/DisplayText.h"

namespace varomel {

std::string TextFileError::message() const {
    switch (case_) {
        case Case::tooLarge:
            return L("The file is too large to edit (%@; the limit is %@).", DisplayText::byteCount(size_),
                     DisplayText::byteCount(limit_));
        case Case::binary: return L("The file appears to be binary, not plain text.");
        case Case::unsupportedEncoding:
            return L("The file is not valid UTF-8 or BOM-marked UTF-16. To avoid corrupting it, it is not converted.");
        case Case::modifiedOnDisk: return L("The file was changed by another application after it was opened.");
        case Case::missingOnDisk: return L("The file was moved or deleted by another application after it was opened.");
        case Case::cannotEncode: return L("The text can’t be represented in the file’s encoding.");
        case Case::notRegularFile: return L("This item is not a regular file (it is a folder, device, socket or pipe).");
    }
    return {};
}

}  // namespace varomel
