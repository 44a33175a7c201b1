/*
 * Takes the feedback form through its whole life against recording servers that stand in for the
 * real one. A first form is sent empty, given a bad and a large image, then sent properly, and the
 * recorded body is examined as JSON. A second form meets a refusal and is closed with the discard
 * question answered both ways. The window and its model can disappear during a wait, so they are
 * held in QPointers and tested again afterwards.
 */
#include "app/commands/CommandRouter.h"
#include "app/commands/Commands.h"
#include "app/kit/Dialogs.h"
#include "app/selftest/FakeServers.h"
#include "app/selftest/SelfTest.h"
#include "app/selftest/SelfTestPrimitives.h"
#include "app/selftest/SelfTestReport.h"
#include "app/tools/FeedbackModel.h"
#include "app/tools/FeedbackWindowController.h"
#include "core/localization/L10n.h"
#include "core/model/Base64.h"

#include <QAction>
#include <QBuffer>
#include <QDialog>
#include <QImage>
#include <QPainter>
#include <QPointer>

#include <algorithm>
#include <memory>
#include <set>

namespace varomel::app::SelfTest {

namespace {

// The planted fault: the report goes out with one member more than the form gives it.
class ExtraKeyTransport : public ServerTransport {
public:
    explicit ExtraKeyTransport(std::shared_ptr<ServerTransport> next) : next_(std::move(next)) {}
    // Passes the body on with one member added and returns the next server's response, so the form
    // notices nothing. The comparison of keys in feedbackChecks then finds deviceName and fails,
    // which proves that it can.
    ServerResponse send(const std::vector<std::uint8_t>& body, const CancellationToken& cancellation) override {
        // The last argument turns exceptions off: a body that isn't JSON gives a discarded value
        // and is forwarded byte for byte.
        auto json = nlohmann::json::parse(body.begin(), body.end(), nullptr, false);
        if (json.is_object()) json["deviceName"] = "self-test";
        const std::string text = json.is_discarded() ? std::string(body.begin(), body.end()) : json.dump();
        return next_->send({text.begin(), text.end()}, cancellation);
    }

private:
    std::shared_ptr<ServerTransport> next_;
};

// Whatever the group installs, the server that was in place before it comes back.
class TransportRestore {
public:
    // The server is read from the member standIns_, since the parameter has been moved from by
    // then. This relies on standIns_ being declared before before_.
    explicit TransportRestore(StandIns standIns) : standIns_(std::move(standIns)), before_(standIns_.feedbackServer()) {}
    ~TransportRestore() { standIns_.setFeedbackServer(before_); }
    TransportRestore(const TransportRestore&) = delete;
    TransportRestore& operator=(const TransportRestore&) = delete;

private:
    StandIns standIns_;
    std::shared_ptr<ServerTransport> before_;
};

// The recording server is last in the chain either way, so it stores the body as it would have
// left, including a planted member.
void install(StandIns& standIns, const std::shared_ptr<RecordingServer>& server) {
    if (plantedFault() == Fault::feedbackExtraKey) standIns.setFeedbackServer(std::make_shared<ExtraKeyTransport>(server));
    else standIns.setFeedbackServer(server);
}

// A picture larger than the form sends: 3000 × 1500, teal with a white block. BMP bytes, which
// are not compressed, so shrinking really has to happen.
std::vector<std::uint8_t> largePicture() {
    // Even at three bytes a pixel this is 3000 × 1500 × 3 = 13,500,000 bytes, far above the
    // 900,000 allowed further down.
    QImage image(3000, 1500, QImage::Format_RGB32);
    image.fill(QColor(0x30, 0xb0, 0xc7));
    QPainter painter(&image);
    painter.fillRect(200, 200, 800, 400, Qt::white);
    // Painting has to be finished before the image is read for saving.
    painter.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, "BMP")) return {};
    return {bytes.begin(), bytes.end()};
}

std::vector<std::uint8_t> bytesOf(const std::string& text) { return {text.begin(), text.end()}; }

}  // namespace

Task<> feedbackChecks(Context context) {
    bool bug = false, feature = false;
    for (QAction* item : menuItems(context.window, L("Help"))) {
        if (menuTitle(item) == L("Report a Bug…")) bug = true;
        if (menuTitle(item) == L("Request a Feature…")) feature = true;
    }
    check(bug && feature, "Help has Report a Bug… and Request a Feature…");

    // Created before the first install, so that it remembers the server the run started with. Its
    // destructor also covers the early co_return paths.
    TransportRestore restoreTransport(context.standIns);
    // The question whether to discard a report is answered by the run's automation, as every
    // question of the application's windows is.
    context.controller->router().dispatch(Commands::requestFeature);
    // Both are asked for right after the dispatch, so the command has to open the window before it
    // returns.
    QPointer<QDialog> window = FeedbackWindowController::window();
    QPointer<FeedbackModel> form = FeedbackWindowController::model();
    if (!window || !form) {
        fail("The feedback window opens");
        co_return;
    }
    check(form->kind() == FeedbackReport::Kind::feature && window->isVisible(),
          "Request a Feature… opens the form for a feature request");

    auto first = std::make_shared<RecordingServer>(200);
    install(context.standIns, first);
    form->send();
    // There is no wait here: the form has to refuse at once, before anything reaches the server.
    check(!first->sent() && form->message().has_value(), "An empty form isn’t sent; it says what is missing");

    // The form was opened for a feature request; the switch is seen again in the sent report,
    // whose kind must be "bug".
    form->setKind(FeedbackReport::Kind::bug);
    form->setTitle("Copy stops on a network volume");
    form->setDetails("Copying 2 GB to an SMB share stops at 40%.");
    check(!form->message(), "Typing clears the message about what was missing");

    // Images are read on a worker; each check waits for the form to settle first. Shrinking the
    // large picture is seconds of processor time on a machine busy with other work, and the wait
    // only guards against a preparation that never ends, so it is long.
    form->addImage(bytesOf("not an image"));
    // A form that has gone ends the wait at once, and the check after it then fails instead of
    // using a dead object.
    co_await waitUntil(30, [&] { return !form || form->pendingImages() == 0; });
    check(form && form->images().empty() && form->message() == L("That file isn’t an image Varomel can read."),
          "A file that isn’t an image is refused");

    if (form) form->addImage(largePicture());
    // Having nothing pending could also mean that the picture was refused, so the wait asks for an
    // image in the list too.
    co_await waitUntil(30, [&] { return !form || (form->pendingImages() == 0 && !form->images().empty()); });
    // The absent message shows that a good image also clears the complaint about the bad one.
    check(form && form->images().size() == 1 && !form->message(), "An added image is shown as a thumbnail");

    if (form && !form->images().empty()) {
        const auto& data = form->images().front().image.data;
        const QImage sent = QImage::fromData(data.data(), static_cast<int>(data.size()));
        // The limits include their ends: 2000 pixels and 900,000 bytes still pass. Data that
        // QImage can't decode here is not measured.
        if (!sent.isNull())
            check(sent.width() < 2001 && data.size() < 900001,
                  "A large image is shrunk before it is sent (" + std::to_string(sent.width()) + " px wide, " +
                      std::to_string(data.size()) + " bytes)");
    }

    if (window) window->setPalette(QPalette());
    // The pause gives the window time to repaint in the new palette before the picture is taken.
    co_await wait(0.3);
    if (window) snapshot(window, outputFolder() / "snapshot-feedback-light.png");
    if (window) window->setPalette(darkPalette());
    co_await wait(0.3);
    if (window) snapshot(window, outputFolder() / "snapshot-feedback-dark.png");

    if (form) form->send();
    check(co_await waitUntil(5, [&] { return form && form->sent(); }), "A filled-in report is sent and thanked");

    // When nothing was recorded, the empty body fails to parse and is replaced by an empty object.
    // The checks below then fail with a message, whereas value() would throw on anything but an
    // object.
    const auto body = first->sent().value_or(std::vector<std::uint8_t>{});
    auto report = nlohmann::json::parse(body.begin(), body.end(), nullptr, false);
    if (!report.is_object()) report = nlohmann::json::object();
    std::vector<std::string> keys;
    for (const auto& member : report.items()) keys.push_back(member.key());  // in key order
    // The sets must be equal, so a missing member fails the check just as an additional one does.
    const std::set<std::string> expected{"installId", "kind",   "title",  "details", "email",
                                         "appVersion", "system", "locale", "images"};
    // The email has to be present and null. contains comes first because operator[] on a JSON
    // object that isn't const would insert a null member for a missing key, and the test would
    // pass wrongly.
    check(std::set<std::string>(keys.begin(), keys.end()) == expected && report.value("kind", "") == "bug" &&
              report.contains("email") && report["email"].is_null(),
          "Only the report, its images, the versions and a random install ID are sent (" + listText(keys) + ")");

    const auto images = report.value("images", nlohmann::json::array());
    bool imageSent = false;
    // Exactly two members are allowed, so nothing else about the file, such as its name, can
    // travel along. The types are tested before get, which throws when the value isn't a string.
    if (images.is_array() && images.size() == 1 && images[0].is_object() && images[0].size() == 2 &&
        images[0].contains("type") && images[0].contains("data") && images[0]["type"].is_string() &&
        images[0]["data"].is_string())
        imageSent = Base64::decode(images[0]["data"].get<std::string>()).has_value();
    check(imageSent, "The image is sent as base64 with its type");

    if (window) window->close();
    check(co_await waitUntil(5, [] { return FeedbackWindowController::window() == nullptr; }), "Close closes the window");

    // The first window is gone, so both pointers have to be fetched anew for the second form.
    context.controller->router().dispatch(Commands::reportBug);
    window = FeedbackWindowController::window();
    form = FeedbackWindowController::model();
    if (!window || !form) {
        fail("The feedback window opens again");
        co_return;
    }
    // 429 is HTTP's status for too many requests, which the form has to turn into the message
    // about the daily limit.
    auto second = std::make_shared<RecordingServer>(429);
    install(context.standIns, second);
    check(form->images().empty(), "A new form starts without the last report’s images");

    form->setTitle("Another");
    form->setDetails("Another report.");
    form->send();
    const std::string limit = L("You’ve sent several reports today. Please try again tomorrow.");
    const bool explained = co_await waitUntil(5, [&] { return form && form->message() == limit; });
    check(explained && form && !form->sent(), "The daily limit is explained; the text stays");

    // Counts the discard questions recorded so far. Comparing counts tells a new question from one
    // asked earlier in the run.
    const auto asked = [&] {
        const auto& alerts = context.automation->alerts;
        return std::count(alerts.begin(), alerts.end(), L("Discard this report?"));
    };
    const auto askedBefore = asked();
    // The answer has to be in place before close, which raises the question. False stands for
    // Cancel and true for Discard.
    context.automation->confirmResponses = {false};
    if (window) window->close();
    // Gives a close that is carried out late the time to happen, so that a window still visible
    // afterwards really was kept.
    co_await wait(0.1);
    check(asked() == askedBefore + 1 && window && window->isVisible() && form && form->title() == "Another",
          "Closing a report that wasn’t sent asks first, and Cancel keeps it");
    context.automation->confirmResponses = {true};
    if (window) window->close();
    // Two more than at the start: one question from the cancelled close and one from this one.
    check(co_await waitUntil(5, [] { return FeedbackWindowController::window() == nullptr; }) &&
              asked() == askedBefore + 2,
          "Discard closes it");
}

}  // namespace varomel::app::SelfTest
