#include "core/operations/ItemActions.h"

#include "core/localization/L10n.h"
#include "core/model/FileOperationError.h"
#include "core/paths/PathTools.h"
#include "core/platform/RenameExclusive.h"

#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace varomel::ItemActions {

namespace {

bool isBlank(UChar32 c) { return c == '\t' || (c >= 0 && u_charType(c) == U_SPACE_SEPARATOR); }

// Whether the name holds nothing but blanks (space separators and tabs; line breaks are not).
bool isBlankOnly(const std::string& name) {
    const auto* s = reinterpret_cast<const uint8_t*>(name.data());
    int32_t i = 0, n = static_cast<int32_t>(name.size());
    while (i < n) {
        UChar32 c;
        U8_NEXT(s, i, n, c);
        if (!isBlank(c)) return false;
    }
    return true;
}

// Names equal when letter case is ignored and canonically equivalent forms count as one.
bool equalIgnoringCase(const std::string& a, const std::string& b) {
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* nfd = icu::Normalizer2::getNFDInstance(status);
    if (U_FAILURE(status)) return false;
    auto folded = [&](const std::string& s) {
        icu::UnicodeString u = icu::UnicodeString::fromUTF8(s);
        u = nfd->normalize(u, status);
        u.foldCase();
        return nfd->normalize(u, status);
    };
    icu::UnicodeString fa = folded(a), fb = folded(b);
    return U_SUCCESS(status) && fa == fb;
}

Path folderOf(const Path& item) {
    std::string p = item.native();
    while (p.size() > 1 && p.back() == '/') p.pop_back();
    return Path(p).parent_path();
}

}  // namespace

void validateName(const std::string& name) {
    auto refuse = [&](std::string reason) { throw FileOperationError::invalidName(name, std::move(reason)); };
    if (isBlankOnly(name)) refuse(L("a name can’t be empty."));
    if (name == "." || name == "..") refuse(L("“.” and “..” are reserved."));
    if (name.find('/') != std::string::npos) refuse(L("a name can’t contain “/”."));
    if (name.find('\0') != std::string::npos) refuse(L("a name can’t contain a NUL character."));
    if (name.size() > 255) refuse(L("the name is longer than 255 bytes."));
}

Path rename(const Path& source, const std::string& name) {
    validateName(name);
    Path folder = folderOf(source);
    Path target = folder / name;
    if (name == lastPathComponent(source.native())) return source;

    struct stat from, existing;
    if (::lstat(source.c_str(), &from) != 0) throw FileOperationError::itemMissing(source);
    if (::lstat(target.c_str(), &existing) == 0) {
        // Only a folder that ignores case can hold one item under both spellings; on a
        // case-sensitive one "a" and "A" are two links, and renaming one onto the other would
        // silently drop a name.
        bool sameItem = from.st_dev == existing.st_dev && from.st_ino == existing.st_ino;
        if (sameItem && !PathTools::isCaseSensitiveVolume(folder) &&
            equalIgnoringCase(name, lastPathComponent(source.native()))) {
            if (std::rename(source.c_str(), target.c_str()) != 0)
                throw FileOperationError::system(errno, SystemAction::rename, source);
            return target;
        }
        throw FileOperationError::itemExists(name);
    }
    int code = renameExclusive(source, target);
    if (code == EEXIST) throw FileOperationError::itemExists(name);
    if (code != 0) throw FileOperationError::system(code, SystemAction::rename, source);
    return target;
}

Path createDirectory(const std::string& name, const Path& folder) {
    validateName(name);
    Path url = folder / name;
    if (::mkdir(url.c_str(), 0755) != 0) {
        if (errno == EEXIST) throw FileOperationError::itemExists(name);
        throw FileOperationError::system(errno, SystemAction::createFolder, url);
    }
    return url;
}

Path createEmptyFile(const std::string& name, const Path& folder) {
    validateName(name);
    Path url = folder / name;
    int fd = ::open(url.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0) {
        if (errno == EEXIST) throw FileOperationError::itemExists(name);
        throw FileOperationError::system(errno, SystemAction::createFile, url);
    }
    ::close(fd);  // nothing was written, so a failed close loses nothing
    return url;
}

}  // namespace varomel::ItemActions
