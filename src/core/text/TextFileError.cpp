/*
 * Turns the reason a text file cannot be edited or saved into a localized sentence for the user;
 * only tooLarge and previousKeptAside put stored values into it.
 */
#include "core/text/TextFileError.h"

#include "core/localization/DisplayText.h"
#include "core/localization/L10n.h"

namespace varomel {

std::string TextFileError::message() const {
    switch (case_) {
        case Case::tooLarge:
            // The size fills the first placeholder and the limit the second. Both are set by the
            // tooLarge factory; the one-argument constructor leaves them at zero.
            return L("The file is too large to edit (%@; the limit is %@).", DisplayText::byteCount(size_),
                     DisplayText::byteCount(limit_));
        case Case::binary: return L("The file appears to be binary, not plain text.");
        case Case::unsupportedEncoding:
            return L("The file is not valid UTF-8 or BOM-marked UTF-16. To avoid corrupting it, it is not converted.");
        case Case::modifiedOnDisk: return L("The file was changed by another application after it was opened.");
        case Case::missingOnDisk: return L("The file was moved or deleted by another application after it was opened.");
        case Case::cannotEncode: return L("The text can’t be represented in the file’s encoding.");
        case Case::notRegularFile: return L("This item is not a regular file (it is a folder, device, socket or pipe).");
        // save tests this before readOnly, so an ordinary user meets this message even when the
        // mode lets no one write.
        case Case::writeProtected:
            return L("You don’t have permission to change this file. Save it under another name to keep your changes.");
        // Unlike writeProtected, this refusal can be lifted: save goes ahead when called with
        // overwriteReadOnly.
        case Case::readOnly:
            return L("The file is read-only: its permissions let no one change it.");
        case Case::danglingLink:
            return L("This symbolic link leads nowhere: the item it points to doesn’t exist.");
        case Case::previousKeptAside:
            // Kept in a folder of the user's own, where the file's folder took no copy beside it.
            if (backupName_.find('/') != std::string::npos)
                return L("The file couldn’t be saved, and its previous contents couldn’t be put back. They are kept in %@.",
                         DisplayText::displayPath(backupName_));
            // Without a slash backupName_ is a bare file name, so it is shown as it stands and not
            // as a path.
            return L("The file couldn’t be saved, and its previous contents couldn’t be put back. They are kept beside it as “%@”.",
                     backupName_);
    }
    return {};
}

}  // namespace varomel
