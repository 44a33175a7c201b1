/*
 * Checks what a file operation error says and when it counts as a refused permission. An error is
 * made by a named function for its case and keeps that case's values; message() puts them into a
 * sentence in the language set by L10n::setBundle, and what() gives the same text. Language and
 * direction are shared between tests, so those that compare wording set them first. The permission
 * tests go by error code, not by text, also for standard exceptions and for those nested in
 * others.
 */
#include "core/model/FileOperationError.h"

#include "core/localization/DisplayText.h"
#include "core/localization/L10n.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <stdexcept>
#include <system_error>

using namespace varomel;
using FOE = FileOperationError;

namespace {
// Sets English and left to right when constructed and puts nothing back, so the settings outlast
// the object and apply until something else sets them.
struct English {
    English() {
        L10n::setBundle(L10n::Bundle::forLanguage("en"));
        DisplayText::setInterfaceIsRightToLeft(false);
    }
};
}  // namespace

// Functions that take a path mostly quote its last component, found even behind a trailing slash
// ("/srv/data/Photos/" gives “Photos”); a destination is shown with its full path. Sizes use
// decimal units, so 1,500,000,000 bytes read 1.5 GB. A reason passed in closes the sentence as
// given, with or without a full stop.
TEST(FileOperationError, EveryCaseHasItsSentence) {
    English en;
    struct Case {
        FOE error;
        const char* message;
    } cases[] = {
        {FOE::destinationInsideSource("/home/me/Photos", "/home/me/Photos/2024"),
         "“Photos” can’t be copied or moved into itself or one of its own subfolders (/home/me/Photos/2024)."},
        {FOE::alreadyInDestination("a.txt"), "“a.txt” is already in the destination folder."},
        {FOE::destinationNotFolder("/srv/data/report.txt"), "The destination “/srv/data/report.txt” is not an existing folder."},
        {FOE::itemMissing("/srv/data/report.txt"),
         "“report.txt” no longer exists. It may have been moved or deleted by another application."},
        {FOE::itemMissing("/srv/data/Photos/"),
         "“Photos” no longer exists. It may have been moved or deleted by another application."},
        {FOE::itemExists("notes"), "An item named “notes” already exists."},
        {FOE::invalidName("a/b", "a name can’t contain “/”."), "“a/b” can’t be used as a name: a name can’t contain “/”."},
        {FOE::unsupportedFileType("/tmp/x/fifo"), "“fifo” is a special file (device, socket or pipe) and was not copied."},
        {FOE::insufficientSpace(1'500'000'000, 250'000'000),
         "Not enough free space on the destination volume: 1.5 GB needed, 250 MB available."},
        {FOE::sourceNotRemoved("/a/b.txt", "it is locked."), "“b.txt” was copied, but the original could not be removed: it is locked."},
        {FOE::cleanupFailed("/a/b.txt", "busy"), "The incomplete copy “b.txt” could not be removed: busy"},
        {FOE::cannotReplace("b.txt", "busy"), "“b.txt” was not replaced: busy"},
        {FOE::cannotMerge("Docs", "busy"), "“Docs” was not merged: busy"},
        {FOE::system(EACCES, SystemAction::copy, "/home/me/report.txt"), "Couldn’t copy “report.txt”: Permission denied."},
        {FOE::renameLeftAtTemporaryName(ENOENT, "/a/photo.jpg", "photo.jpg.vm-renaming-0A1B2C3D"),
         "Couldn’t rename (the item is now named photo.jpg.vm-renaming-0A1B2C3D) “photo.jpg”: No such file or directory."},
        {FOE::changedSinceComparison("/l/sub/f.txt"),
         "“f.txt” changed after the folders were compared, so it was left alone. Compare again to include it."},
        {FOE::itemExists(""), "An item named “” already exists."},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.error.message(), c.message);
        EXPECT_STREQ(c.error.what(), c.message);
    }
}

// The action decides the whole wording, not just the verb: SystemAction::other puts the name ahead
// of it. Code and path are the same in all cases, so a difference can come only from the action.
TEST(FileOperationError, SystemSentenceFollowsTheAction) {
    English en;
    struct Case {
        SystemAction action;
        const char* message;
    } cases[] = {
        {SystemAction::rename, "Couldn’t rename “f”: Permission denied."},
        {SystemAction::copy, "Couldn’t copy “f”: Permission denied."},
        {SystemAction::move, "Couldn’t move “f”: Permission denied."},
        {SystemAction::read, "Couldn’t read “f”: Permission denied."},
        {SystemAction::save, "Couldn’t save “f”: Permission denied."},
        {SystemAction::create, "Couldn’t create “f”: Permission denied."},
        {SystemAction::createFile, "Couldn’t create the file “f”: Permission denied."},
        {SystemAction::createFolder, "Couldn’t create the folder “f”: Permission denied."},
        {SystemAction::createFolderFor, "Couldn’t create the folder for “f”: Permission denied."},
        {SystemAction::createArchive, "Couldn’t create the archive “f”: Permission denied."},
        {SystemAction::createLink, "Couldn’t create the link “f”: Permission denied."},
        {SystemAction::copyLink, "Couldn’t copy the link “f”: Permission denied."},
        {SystemAction::copyAttributesOf, "Couldn’t copy the attributes of “f”: Permission denied."},
        {SystemAction::moveExtractedItem, "Couldn’t move the extracted item “f”: Permission denied."},
        {SystemAction::writeInto, "Couldn’t write into “f”: Permission denied."},
        {SystemAction::other, "The operation on “f” couldn’t be completed: Permission denied."},
    };
    for (const auto& c : cases) EXPECT_EQ(FOE::system(EACCES, c.action, "/d/f").message(), c.message) << c.message;
}

TEST(FileOperationError, TranslatedSentenceKeepsNameAndSystemText) {
    L10n::setBundle(L10n::Bundle::forLanguage("de"));
    DisplayText::setInterfaceIsRightToLeft(false);
    // The German text must be taken before English is constructed below, because that switches the
    // language for what follows; both sides of the comparison would otherwise be English.
    auto text = FOE::system(ENOENT, SystemAction::copy, "/d/bericht.txt").message();
    English en;
    EXPECT_NE(text, FOE::system(ENOENT, SystemAction::copy, "/d/bericht.txt").message());
    EXPECT_NE(text.find("bericht.txt"), std::string::npos) << text;
    EXPECT_NE(text.find("Datei oder Ordner nicht gefunden"), std::string::npos) << text;
}

TEST(FileOperationError, EqualityComparesCaseAndEveryValue) {
    EXPECT_EQ(FOE::system(13, SystemAction::copy, "/a/x"), FOE::system(13, SystemAction::copy, "/a/x"));
    EXPECT_NE(FOE::system(13, SystemAction::copy, "/a/x"), FOE::system(13, SystemAction::copy, "/b/x"));
    EXPECT_NE(FOE::system(13, SystemAction::copy, "/a/x"), FOE::system(13, SystemAction::move, "/a/x"));
    // Both hold the same name, so only the kind of error tells them apart.
    EXPECT_NE(FOE::itemExists("x"), FOE::alreadyInDestination("x"));
}

// EACCES and EPERM count and the other codes tried here don't, whichever error carries them: a
// rename that left a temporary name is judged by its code too.
TEST(PermissionDenied, OnlySystemRefusalsCount) {
    EXPECT_TRUE(FOE::system(EACCES, SystemAction::copy, "/x").isPermissionDenied());
    EXPECT_TRUE(FOE::system(EPERM, SystemAction::copy, "/x").isPermissionDenied());
    EXPECT_FALSE(FOE::system(ENOENT, SystemAction::copy, "/x").isPermissionDenied());
    EXPECT_TRUE(FOE::renameLeftAtTemporaryName(EACCES, "/x", "t").isPermissionDenied());
    EXPECT_FALSE(FOE::renameLeftAtTemporaryName(EEXIST, "/x", "t").isPermissionDenied());
    // None of these is given a system code; cannotReplace has the words "Permission denied" as its
    // reason, and they must not count.
    for (const FOE& other : {FOE::itemMissing("/x"), FOE::itemExists("x"), FOE::invalidName("x", "r"),
                             FOE::cannotReplace("x", "Permission denied"), FOE::insufficientSpace(1, 0)})
        EXPECT_FALSE(other.isPermissionDenied()) << other.message();

    EXPECT_TRUE(SystemError(EACCES, "/x").isPermissionDenied());
    EXPECT_TRUE(isPermissionDenied(SystemError(EPERM, "/x")));
    EXPECT_FALSE(SystemError(ENOTDIR, "/x").isPermissionDenied());

    namespace fs = std::filesystem;
    // filesystem_error is a system_error, so its code can be read the same way; refusals from the
    // generic and the system category both count.
    EXPECT_TRUE(isPermissionDenied(fs::filesystem_error("open", std::make_error_code(std::errc::permission_denied))));
    EXPECT_TRUE(isPermissionDenied(std::system_error(EPERM, std::system_category())));
    EXPECT_FALSE(isPermissionDenied(std::system_error(ENOENT, std::generic_category())));
    EXPECT_FALSE(isPermissionDenied(std::runtime_error("Permission denied")));
}

TEST(PermissionDenied, AnUnderlyingSystemRefusalCounts) {
    // Throws inner, then wraps it in a runtime_error that has no code of its own, so only
    // unwrapping can find the refusal. As inner is taken by auto, it is thrown with its exact
    // type.
    auto nestedIn = [](auto inner) -> bool {
        try {
            try {
                throw inner;
            } catch (...) {
                // This must run inside the catch block, because throw_with_nested stores the
                // exception being handled at that moment.
                std::throw_with_nested(std::runtime_error("couldn't open the folder"));
            }
        } catch (const std::exception& outer) {
            return isPermissionDenied(outer);
        }
        return false;
    };
    EXPECT_TRUE(nestedIn(std::system_error(EPERM, std::generic_category())));
    EXPECT_FALSE(nestedIn(std::system_error(EIO, std::generic_category())));
    EXPECT_FALSE(nestedIn(std::runtime_error("Permission denied")));
}

// A typed name too long for any folder is quoted with its middle left out, its two ends kept.
TEST(FileOperationError, ANameTooLongToUseIsQuotedShortened) {
    English en;
    // 5 + 246 + 5 = 256 bytes, one more than the 255 the reason names, with both ends
    // recognisable.
    const std::string name = "start" + std::string(246, 'x') + "e.txt";
    ASSERT_EQ(name.size(), 256u);
    const std::string message = FOE::invalidName(name, "the name is longer than 255 bytes.").message();
    EXPECT_EQ(message.rfind("“start", 0), 0u) << message;
    EXPECT_NE(message.find("…"), std::string::npos) << message;
    EXPECT_NE(message.find("e.txt” can’t be used as a name"), std::string::npos) << message;
    // Counted in bytes, where each curly quote takes three. The name alone has 256, so a sentence
    // under 150 can't contain it whole.
    EXPECT_LT(message.size(), 150u) << message;
}
