/*
 * Follows a feedback report through FeedbackModel, from typed fields and added images to the
 * posted JSON and the message the user sees. services() wires a model to a fake transport, the
 * real Qt image codec and executors that run work at once or hold it in a Queue until runAll().
 * Holding it lets a test look at the model while images are pending or a report is under way.
 * Reply statuses have to be queued before the sending work runs, not before send() is called. The
 * last test checks the version and system strings on fixed input.
 */
#include "app/tools/FeedbackModel.h"

#include "app/platform/QtImageCodec.h"
#include "core/localization/L10n.h"
#include "core/model/CancellationToken.h"
#include "core/server/ServerTransport.h"
#include "core/settings/Preferences.h"
#include "core/settings/SettingsStore.h"
#include "support/ImageFixtures.h"
#include "support/TempDir.h"

#include <QMimeData>
#include <QUrl>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <deque>
#include <fstream>
#include <tuple>

using namespace varomel;
using namespace varomel::test;
using varomel::app::FeedbackModel;

namespace {

// Spelled out and not looked up, so a change to the wording shows up as a failing test.
const std::string notAnImage = "That file isn’t an image Varomel can read.";
const std::string tooMany = "Add at most 3 images.";

// Answers with the statuses it was given, in turn, and keeps every body it was sent; or stands
// for a build that names no server.
struct FakeTransport : ServerTransport {
    std::deque<int> statuses;
    std::vector<nlohmann::json> bodies;
    bool server = true;
    bool hasServer() const override { return server; }
    // The body is stored before the outcome is decided, so an attempt that fails to connect is
    // counted too. A body that is not valid JSON makes parse throw. With no status left, the call
    // acts as a lost connection.
    ServerResponse send(const std::vector<std::uint8_t>& body, const CancellationToken&) override {
        bodies.push_back(nlohmann::json::parse(body.begin(), body.end()));
        if (statuses.empty()) throw TransportError("no connection");
        const int status = statuses.front();
        statuses.pop_front();
        return {status, {}};
    }
};

// Work runs when the test says so, which stands for a worker that has not finished yet.
struct Queue {
    std::deque<std::function<void()>> tasks;
    Executor executor() {
        // Captures the queue itself, so a Queue must outlive the models that post to it; the tests
        // declare it before the model.
        return [this](std::function<void()> task) { tasks.push_back(std::move(task)); };
    }
    // Checks the deque again after each task, so work that a task adds while running is done in
    // the same call.
    void runAll() {
        while (!tasks.empty()) {
            // Moved out and taken off the queue before it runs, so the task finds a queue that no
            // longer contains itself.
            auto task = std::move(tasks.front());
            tasks.pop_front();
            task();
        }
    }
};

class FeedbackModelTest : public ::testing::Test {
protected:
    std::shared_ptr<Settings> settings = std::make_shared<Settings>();

    // Inline unless a queue is given for the background work.
    FeedbackModel::Services services(Queue* background = nullptr) {
        // Results are passed to main inline, so once the background work has run, the model
        // already shows its outcome and no event loop is needed.
        FeedbackModel::Services s;
        s.background = background ? background->executor() : [](std::function<void()> f) { f(); };
        s.main = [](std::function<void()> f) { f(); };
        s.codec = std::make_shared<app::QtImageCodec>();
        // Returns the fixture's one transport, so the bodies of several models in a test gather in
        // the same list.
        s.transport = [this] { return transport; };
        // A new token for each call, so cancelling one model cannot stop another in the same test.
        s.cancellation = std::make_shared<CancellationToken>();
        return s;
    }

    Path file(const std::string& name, const Bytes& bytes) {
        const Path path = dir.path() / name;
        // The stream is a temporary that closes at the end of the statement, so the file is
        // complete when its path is returned.
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                    static_cast<std::streamsize>(bytes.size()));
        return path;
    }
    Path png(const std::string& name) { return file(name, encoded(halves(30, 20), "PNG")); }

    // Sets just the two fields that send() insists on; the email stays optional.
    static void fill(FeedbackModel& model) {
        model.setTitle("Crash on copy");
        model.setDetails("It stopped.");
    }

    TempDir dir;
    std::shared_ptr<FakeTransport> transport = std::make_shared<FakeTransport>();
};

TEST_F(FeedbackModelTest, UnusableFilesGiveOneMessagePromptly) {
    const Path fifo = dir.path() / "pipe";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // Each entry fails in its own way: a pipe without a writer would block, /dev/zero never ends,
    // and the cut PNG starts like a good one but stops halfway.
    const std::vector<std::pair<const char*, Path>> cases = {
        {"text", file("notes.txt", Bytes{'h', 'e', 'l', 'l', 'o'})},
        {"fifo", fifo},
        {"device", "/dev/zero"},
        {"folder", dir.path()},
        {"pixel bomb", file("bomb.png", pixelBomb(100'000))},
        {"corrupt png", file("cut.png", [] {
             auto bytes = encoded(halves(30, 20), "PNG");
             bytes.resize(bytes.size() / 2);
             return bytes;
         }())},
        {"missing", dir.path() / "gone.png"},
    };
    for (const auto& [what, path] : cases) {
        FeedbackModel model(FeedbackReport::Kind::bug, settings, services());
        const auto started = std::chrono::steady_clock::now();
        model.addImageFile(path);
        // Work runs inline here, so the time measured covers the reading and decoding as well as
        // the call.
        EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5)) << what;
        EXPECT_EQ(model.message(), notAnImage) << what;
        EXPECT_TRUE(model.images().empty()) << what;
        EXPECT_TRUE(model.canAddImage()) << what;  // a failure gives its place back
    }
}

// Only the size stands in the way: each file holds a small picture, padded after its end.
TEST_F(FeedbackModelTest, AFileOverTheCapIsRefusedAsTooLargeWithTheLimit) {
    const Bytes png = encoded(halves(30, 20), "PNG");
    auto padded = [&](const std::string& name, std::int64_t size) {
        Bytes bytes = png;
        // The zeros follow the end of the PNG data, so the picture itself stays readable at any
        // size.
        bytes.resize(static_cast<std::size_t>(size), 0);
        return file(name, bytes);
    };
    const Path sparse = dir.path() / "sparse.png";
    {
        std::ofstream(sparse, std::ios::binary).write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
        // Stretches the file to 4,294,967,296 bytes without writing them. The LL matters because
        // the shift would overflow an int, and that size would wrap to 0 in 32 bits.
        ASSERT_EQ(::truncate(sparse.c_str(), 4LL << 30), 0);
    }
    const std::string tooLarge = "That image is too large: Varomel takes images of up to 33.6 MB.";
    const std::vector<std::tuple<const char*, Path, bool>> cases{
        {"exactly the cap", padded("cap.png", FeedbackModel::maxFileBytes), true},
        {"a byte over", padded("over.png", FeedbackModel::maxFileBytes + 1), false},
        {"4 GiB, sparse", sparse, false},
    };
    for (const auto& [what, path, attached] : cases) {
        FeedbackModel model(FeedbackReport::Kind::bug, settings, services());
        model.addImageFile(path);
        EXPECT_EQ(model.images().size(), attached ? 1u : 0u) << what;
        // The file of exactly the cap is attached without a message, so the limit is inclusive.
        EXPECT_EQ(model.message(), attached ? std::nullopt : std::optional(tooLarge)) << what;
    }
}

TEST_F(FeedbackModelTest, DropsTakeLocalFilesOrImageBytesAndNeverFetch) {
    FeedbackModel model(FeedbackReport::Kind::bug, settings, services());
    QMimeData remote;
    remote.setUrls({QUrl(QStringLiteral("https://example.org/shot.png"))});
    // A web address alone is turned down, and as the check below shows, without any message: the
    // drop is simply not taken.
    EXPECT_FALSE(model.addImages(remote));
    QMimeData text;
    text.setText(QStringLiteral("just words"));
    EXPECT_FALSE(model.addImages(text));
    EXPECT_FALSE(model.message());

    // The web address comes first, so the local file is found only if the model goes on past an
    // entry it cannot use.
    QMimeData mixed;
    mixed.setUrls({QUrl(QStringLiteral("https://example.org/a.png")),
                   QUrl::fromLocalFile(QString::fromStdString(png("a.png").string()))});
    EXPECT_TRUE(model.addImages(mixed));
    EXPECT_EQ(model.images().size(), 1u);

    QMimeData bytes;
    const auto jpeg = encoded(halves(20, 10), "JPEG");
    // Image data without a file, as a drag from another program may offer it.
    bytes.setData(QStringLiteral("image/jpeg"), QByteArray(reinterpret_cast<const char*>(jpeg.data()),
                                                           static_cast<qsizetype>(jpeg.size())));
    EXPECT_TRUE(model.addImages(bytes));
    ASSERT_EQ(model.images().size(), 2u);
    EXPECT_FALSE(model.images()[1].preview.isNull());
}

TEST_F(FeedbackModelTest, OnlyPreparedPixelsLeaveUpright) {
    QImage withText = halves(64, 32);
    withText.setText(QStringLiteral("Comment"), QStringLiteral("home: 1 Secret Lane"));
    const auto textPng = encoded(withText, "PNG");
    const auto gpsJpeg = sidewaysJpeg();
    // Makes sure the marker really is in both sources; without this, its absence later would prove
    // nothing.
    ASSERT_TRUE(contains(textPng, "Secret Lane"));
    ASSERT_TRUE(contains(gpsJpeg, "Secret Lane"));

    FeedbackModel model(FeedbackReport::Kind::bug, settings, services());
    model.addImageFile(file("text.png", textPng));
    model.addImageFile(file("gps.jpg", gpsJpeg));
    ASSERT_EQ(model.images().size(), 2u) << model.message().value_or("");
    fill(model);
    transport->statuses = {200};
    model.send();
    ASSERT_EQ(transport->bodies.size(), 1u);
    const std::string body = transport->bodies[0].dump();
    EXPECT_EQ(body.find("Secret"), std::string::npos);
    // The JSON search is not enough by itself, because raw image bytes cannot stand in JSON as
    // they are. The prepared images are therefore searched directly as well.
    for (const auto& attachment : model.images()) {
        EXPECT_FALSE(contains(attachment.image.data, "Secret Lane"));
        EXPECT_FALSE(contains(attachment.image.data, "SecretCam"));
    }
    const QImage upright = decoded(model.images()[1].image.data);
    // The prepared JPEG is 20 wide and 40 tall, with red above and blue below, so its rotation is
    // now in the pixels. The size is asserted first so that the pixel reads stay inside the image.
    ASSERT_EQ(upright.size(), QSize(20, 40));
    EXPECT_TRUE(reddish(upright.pixel(10, 5)));
    EXPECT_TRUE(bluish(upright.pixel(10, 35)));
}

TEST_F(FeedbackModelTest, AtMostThreeImagesEvenWhilePending) {
    // In the first round each image is finished before the next is added. In the second all five
    // are asked for while none is ready, so places must be counted when work starts, not when it
    // ends.
    for (bool pendingAtOnce : {false, true}) {
        Queue background;
        FeedbackModel model(FeedbackReport::Kind::feature, settings, services(pendingAtOnce ? &background : nullptr));
        for (int i = 0; i < 5; ++i) model.addImageFile(png("shot" + std::to_string(i) + ".png"));
        EXPECT_EQ(model.message(), tooMany) << pendingAtOnce;
        EXPECT_FALSE(model.canAddImage());
        // Does nothing in the inline round, where the queue was never used.
        background.runAll();
        ASSERT_EQ(model.images().size(), 3u) << pendingAtOnce;
        EXPECT_EQ(model.message(), tooMany);  // images that arrive later do not hide it

        model.addImageFile(png("sixth.png"));
        EXPECT_EQ(model.message(), tooMany);
        // Removing one clears the message and leaves 2 of 3 places taken, so the next image fits
        // again.
        model.removeImage(model.images()[0].id);
        EXPECT_FALSE(model.message());
        EXPECT_TRUE(model.canAddImage());
        model.addImageFile(png("seventh.png"));
        background.runAll();
        EXPECT_EQ(model.images().size(), 3u);
    }

    // A pending image that fails gives its place back.
    Queue background;
    FeedbackModel model(FeedbackReport::Kind::bug, settings, services(&background));
    model.addImageFile(png("1.png"));
    model.addImageFile(png("2.png"));
    // The broken file holds the third place only while it is pending; once it fails, 2 images
    // remain and there is room again.
    model.addImageFile(file("bad.png", Bytes{'n', 'o'}));
    EXPECT_FALSE(model.canAddImage());
    background.runAll();
    EXPECT_EQ(model.message(), notAnImage);
    EXPECT_TRUE(model.canAddImage());
}

TEST_F(FeedbackModelTest, SendingChecksPostsOnceAndWordsEachOutcome) {
    {
        FeedbackModel model(FeedbackReport::Kind::bug, settings, services());
        model.send();
        EXPECT_EQ(model.message(), "Add a short title.");
        model.setTitle("   ");
        EXPECT_FALSE(model.message()) << "typing clears the message";
        // Spaces count as content for isEmpty(), yet send() still treats such a title as missing.
        EXPECT_FALSE(model.isEmpty());
        model.send();
        EXPECT_EQ(model.message(), "Add a short title.");
        model.setTitle("Title");
        model.send();
        EXPECT_EQ(model.message(), "Describe what happened or what you’d like.");
        EXPECT_TRUE(transport->bodies.empty());
        EXPECT_FALSE(model.isSending());
    }
    {
        Queue background;
        FeedbackModel model(FeedbackReport::Kind::bug, settings, services(&background));
        fill(model);
        model.send();
        // The second call falls while the first is under way and must not queue another report;
        // the count of bodies below proves it.
        model.send();
        EXPECT_TRUE(model.isSending());
        EXPECT_FALSE(model.canAddImage());
        model.addImageFile(png("late.png"));
        // No image is attached at this point; while a report is being sent, adding is refused with
        // the same message as a full list.
        EXPECT_EQ(model.message(), tooMany);
        // Set after send() and still in time, because the transport is reached only when the
        // queued work runs.
        transport->statuses = {429};
        background.runAll();
        EXPECT_EQ(transport->bodies.size(), 1u);
        EXPECT_FALSE(model.isSending());
        EXPECT_EQ(model.message(), "You’ve sent several reports today. Please try again tomorrow.");
        // A refused report keeps what was typed, so the user can send it again.
        EXPECT_EQ(model.title(), "Crash on copy");
        transport->statuses = {200};
        model.send();
        background.runAll();
        EXPECT_EQ(transport->bodies.size(), 2u);
        EXPECT_TRUE(model.sent());
        EXPECT_FALSE(model.message());
        // Once a report has gone through, a further send() posts nothing: the count stays at 2.
        model.send();
        background.runAll();
        EXPECT_EQ(transport->bodies.size(), 2u);
    }
    // A missing status leaves the transport's queue empty, which makes it throw. The redirect,
    // 302, is treated like a server error and is not followed.
    const std::vector<std::pair<std::optional<int>, std::string>> outcomes = {
        {400, "The server couldn’t accept this report. Shorten it and try again."},
        {500, "The server isn’t available right now. Try again in a moment."},
        {302, "The server isn’t available right now. Try again in a moment."},
        {std::nullopt, "There’s no connection to the server. Check the internet connection and try again."},
    };
    for (const auto& [status, text] : outcomes) {
        FeedbackModel model(FeedbackReport::Kind::bug, settings, services());
        fill(model);
        transport->statuses.clear();
        if (status) transport->statuses.push_back(*status);
        model.send();
        EXPECT_EQ(model.message(), text);
        EXPECT_FALSE(model.sent());
    }
    transport->server = false;
    FeedbackModel model(FeedbackReport::Kind::bug, settings, services());
    fill(model);
    model.send();
    EXPECT_EQ(model.message(), "This build of Varomel has no server to send reports to.");
    EXPECT_FALSE(model.sent());
}

TEST_F(FeedbackModelTest, ReportCarriesTheFormAndClosingWhileSendingDropsTheResult) {
    Queue background;
    // Held by pointer so that the test can destroy the model while its report is still queued.
    auto model = std::make_unique<FeedbackModel>(FeedbackReport::Kind::feature, settings, services(&background));
    fill(*model);
    model->setEmail("  me@example.org ");
    model->send();
    model.reset();
    transport->statuses = {200};
    background.runAll();  // the report still goes; nobody is told
    ASSERT_EQ(transport->bodies.size(), 1u);
    const auto& body = transport->bodies[0];
    EXPECT_EQ(body["kind"], "feature");
    // The spaces typed around the address are trimmed before sending.
    EXPECT_EQ(body["email"], "me@example.org");
    EXPECT_EQ(body["appVersion"], FeedbackModel::appVersion());
    EXPECT_EQ(body["system"], FeedbackModel::system());
    EXPECT_EQ(body["locale"], L10n::bundle()->language());
    // The identifier is sent in lower case, whatever case the settings give it in.
    EXPECT_EQ(body["installId"], QString::fromStdString(settings->askInstallId().string()).toLower().toStdString());
}

TEST(FeedbackModelTexts, VersionAndSystem) {
    // These overloads take their input as arguments, so the results do not depend on the build or
    // the machine. An empty build number drops the brackets, and an empty version gives "dev".
    EXPECT_EQ(FeedbackModel::appVersion("1.4", "27"), "1.4 (27)");
    EXPECT_EQ(FeedbackModel::appVersion("1.4", ""), "1.4");
    EXPECT_EQ(FeedbackModel::appVersion("", ""), "dev");

    // Holds both names, so the result shows that PRETTY_NAME is preferred and its quotes are
    // removed.
    const std::string debian = "NAME=\"Debian GNU/Linux\"\nPRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\nID=debian\n";
    EXPECT_EQ(FeedbackModel::system(debian, "6.1.0", "x86_64"), "Debian GNU/Linux 12 (bookworm), x86_64");
    // Without a PRETTY_NAME the plain NAME is used, and the kernel version stays out of the text.
    EXPECT_EQ(FeedbackModel::system("NAME=Plain\n", "6.1.0", "arm64"), "Plain, arm64");
    // Absent text and empty text end the same way: "Linux" with the kernel version takes the place
    // of the name.
    EXPECT_EQ(FeedbackModel::system(std::nullopt, "6.1.0", "x86_64"), "Linux 6.1.0, x86_64");
    EXPECT_EQ(FeedbackModel::system("", "6.1.0", "x86_64"), "Linux 6.1.0, x86_64");
}

}  // namespace
