/*
 * Turns a ZIP failure into a sentence for the user: the stored case picks the text, and the entry
 * name, method number or second name kept with it fills the placeholders in order.
 */
#include "core/zip/ZipError.h"

#include "core/localization/DisplayText.h"
#include "core/localization/L10n.h"

namespace varomel {

std::string ZipError::message() const {
    switch (case_) {
    case Case::encrypted:
        return L("“%@” is encrypted; encrypted archives are not supported.", name_);
    case Case::unsupportedMethod:
        // readData raises this for any method but 0 and 8, so an entry with method 12 shows that
        // number.
        return L("“%@” uses compression method %lld, which is not supported.", name_, AsciiNumber{method_});
    case Case::corrupt:
        return L("“%@” is damaged in the archive.", name_);
    case Case::checksumMismatch:
        return L("“%@” failed its checksum; the archive may be damaged.", name_);
    case Case::unsafePath:
        // safeComponents also refuses a name with a NUL byte or with no component left, such as
        // "./", and both end up here.
        return L("“%@” has an unsafe path (absolute or containing “..”) and was not extracted.", name_);
    case Case::unsafeLink:
        return L("The symbolic link “%@” points outside the extracted folder and was not created.", name_);
    case Case::linkLoop:
        return L("The symbolic link “%@” leads into a loop of links and was not created.", name_);
    case Case::linkThroughLink:
        return L("The symbolic link “%@” points through another link in the archive and was not created.", name_);
    case Case::linkWithoutTarget:
        return L("The symbolic link “%@” has no target and was not created.", name_);
    case Case::tooLarge:
        return L("“%@” is 4 GB or larger, which needs ZIP64 (not supported).", name_);
    case Case::tooDeep:
        return L("“%@” lies too many folders deep and was not extracted.", DisplayText::shortenedPath(name_));
    case Case::replaced:
        return L("Another process replaced “%@” in the destination during the extraction: what stands there is not "
                 "what was extracted.",
                 name_);
    case Case::notAZip:
        return L("The file is not a ZIP archive or is damaged.");
    case Case::zip64Unsupported:
        return L("ZIP64 archives (larger than 4 GB or with more than 65,535 entries) are not supported.");
    case Case::specialFile:
        return L("“%@” is a special file (device, socket or pipe) and was not stored in the archive.", name_);
    case Case::duplicateName:
        // The refused item goes first and the one already stored second; swapped, the sentence
        // would blame the wrong item.
        return L("“%@” was not stored: the archive already holds “%@” under the same name.", name_, other_);
    }
    // The switch has no default label, so a compiler can warn when a new case lacks its sentence;
    // a value outside the enum gives an empty text.
    return {};
}

}  // namespace varomel
