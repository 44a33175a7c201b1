/*
 * Converts between lists of paths and clipboard data, in both directions. mimeData() builds two
 * text forms from the same URIs, while files() picks a form and hands its lines to filesOfLines().
 * contents() adds the cut mark to that result, and read() and write() only connect these functions
 * to the system clipboard.
 */
#include "app/platform/FileClipboard.h"

#include "core/paths/FileUri.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

namespace varomel::app::FileClipboard {

namespace {

constexpr const char* uriListType = "text/uri-list";
constexpr const char* gnomeType = "x-special/gnome-copied-files";
constexpr const char* kdeCutType = "application/x-kde-cutselection";

std::vector<Path> filesOfLines(const QByteArray& text, bool skipFirst) {
    std::vector<Path> out;
    bool first = true;
    for (QByteArray line : text.split('\n')) {
        // Lines end in CRLF in the URI list that mimeData() writes and in a bare LF in its GNOME
        // form; dropping one CR lets the same loop read both.
        if (line.endsWith('\r')) line.chop(1);
        if (std::exchange(first, false) && skipFirst) continue;  // "copy" or "cut"
        if (line.isEmpty() || line.startsWith('#')) continue;
        if (auto path = FileUri::toPath(line.toStdString()); path && path->is_absolute())
            out.push_back(std::move(*path));
    }
    return out;
}

}  // namespace

QMimeData* mimeData(const std::vector<Path>& files) {
    QByteArray list, gnome = "copy";
    for (const auto& file : files) {
        const QByteArray uri = QByteArray::fromStdString(FileUri::fromPath(file));
        list += uri + "\r\n";
        // The newline goes before the URI, so the text does not end in an empty line.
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
        // A GNOME form without one usable path is not final: the URI list is tried next.
        if (!out.empty()) return out;
    }
    if (data->hasFormat(QString::fromLatin1(uriListType))) return filesOfLines(data->data(QString::fromLatin1(uriListType)), false);
    return {};
}

Contents contents(const QMimeData* data) {
    Contents out{files(data), false};
    if (out.files.empty()) return out;
    const QByteArray gnome = data->data(QString::fromLatin1(gnomeType));
    const QByteArray firstLine = gnome.left(gnome.indexOf('\n')).trimmed();
    out.cut = firstLine == "cut" || data->data(QString::fromLatin1(kdeCutType)).trimmed() == "1";
    return out;
}

// The clipboard takes ownership of the new object.
void write(const std::vector<Path>& list) { QGuiApplication::clipboard()->setMimeData(mimeData(list)); }

Contents read() { return contents(QGuiApplication::clipboard()->mimeData()); }

void clear() { QGuiApplication::clipboard()->clear(); }

}  // namespace varomel::app::FileClipboard
