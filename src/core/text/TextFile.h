#pragma once

#include "core/model/FileIdentity.h"
#include "core/model/Path.h"
#include "core/platform/FileSystem.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace varomel {

// The encodings the viewer and editor accept. UTF-16 only ever with its byte order mark; any
// other encoding is refused rather than guessed, so a file is never silently converted.
enum class TextEncodingKind { utf8, utf8BOM, utf16LE, utf16BE };

std::string_view toRaw(TextEncodingKind kind);
std::optional<TextEncodingKind> textEncodingKindFromRaw(std::string_view raw);
std::string displayName(TextEncodingKind kind);

enum class LineEnding { lf, crlf, cr };

std::string_view toRaw(LineEnding ending);
std::optional<LineEnding> lineEndingFromRaw(std::string_view raw);
std::string displayName(LineEnding ending);
// The bytes of the ending: "\n", "\r\n" or "\r".
std::string_view characters(LineEnding ending);

// What a run of bytes is: text in one encoding, binary, or neither.
struct TextClassification {
    struct Text {
        TextEncodingKind encoding;
        bool operator==(const Text&) const = default;
    };
    struct Binary {
        bool operator==(const Binary&) const = default;
    };
    struct UnknownEncoding {
        bool operator==(const UnknownEncoding&) const = default;
    };

    std::variant<Text, Binary, UnknownEncoding> value;

    static TextClassification text(TextEncodingKind encoding) { return {Text{encoding}}; }
    static TextClassification binary() { return {Binary{}}; }
    static TextClassification unknownEncoding() { return {UnknownEncoding{}}; }

    // The encoding when the bytes are text, else nothing.
    std::optional<TextEncodingKind> textEncoding() const;

    bool operator==(const TextClassification&) const = default;
};

struct LineEndingCount {
    LineEnding dominant = LineEnding::lf;
    bool mixed = false;
    bool operator==(const LineEndingCount&) const = default;
};

// The identity and state of a file as stat reports it (links followed); a change in any field
// means someone else changed or replaced the file.
struct FileStamp {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::int64_t size = 0;
    std::int64_t modificationSeconds = 0;
    std::int64_t modificationNanoseconds = 0;
    bool operator==(const FileStamp&) const = default;
};

struct LoadedText {
    std::string text;  // every line ending already a line feed
    TextEncodingKind encoding = TextEncodingKind::utf8;
    LineEnding lineEnding = LineEnding::lf;  // the dominant one of the file as read
    bool hasMixedLineEndings = false;
    FileStamp stamp;  // taken before the file was read
    // A save would meet write protection: this user may not write the file, or its mode lets no
    // one write it (which only the superuser may pass, after being asked).
    bool readOnly = false;
};

namespace TextFile {

// The largest file the editor opens.
constexpr std::int64_t editSizeLimit = 33'554'432;

using Bytes = std::span<const std::uint8_t>;

// Classifies the whole run. `isPrefix` says that the bytes are only the start of a file (the
// viewer's first 8 MiB, the editor's first 64 KiB): a character cut at the end of such a prefix
// is then dropped instead of making valid text look like a foreign encoding.
TextClassification classify(Bytes data, bool isPrefix = false);

// The text of the bytes in `encoding`, its byte order mark dropped, or nothing when the bytes are
// not valid in that encoding. `isPrefix` as for classify.
std::optional<std::string> decode(Bytes data, TextEncodingKind encoding, bool isPrefix = false);

LineEndingCount lineEndings(std::string_view text);

// Every CR LF, then every remaining CR, turned into LF.
std::string normalizeLineEndings(std::string_view text);

// The stamp of the item at `path` (links followed), or none when stat fails.
std::optional<FileStamp> stamp(const Path& path);

// The first bytes of a regular file: at most `limit` of them, and whether that was all of it.
// Opens without blocking and refuses a pipe, device, socket or folder with TextFileError, so
// neither a FIFO nor a file that grows while it is read can stall or exhaust the caller.
struct FileHead {
    std::vector<std::uint8_t> bytes;
    bool isWhole = true;
};
FileHead readHead(const Path& path, std::int64_t limit);

// The file as text for editing. Throws TextFileError (missingOnDisk, tooLarge, binary,
// unsupportedEncoding, notRegularFile) or SystemError for a failed read.
LoadedText load(const Path& path, std::int64_t sizeLimit);

// The bytes a save writes: line endings made `lineEnding`, then the encoding with its mark.
// Throws TextFileError::cannotEncode.
std::vector<std::uint8_t> encode(std::string_view text, TextEncodingKind encoding, LineEnding lineEnding);

// Writes the text and returns the new stamp. With `expected`, refuses (missingOnDisk,
// modifiedOnDisk) when the file is no longer the one that stamp describes. A file the user may
// not write is refused (writeProtected), as is a link that leads nowhere (danglingLink). A file
// whose mode lets no one write it, which the superuser may write all the same, is refused
// (readOnly) unless `overwriteReadOnly` says the user was asked and agreed. A new file takes its
// name only once its contents are on disk, so a crash leaves no half of it. An
// existing file is replaced whole by a flushed copy that keeps its mode, owner and extended
// attributes; a file with several names, or one whose owner or group this process cannot give a
// new file, is written in place after a copy of its old contents is made beside it (removed once
// the save is on disk, written back if it fails; see interruptedSave). A symbolic link is written through and stays a
// link. A new file's volume kind is asked and its file is made through `fileSystem`, so that a
// name the volume cannot hold is refused before anything is written; a save in place writes the
// file through `fileSystem` too (so that tests can stop it at any call). Throws TextFileError or
// FileOperationError. With `folder`, the folder the file was read from, a save that finds another
// folder under its path (one another account put in its place) is refused as missingOnDisk, also
// where no stamp is expected.
FileStamp save(std::string_view text, const Path& path, TextEncodingKind encoding, LineEnding lineEnding,
               const std::optional<FileStamp>& expected, bool overwriteReadOnly = false,
               FileSystem& fileSystem = *FileSystem::system(), const std::optional<FileIdentity>& folder = std::nullopt);

// A save in place that did not finish (its process was killed while it wrote) leaves the file's
// earlier contents beside it. This finds such a copy of the file at `path` when the file now holds
// neither those contents nor the whole new ones, so that the user can have them back; a copy of no
// more use is removed on the way, and one a running save holds is left to it.
std::optional<Path> interruptedSave(const Path& path);
// Writes the contents kept in `kept` back into the file at `path`, as a save does, then removes
// the copy. Throws as save does, or SystemError when the copy cannot be read.
void restoreInterruptedSave(const Path& path, const Path& kept, FileSystem& fileSystem = *FileSystem::system());
// Removes the copy, leaving the file as it is.
void forgetInterruptedSave(const Path& kept);

// Offset, hexadecimal bytes and printable ASCII, 16 bytes a line, of the first `limit` bytes.
std::string hexDump(Bytes data, std::size_t limit);

inline Bytes bytes(std::string_view s) { return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()}; }

}  // namespace TextFile

}  // namespace varomel
