/*
 * Holds the state behind the feedback form and runs its slow work, preparing images and posting
 * the report, on a background executor. A task captures copies of what it needs plus a QPointer,
 * then hands its result to the main executor, where finishPreparing or finishSending updates the
 * model if it still exists. The fields are therefore changed on one thread and need no lock.
 * Changes are announced through a single signal, changed, which doesn't say what changed.
 * messageSerial_ links the two paths: it tells a late image whether the message on show is newer
 * than itself.
 */
#include "app/tools/FeedbackModel.h"

#include "app/kit/BackgroundPool.h"
#include "app/platform/QtImageCodec.h"
#include "app/platform/SystemInfo.h"
#include "core/localization/DisplayText.h"
#include "core/localization/L10n.h"
#include "core/model/CancellationToken.h"
#include "core/server/HTTPServerTransport.h"
#include "core/server/ServerTransport.h"
#include "core/text/TextFile.h"

#include <QCoreApplication>
#include <QFile>
#include <QMimeData>
#include <QPointer>
#include <QUrl>

#include <algorithm>
#include <sstream>

namespace varomel::app {

namespace {

using Bytes = std::vector<std::uint8_t>;

std::string notAnImage() { return L("That file isn’t an image Varomel can read."); }
std::string tooLargeMessage() {
    return L("That image is too large: Varomel takes images of up to %@.", DisplayText::byteCount(FeedbackModel::maxFileBytes));
}
std::string tooMany() { return L("Add at most %lld images.", FeedbackImage::maxCount); }

// One token for the process, created on the first call. The application object must exist by then:
// without it the connection fails, and since the static is set up once, quitting would never
// cancel the token.
std::shared_ptr<CancellationToken> quitToken() {
    static std::shared_ptr<CancellationToken> token = [] {
        auto t = std::make_shared<CancellationToken>();
        QObject::connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, [t] { t->cancel(); });
        return t;
    }();
    return token;
}

// A value of os-release: unquoted, with its backslash escapes undone.
std::string osReleaseValue(const std::string& text, const std::string& key) {
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        // The match must be at position 0, so looking for NAME skips a PRETTY_NAME line. The first
        // matching line wins.
        if (line.rfind(key + "=", 0) != 0) continue;
        std::string value = line.substr(key.size() + 1);
        if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
            value = value.substr(1, value.size() - 2);
        std::string plain;
        for (std::size_t i = 0; i < value.size(); ++i) {
            // A backslash is dropped and the character after it kept as it is, so a\"b gives a"b;
            // a backslash at the very end stays.
            if (value[i] == '\\' && i + 1 < value.size()) ++i;
            plain += value[i];
        }
        return plain;
    }
    return {};
}

}  // namespace

FeedbackModel::Services FeedbackModel::defaultServices() {
    Services s;
    s.background = runInBackground;
    s.main = [](std::function<void()> work) { runOnThreadOf(QCoreApplication::instance(), std::move(work)); };
    s.codec = std::make_shared<QtImageCodec>();
    // HTTPS to the feedback server, made at the first send and kept for the later ones.
    s.transport = [made = std::make_shared<std::shared_ptr<ServerTransport>>()] {
        // The slot sits behind a shared pointer, so copies of this function, which travel with
        // copies of Services, reach the same transport.
        if (!*made) *made = std::make_shared<HTTPServerTransport>(HTTPServerTransport::feedback());
        return *made;
    };
    s.cancellation = quitToken();
    return s;
}

FeedbackModel::FeedbackModel(FeedbackReport::Kind kind, std::shared_ptr<Settings> settings, Services services,
                             QObject* parent)
    : QObject(parent), services_(std::move(services)), settings_(std::move(settings)), kind_(kind) {}

FeedbackModel::~FeedbackModel() = default;

void FeedbackModel::setKind(FeedbackReport::Kind kind) {
    if (kind_ == kind) return;
    kind_ = kind;
    Q_EMIT changed();
}

void FeedbackModel::setTitle(const std::string& text) {
    if (title_ == text) return;
    title_ = text;
    // What the message asked for is being typed: it has done its work.
    message_.reset();
    Q_EMIT changed();
}

void FeedbackModel::setDetails(const std::string& text) {
    // The view's text widget reports programmatic changes too; this return ends the round trip
    // from setDetails through changed and refresh back to here.
    if (details_ == text) return;
    details_ = text;
    // What the message asked for is being typed: it has done its work.
    message_.reset();
    Q_EMIT changed();
}

void FeedbackModel::setEmail(const std::string& text) {
    if (email_ == text) return;
    email_ = text;
    Q_EMIT changed();
}

// An image still being prepared counts as content, so the form isn't called empty while one is on
// its way.
bool FeedbackModel::isEmpty() const { return title_.empty() && details_.empty() && images_.empty() && pending_ == 0; }

bool FeedbackModel::canAddImage() const {
    return images_.size() + static_cast<std::size_t>(pending_) < FeedbackImage::maxCount && !sending_;
}

void FeedbackModel::setMessage(std::optional<std::string> text) {
    // Clearing doesn't count: the serial moves only for a new text, which a late image could
    // otherwise wipe out.
    if (text) ++messageSerial_;
    message_ = std::move(text);
    Q_EMIT changed();
}

FeedbackReport FeedbackModel::report() const {
    std::vector<FeedbackImage> prepared;
    for (const auto& attachment : images_) prepared.push_back(attachment.image);
    const auto& language = L10n::bundle()->language();
    return FeedbackReport(settings_->askInstallId(), kind_, title_, details_, email_, appVersion(), system(),
                          language.empty() ? "en" : language, std::move(prepared));
}

void FeedbackModel::send() {
    if (sending_ || sent_) return;
    auto outgoing = report();
    if (auto problem = outgoing.problem()) {
        setMessage(std::move(*problem));
        return;
    }
    // Set before the task is handed over: an executor may run inline, and finishSending would then
    // clear the flag before it was set, leaving the form sending for good.
    sending_ = true;
    message_.reset();
    Q_EMIT changed();
    // The window may close while the report is on its way: the report still goes, and its result
    // is dropped.
    auto transport = services_.transport();
    // The report is a snapshot and the transport was fetched on this thread, so the worker reads
    // nothing from the model; it just carries the pointer along for the main executor to test.
    services_.background([outgoing = std::move(outgoing), transport, token = services_.cancellation,
                          main = services_.main, self = QPointer<FeedbackModel>(this)] {
        const auto result = transport ? FeedbackClient::send(outgoing, *transport, *token) : FeedbackResult::offline;
        main([self, result] {
            if (self) self->finishSending(result);
        });
    });
}

// Ends what send started. A failure keeps the texts and images, so the user can try again; success
// sets sent_, which nothing here resets, so one model delivers one report.
void FeedbackModel::finishSending(FeedbackResult result) {
    sending_ = false;
    switch (result) {
    case FeedbackResult::sent:
        sent_ = true;
        message_.reset();
        break;
    case FeedbackResult::limit: message_ = L("You’ve sent several reports today. Please try again tomorrow."); break;
    case FeedbackResult::rejected:
        message_ = L("The server couldn’t accept this report. Shorten it and try again.");
        break;
    case FeedbackResult::unavailable:
        message_ = L("The server isn’t available right now. Try again in a moment.");
        break;
    case FeedbackResult::offline:
        message_ = L("There’s no connection to the server. Check the internet connection and try again.");
        break;
    case FeedbackResult::noServer: message_ = L("This build of Varomel has no server to send reports to."); break;
    }
    // message_ was assigned directly above so that changed is emitted once, which leaves the
    // serial to be moved by hand.
    if (message_) ++messageSerial_;
    Q_EMIT changed();
}

void FeedbackModel::addImage(std::vector<std::uint8_t> data) {
    prepare([data = std::move(data)]() mutable { return FileRead{std::move(data)}; });
}

void FeedbackModel::addImageFile(const Path& file) {
    prepare([file] { return readImageFile(file); });
}

// An image still being prepared holds its place among the three, so five images dropped at once
// attach three however their preparation interleaves; one that fails gives its place back.
void FeedbackModel::prepare(std::function<FileRead()> load) {
    if (!canAddImage()) {
        setMessage(tooMany());
        return;
    }
    ++pending_;
    Q_EMIT changed();
    services_.background([load = std::move(load), codec = services_.codec, main = services_.main,
                          self = QPointer<FeedbackModel>(this), serial = messageSerial_] {
        std::optional<Attachment> attachment;
        const FileRead read = load();
        if (const auto& bytes = read.bytes) {
            if (auto image = FeedbackImage::prepare(*bytes, *codec)) {
                // QImage, unlike QPixmap, can be used off the UI thread. A preview that can't be
                // decoded leaves the attachment empty, and the image is then reported as
                // unreadable.
                QImage preview = QImage::fromData(reinterpret_cast<const uchar*>(image->data.data()),
                                                  static_cast<int>(image->data.size()));
                if (!preview.isNull()) {
                    // The shorter side becomes 112 and the longer one runs over: 1920×1080 gives
                    // about 199×112.
                    preview = preview.scaled(112, 112, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
                    attachment = Attachment{Uuid::random(), std::move(*image), std::move(preview)};
                }
            }
        }
        main([self, serial, attachment = std::move(attachment), tooLarge = read.tooLarge]() mutable {
            if (self) self->finishPreparing(std::move(attachment), tooLarge, serial);
        });
    });
}

// Preparations finish in any order: an image that arrives clears only the messages that were
// there when it was added, never one about an image added after it.
void FeedbackModel::finishPreparing(std::optional<Attachment> attachment, bool tooLarge, unsigned serial) {
    --pending_;
    if (!attachment) {
        setMessage(tooLarge ? tooLargeMessage() : notAnImage());
    } else if (sent_) {
        Q_EMIT changed();  // the form only thanks now; a late image has nowhere to go
    } else if (sending_) {
        setMessage(tooMany());
    } else {
        images_.push_back(std::move(*attachment));
        // Say an image was added at serial 4 and another failed meanwhile, raising it to 5: the
        // two differ, so the message about the failure stays.
        if (serial == messageSerial_) message_.reset();
        Q_EMIT changed();
    }
}

bool FeedbackModel::addImages(const QMimeData& data) {
    std::vector<Path> files;
    for (const QUrl& url : data.urls())
        if (url.isLocalFile()) files.emplace_back(QFile::encodeName(url.toLocalFile()).toStdString());
    // Files win over raw bytes, so a drop offering both isn't attached twice. True means the data
    // was taken on, even if the limit or a later failure turns the images away.
    if (!files.empty()) {
        for (const auto& file : files) addImageFile(file);
        return true;
    }
    // Raw bytes only, decoded later within our limits; the toolkit's own image decoding is not.
    for (const char* type : {"image/png", "image/jpeg", "image/gif", "image/bmp", "image/webp"}) {
        if (!data.hasFormat(QString::fromLatin1(type))) continue;
        const QByteArray bytes = data.data(QString::fromLatin1(type));
        addImage(Bytes(bytes.begin(), bytes.end()));
        return true;
    }
    return false;
}

void FeedbackModel::removeImage(const Uuid& id) {
    std::erase_if(images_, [&](const Attachment& a) { return a.id == id; });
    setMessage(std::nullopt);
}

FeedbackModel::FileRead FeedbackModel::readImageFile(const Path& file) {
    const auto before = TextFile::stamp(file);
    if (!before) return {};
    // Exactly 32 MiB, 33,554,432 bytes, still passes; one byte more is refused.
    if (before->size > maxFileBytes) return {std::nullopt, true};
    try {
        auto head = TextFile::readHead(file, maxFileBytes);
        if (!head.isWhole) return {std::nullopt, true};  // it grew past the limit since
        return {std::move(head.bytes)};
    } catch (...) {
        // An exception let through would skip the hand-back in prepare, and pending_ would keep
        // that place taken.
        return {};
    }
}

std::string FeedbackModel::appVersion() {
#ifdef VAROMEL_BUILD_NUMBER
    return appVersion(VAROMEL_VERSION, VAROMEL_BUILD_NUMBER);
#else
    return appVersion(VAROMEL_VERSION, "");
#endif
}

// Version 1.2 with build 34 gives "1.2 (34)"; no version with the same build gives "dev (34)".
std::string FeedbackModel::appVersion(const std::string& version, const std::string& build) {
    const std::string shortVersion = version.empty() ? "dev" : version;
    return build.empty() ? shortVersion : shortVersion + " (" + build + ")";
}

std::string FeedbackModel::system() {
    return system(SystemInfo::osRelease(), SystemInfo::kernelVersion(), SystemInfo::cpuArchitecture());
}

// Tries PRETTY_NAME, then NAME, then the kernel: without os-release, kernel 6.1.0 on x86_64 gives
// "Linux 6.1.0, x86_64". An empty architecture is left out together with its comma.
std::string FeedbackModel::system(const std::optional<std::string>& osRelease, const std::string& kernel,
                                  const std::string& architecture) {
    std::string name;
    if (osRelease) {
        name = osReleaseValue(*osRelease, "PRETTY_NAME");
        if (name.empty()) name = osReleaseValue(*osRelease, "NAME");
    }
    if (name.empty()) name = kernel.empty() ? "Linux" : "Linux " + kernel;
    return architecture.empty() ? name : name + ", " + architecture;
}

}  // namespace varomel::app
