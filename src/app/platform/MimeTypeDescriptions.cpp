#include "app/platform/MimeTypeDescriptions.h"

#include "core/model/TypeRegistry.h"

#include <QMimeDatabase>
#include <QString>

#include <mutex>
#include <unordered_map>

namespace varomel::app {

void installMimeTypeDescriptions() {
    TypeRegistry::setDescriptionProvider([](const std::string& extension) -> std::optional<std::string> {
        // The database answers by file name; cache per extension, since listings repeat them a lot.
        static std::mutex lock;
        static std::unordered_map<std::string, std::optional<std::string>> cache;
        {
            std::lock_guard guard(lock);
            if (auto it = cache.find(extension); it != cache.end()) return it->second;
        }
        QMimeDatabase db;
        QMimeType type = db.mimeTypeForFile(QStringLiteral("x.") + QString::fromUtf8(extension.data(), qsizetype(extension.size())),
                                            QMimeDatabase::MatchExtension);
        std::optional<std::string> description;
        // The generic binary type says nothing about the file.
        if (type.isValid() && !type.isDefault() && type.name() != QLatin1String("application/octet-stream")) {
            QString comment = type.comment();
            if (!comment.isEmpty()) description = comment.toStdString();
        }
        std::lock_guard guard(lock);
        cache.emplace(extension, description);
        return description;
    });
}

}  // namespace varomel::app
