#pragma once

#include "core/model/Executor.h"
#include "core/model/Path.h"
#include "core/model/Uuid.h"
#include "core/server/FeedbackClient.h"
#include "core/server/FeedbackImage.h"
#include "core/server/FeedbackReport.h"
#include "core/settings/Settings.h"

#include <QImage>
#include <QObject>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QMimeData;

namespace varomel {
class CancellationToken;
class ImageCodec;
class ServerTransport;
}  // namespace varomel

namespace varomel::app {

// The feedback form: what the user writes, the images attached to it and the state of sending.
// Lives on the UI thread. Files are read, images prepared and reports posted on workers; their
// results come back to the UI thread and are dropped when the form has gone meanwhile.
class FeedbackModel : public QObject {
    Q_OBJECT
public:
    struct Attachment {
        Uuid id;
        FeedbackImage image;  // what is sent: prepared bytes only, never the file's own
        QImage preview;       // made from the prepared bytes
    };

    // Where the work runs and what it talks to. The app's defaults read files and post reports on
    // threads of their own and come back through the event loop; tests run both inline or queue.
    struct Services {
        Executor background;
        Executor main;
        std::shared_ptr<const ImageCodec> codec;
        std::function<std::shared_ptr<ServerTransport>()> transport;  // read once per send
        std::shared_ptr<CancellationToken> cancellation;             // cancelled when the app quits
    };
    static Services defaultServices();

    // Files larger than this are refused before a byte is read.
    static constexpr std::int64_t maxFileBytes = 32 * 1024 * 1024;

    // `settings` are where the identifier sent with each report is kept (the application's).
    FeedbackModel(FeedbackReport::Kind kind, std::shared_ptr<Settings> settings, Services services = defaultServices(),
                  QObject* parent = nullptr);
    ~FeedbackModel() override;

    FeedbackReport::Kind kind() const { return kind_; }
    const std::string& title() const { return title_; }
    const std::string& details() const { return details_; }
    const std::string& email() const { return email_; }
    const std::vector<Attachment>& images() const { return images_; }
    int pendingImages() const { return pending_; }
    bool isSending() const { return sending_; }
    const std::optional<std::string>& message() const { return message_; }
    bool sent() const { return sent_; }

    void setKind(FeedbackReport::Kind kind);
    // A changed title or description clears the message.
    void setTitle(const std::string& text);
    void setDetails(const std::string& text);
    void setEmail(const std::string& text);

    // Closes the form's window; set by the window. Does nothing until then.
    std::function<void()> close = [] {};

    // Title, description and images all empty (texts as typed; the address is not looked at).
    bool isEmpty() const;
    // Room for one more image (those still being prepared count) and no report on its way.
    bool canAddImage() const;

    void send();
    // One image from its bytes, as a paste or the chooser gives them.
    void addImage(std::vector<std::uint8_t> data);
    // One image from a local file, read on a worker.
    void addImageFile(const Path& file);
    // The local files, or else the raw image bytes, of a drop or a paste. False when it holds
    // neither (remote addresses are never fetched); the images arrive later.
    bool addImages(const QMimeData& data);
    void removeImage(const Uuid& id);

    static std::string appVersion();
    // The version text: "dev" without a version, the build number in brackets when there is one.
    static std::string appVersion(const std::string& version, const std::string& build);
    static std::string system();
    // The system text from the contents of os-release (none when it cannot be read), the kernel
    // version and the processor architecture, such as "Debian GNU/Linux 12 (bookworm), x86_64".
    static std::string system(const std::optional<std::string>& osRelease, const std::string& kernel,
                              const std::string& architecture);

    // What reading an image file gives: the bytes of a regular file of at most maxFileBytes, or
    // none for anything else (a pipe, a device, a folder, a file too large or one that cannot be
    // read), and whether it was refused for its size alone. Never blocks on the item.
    struct FileRead {
        std::optional<std::vector<std::uint8_t>> bytes;
        bool tooLarge = false;
    };
    static FileRead readImageFile(const Path& file);

Q_SIGNALS:
    void changed();

private:
    FeedbackReport report() const;
    void setMessage(std::optional<std::string> text);
    void prepare(std::function<FileRead()> load);
    void finishPreparing(std::optional<Attachment> attachment, bool tooLarge, unsigned serial);
    void finishSending(FeedbackResult result);

    Services services_;
    std::shared_ptr<Settings> settings_;
    FeedbackReport::Kind kind_;
    std::string title_;
    std::string details_;
    std::string email_;
    std::vector<Attachment> images_;
    int pending_ = 0;
    bool sending_ = false;
    std::optional<std::string> message_;
    unsigned messageSerial_ = 0;  // counts the messages set, so a late image keeps a newer one
    bool sent_ = false;
};

}  // namespace varomel::app
