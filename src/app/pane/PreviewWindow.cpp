/*
 * Shows a picture, the start of a text, or plain details of the selected file in a tool window
 * that leaves the keyboard to the file list. showItems starts a background read through
 * PreviewContent::load, which decides the kind of content; present then puts the result on the
 * matching page on the UI thread. A generation number ties each result to its request, so only the
 * newest is shown. Pictures are held as QImage and become a pixmap in fitImage, since pixmaps
 * belong to the UI thread. A single window exists at a time and is replaced when another parent
 * window asks for it.
 */
#include "app/pane/PreviewWindow.h"

#include "app/kit/BackgroundPool.h"
#include "app/kit/PlainText.h"
#include "app/pane/FileListCells.h"
#include "app/pane/FileTableView.h"
#include "core/localization/DisplayText.h"
#include "core/localization/L10n.h"
#include "core/model/Error.h"
#include "core/model/FileKind.h"
#include "core/paths/PathTools.h"
#include "core/text/TextFile.h"
#include "core/text/TextFileError.h"

#include <QApplication>
#include <QBuffer>
#include <QImageReader>
#include <QKeyEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace varomel::app {

namespace {


// The most that is read to tell what a file is, and also the most text that a preview shows.
constexpr std::int64_t kHeadBytes = 64 * 1024;
// Larger picture files are not read in full; their details are shown instead.
constexpr std::int64_t kImageFileBytes = 64 * 1024 * 1024;
// Decoded pixels are four bytes each: 64 megapixels is a 256 MiB picture, as far as we go.
constexpr std::int64_t kImagePixels = 64LL * 1024 * 1024;
constexpr int kImageAllocationMiB = 256;

// Names read left to right as in the file list, so "שלום.txt" keeps its extension at its end
// under a right-to-left interface; the mark stops the label from taking the paragraph's direction
// from the name's first letter.
QString shownName(const FileItem& item) { return QChar(0x200E) + qs(DisplayText::visibleName(item.name)); }

QString details(const FileItem& item) {
    QStringList lines;
    lines << shownName(item);
    lines << qs(FileKind::describe(item));
    if (item.size) lines << qs(DisplayText::byteCount(*item.size) + " (" + L("%@ bytes", DisplayText::digits(*item.size, L10n::bundle()->language())) + ")");
    if (item.modificationDate) lines << DateText::full(item.modificationDate);
    return lines.join(QLatin1Char('\n'));
}

// The fallback for whatever has no picture or text to show; the message, if there is one, appears
// below the pages.
PreviewContent detailsOnly(const FileItem& item, QString message = {}) {
    PreviewContent content;
    content.kind = PreviewContent::Kind::details;
    content.text = details(item);
    content.message = std::move(message);
    return content;
}

QString errorText(const std::exception& error) {
    // The program's own errors carry a message meant for display; for others what() is taken in
    // the system's local encoding.
    if (auto* own = dynamic_cast<const Error*>(&error)) return qs(own->message());
    return QString::fromLocal8Bit(error.what());
}

}  // namespace

// Reads the file and decides what to show, on the caller's thread, which showItems makes a
// background one. Standard exceptions, including the program's file errors, end as a details page
// with a message. The fit size is in device pixels and only limits how large a picture is decoded.
PreviewContent PreviewContent::load(const FileItem& item, QSize fit) {
    if (PathTools::isDirectory(item.url())) return detailsOnly(item);
    try {
        // Only the start is read first: enough to tell a picture by its header or a text. The
        // reading refuses what is not a regular file before opening it.
        TextFile::FileHead head = TextFile::readHead(item.url(), kHeadBytes);
        // A deep copy, so the probe's buffer stays good after head is moved from further down.
        QByteArray start(reinterpret_cast<const char*>(head.bytes.data()), static_cast<qsizetype>(head.bytes.size()));
        QBuffer startBuffer(&start);
        startBuffer.open(QIODevice::ReadOnly);
        QImageReader probe(&startBuffer);
        if (!head.bytes.empty() && probe.canRead()) {
            const QSize size = probe.size();
            // A format that does not give its size in the header counts as 0 pixels and passes
            // this check; the allocation limit set on the reader then bounds the decoding.
            const std::int64_t pixels = size.isValid() ? std::int64_t(size.width()) * size.height() : 0;
            // The file's size matters only when the head did not hold all of it: a file read whole
            // is far below the limit for pictures.
            const auto stamp = head.isWhole ? std::nullopt : TextFile::stamp(item.url());
            if (pixels > kImagePixels || (stamp && stamp->size > kImageFileBytes)) {
                return detailsOnly(item, size.isValid() ? qs(L("The image is too large to preview (%@ × %@ pixels).",
                                                                DisplayText::digits(size.width(), L10n::bundle()->language()),
                                                                DisplayText::digits(size.height(), L10n::bundle()->language())))
                                                        : QString());
            }
            TextFile::FileHead whole = head.isWhole ? std::move(head) : TextFile::readHead(item.url(), kImageFileBytes);
            QByteArray bytes(reinterpret_cast<const char*>(whole.bytes.data()), static_cast<qsizetype>(whole.bytes.size()));
            QBuffer buffer(&bytes);
            buffer.open(QIODevice::ReadOnly);
            QImageReader reader(&buffer);
            // The limit is static in Qt, so it holds for the whole process and not just for this
            // reader.
            reader.setAllocationLimit(kImageAllocationMiB);
            reader.setAutoTransform(true);
            // Decoding straight to the smaller size saves memory and time: 4000 × 3000 with a fit
            // of 1000 × 800 is read as 1000 × 750. Smaller pictures keep their own size.
            if (size.isValid() && fit.isValid() && (size.width() > fit.width() || size.height() > fit.height()))
                reader.setScaledSize(size.scaled(fit, Qt::KeepAspectRatio));
            PreviewContent content;
            content.image = reader.read();
            if (content.image.isNull()) return detailsOnly(item);
            content.kind = Kind::image;
            return content;
        }

        // The flag says that the bytes may stop short of the file's end, where the cut can fall
        // inside a multi-byte character.
        const auto classification = TextFile::classify(head.bytes, !head.isWhole);
        if (head.bytes.empty() || classification == TextClassification::binary()) return detailsOnly(item);
        const auto encoding = classification.textEncoding();
        const auto text = encoding ? TextFile::decode(head.bytes, *encoding, !head.isWhole) : std::nullopt;
        if (!text) return detailsOnly(item);
        PreviewContent content;
        content.kind = Kind::text;
        content.text = qs(TextFile::normalizeLineEndings(*text));
        return content;
    } catch (const TextFileError& error) {
        // The more specific error is caught before std::exception, so that a device or pipe gets
        // an explanation of its own.
        if (error.kind() == TextFileError::Case::notRegularFile)
            return detailsOnly(item, qs(L("Devices, sockets and pipes are not previewed.")));
        return detailsOnly(item, errorText(error));
    } catch (const std::exception& error) {
        return detailsOnly(item, errorText(error));
    }
}

namespace {
// The QPointer turns null when the window is deleted, also when its parent deletes it, so no
// caller is left with a dangling pointer.
QPointer<PreviewWindow>& instance() {
    static QPointer<PreviewWindow> window;
    return window;
}
}  // namespace

// A window with another parent is deleted first, which also clears the pointer, and the next line
// then creates its successor. Callers should not keep the returned pointer across calls.
PreviewWindow* PreviewWindow::shared(QWidget* window) {
    auto& shared = instance();
    if (shared && shared->parentWidget() != window) delete shared.data();
    if (!shared) shared = new PreviewWindow(window);
    return shared;
}

// Returns null when no preview has been created or the last one is gone; it creates none itself.
PreviewWindow* PreviewWindow::existing() { return instance(); }

PreviewWindow::PreviewWindow(QWidget* window) : QWidget(window, Qt::Tool) {
    setWindowTitle(qs(L("Preview")));
    // The list keeps the keyboard: the arrow keys walk through it while the window follows.
    setAttribute(Qt::WA_ShowWithoutActivating);
    setWindowFlag(Qt::WindowDoesNotAcceptFocus);
    setFocusPolicy(Qt::NoFocus);
    resize(560, 460);

    name_ = new QLabel(this);
    // File names are shown as they are: with automatic detection, a name containing tags could be
    // drawn as rich text.
    name_->setTextFormat(Qt::PlainText);
    name_->setAlignment(Qt::AlignCenter);
    QFont bold = name_->font();
    bold.setBold(true);
    name_->setFont(bold);

    picture_ = new QLabel(this);
    picture_->setAlignment(Qt::AlignCenter);
    // The label must not ask for its pixmap's size, or a large picture would keep the window from
    // being made smaller again.
    picture_->setMinimumSize(1, 1);
    picture_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
    text_ = new QPlainTextEdit(this);
    text_->setReadOnly(true);
    text_->setFocusPolicy(Qt::NoFocus);
    text_->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    details_ = new QLabel(this);
    details_->setTextFormat(Qt::PlainText);
    details_->setAlignment(Qt::AlignCenter);
    details_->setWordWrap(true);
    pages_ = new QStackedWidget(this);
    pages_->addWidget(picture_);
    pages_->addWidget(text_);
    pages_->addWidget(details_);

    message_ = new QLabel(this);
    message_->setTextFormat(Qt::PlainText);
    message_->setAlignment(Qt::AlignCenter);
    message_->setWordWrap(true);
    message_->setForegroundRole(QPalette::PlaceholderText);

    auto* stack = new QVBoxLayout(this);
    stack->addWidget(name_);
    stack->addWidget(pages_, 1);
    stack->addWidget(message_);
}

// Shows the first item only. A file already shown and unchanged in address, date and size is not
// read again, so repeated calls from the list cost little.
void PreviewWindow::showItems(const std::vector<FileItem>& items) {
    if (items.empty()) return;
    const FileItem& item = items.front();
    if (item_ && item_->url() == item.url() && item_->modificationDate == item.modificationDate && item_->size == item.size && !reading_) return;
    item_ = item;
    name_->setText(shownName(item));
    // Each request takes a new number. If file A is asked for as 5 and file B as 6, a late result
    // for A still carries 5 and is dropped when it arrives.
    const long long generation = ++generation_;
    reading_ = true;
    QPointer<PreviewWindow> self(this);
    // Pages of 500 × 400 on a screen with ratio 2 give 1000 × 800 device pixels. The fixed size
    // serves when the pages have no valid size, and the lower bound applied in the read keeps a
    // tiny window from yielding a coarse picture.
    const QSize fit = pages_->size().isValid() ? pages_->size() * devicePixelRatioF() : QSize(1600, 1200);
    runInBackground([self, item, fit, generation] {
        PreviewContent content = PreviewContent::load(item, fit.expandedTo(QSize(400, 300)));
        runOnThreadOf(qApp, [self, generation, content = std::move(content)]() mutable {
            if (!self || generation != self->generation_) return;
            self->present(std::move(content));
        });
    });
}

// Runs on the UI thread for the newest request only. The content is stored first because fitImage
// reads it from content_, also on later resizes.
void PreviewWindow::present(PreviewContent content) {
    reading_ = false;
    content_ = std::move(content);
    switch (content_.kind) {
    case PreviewContent::Kind::image:
        pages_->setCurrentWidget(picture_);
        fitImage();
        break;
    case PreviewContent::Kind::text:
        text_->setPlainText(content_.text);
        pages_->setCurrentWidget(text_);
        break;
    case PreviewContent::Kind::details:
        details_->setText(content_.text);
        pages_->setCurrentWidget(details_);
        break;
    }
    message_->setText(content_.message);
    // An empty message is hidden, so it takes no room from the page above.
    message_->setVisible(!content_.message.isEmpty());
    Q_EMIT contentShown();
}

// Scales from the stored image each time, not from the pixmap on screen, so a window made small
// and large again does not lose detail. Pictures are only ever made smaller here.
void PreviewWindow::fitImage() {
    if (content_.kind != PreviewContent::Kind::image || content_.image.isNull()) return;
    const QSize room = picture_->size() * devicePixelRatioF();
    QImage shown = content_.image;
    if (shown.width() > room.width() || shown.height() > room.height())
        shown = shown.scaled(room, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    QPixmap pixmap = QPixmap::fromImage(shown);
    // Tells Qt that the pixels are device pixels: 1000 of them at ratio 2 take up 500 units in the
    // label, and the picture stays sharp.
    pixmap.setDevicePixelRatio(devicePixelRatioF());
    picture_->setPixmap(pixmap);
}

void PreviewWindow::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    fitImage();
}

bool PreviewWindow::event(QEvent* event) {
    // Some platforms and window managers activate a new window whatever it asks for: the list
    // gets the keyboard back, so the arrow keys keep walking through it.
    if (event->type() == QEvent::WindowActivate && controller_ && controller_->window() != this) {
        QWidget* list = controller_;
        // Queued so that the activation under way finishes before the focus moves. The list is
        // held by a QPointer because it may be deleted before the call runs.
        QMetaObject::invokeMethod(this, [list = QPointer<QWidget>(list)] {
            if (!list) return;
            list->window()->activateWindow();
            list->setFocus(Qt::ActiveWindowFocusReason);
        }, Qt::QueuedConnection);
    }
    return QWidget::event(event);
}

void PreviewWindow::keyPressEvent(QKeyEvent* event) {
    // Up and Down go to the list as a fresh event, which may live on the stack because sendEvent
    // returns only after delivery. Other keys take the usual path.
    if ((event->key() == Qt::Key_Up || event->key() == Qt::Key_Down) && controller_) {
        QKeyEvent copy(event->type(), event->key(), event->modifiers(), event->text());
        QApplication::sendEvent(controller_, &copy);
        return;
    }
    QWidget::keyPressEvent(event);
}

}  // namespace varomel::app
