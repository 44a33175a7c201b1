#include "app/platform/FileClipboard.h"

#include "app/shell/LaunchArguments.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

namespace varomel::app::FileClipboard {

namespace {

constexpr const char* uriListType = "text/uri-list";
constexpr const char* gnomeType = "x-special/gnome-copied-files";

bool unreserved(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
           c == '_' || c == '~' || c == '/';
}

std::vector<Path> filesOfLines(const QByteArray& text, bool skipFirst) {
    std::vector<Path> out;
    bool first = true;
    for (QByteArray line : text.split('\n')) {
        if (line.endsWith('\r')) line.chop(1);
        if (std::exchange(first, false) && skipFirst) continue;  // "copy" or "cut"
        if (line.isEmpty() || line.startsWith('#')) continue;
        if (auto path = LaunchArguments::pathOfFileUri(line.toStdString()); path && path->is_absolute())
            out.push_back(std::move(*path));
    }
    return out;
}

}  // namespace

std::string fileUri(const Path& file) {
    static const char* hex = "0123456789ABCDEF";
    std::string uri = "file://";
    for (unsigned char c : file.native()) {
        if (unreserved(c)) {
            uri += static_cast<char>(c);
        } else {
            uri += '%';
            uri += hex[c >> 4];
            uri += hex[c & 15];
        }
    }
    return uri;
}

QMimeData* mimeData(const std::vector<Path>& files) {
    QByteArray list, gnome = "copy";
    for (const auto& file : files) {
        const QByteArray uri = QByteArray::fromStdString(fileUri(file));
        list += uri + "\r\n";
        gnome += "\n" + uri;
    }
    auto* data = new QMimeData();
    data->setData(QString::fromLatin1(uriListType), list);
    data->setData(QString::fromLatin1(gnomeType), gnome);
    return data;
}

std::vector<Path> files(const QMimeData* data) {
    if (!data) return {};
    if (data->hasFormat(QString::fromLatin1(gnomeType))) {
        auto out = filesOfLines(data->data(QString::fromLatin1(gnomeType)), true);
        if (!out.empty()) return out;
    }
    if (data->hasFormat(QString::fromLatin1(uriListType))) return filesOfLines(data->data(QString::fromLatin1(uriListType)), false);
    return {};
}

void write(const std::vector<Path>& list) { QGuiApplication::clipboard()->setMimeData(mimeData(list)); }

std::vector<Path> read() { return files(QGuiApplication::clipboard()->mimeData()); }

}  // namespace varomel::app::FileClipboard
