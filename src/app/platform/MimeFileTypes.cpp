#include "app/platform/MimeFileTypes.h"

#include "core/platform/FileTypes.h"
#include "core/platform/UniqueFd.h"

#include <QByteArray>
#include <QFile>
#include <QMimeDatabase>
#include <QStringList>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

namespace varomel::app {

namespace {

// The first bytes of a regular file, read without following a link or waiting on a pipe; none
// for anything else.
QByteArray head(const Path& item) {
    UniqueFd fd(::open(item.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    struct stat st;
    if (!fd || ::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) return {};
    QByteArray bytes(16384, Qt::Uninitialized);
    ssize_t n = ::read(fd.get(), bytes.data(), static_cast<size_t>(bytes.size()));
    bytes.resize(n > 0 ? n : 0);
    return bytes;
}

bool isUnknown(const QMimeType& type) {
    return !type.isValid() || type.isDefault() || type.name() == QLatin1String("application/octet-stream");
}

FileTypes::FoundType found(const QMimeType& type) {
    FileTypes::FoundType result{type.name().toStdString(), {}};
    for (const auto& ancestor : type.allAncestors()) result.ancestors.push_back(ancestor.toStdString());
    return result;
}

}  // namespace

void installMimeFileTypes() {
    FileTypes::setProvider([](const Path& item) {
        QMimeDatabase db;
        std::vector<FileTypes::FoundType> types;
        QString name = QFile::decodeName(QByteArray::fromStdString(item.filename().native()));
        QList<QMimeType> byName = db.mimeTypesForFileName(name);
        for (const auto& type : byName)
            if (!isUnknown(type)) types.push_back(found(type));
        QByteArray bytes = head(item);
        QMimeType byContent = bytes.isEmpty() ? QMimeType() : db.mimeTypeForData(bytes);
        // Content that only confirms the name's type (a PDF's bytes, the zip inside an office
        // document, the plain text of a Markdown file) adds nothing; anything else is a type of
        // its own, and the item must be a document by that type too.
        bool confirmsName = std::any_of(byName.begin(), byName.end(), [&](const QMimeType& type) {
            return type == byContent || type.inherits(byContent.name());
        });
        if (!isUnknown(byContent) && !confirmsName) types.push_back(found(byContent));
        return types;
    });
}

std::optional<bool> nameMeansText(const Path& name) {
    static const QMimeDatabase types;
    const QMimeType type =
        types.mimeTypeForFile(QFile::decodeName(QByteArray::fromStdString(name.native())), QMimeDatabase::MatchExtension);
    if (!type.isValid() || type.isDefault()) return std::nullopt;
    for (const char* text : {"text/plain", "application/json", "application/xml"})
        if (type.inherits(QLatin1String(text))) return true;
    return type.name().endsWith(QLatin1String("+json")) || type.name().endsWith(QLatin1String("+xml"));
}

}  // namespace varomel::app
