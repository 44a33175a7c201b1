// varomel-bench-app ask-matching DIR: the Ask panel of an offscreen window previews a plan that
// copies every item of DIR to the other pane, then the user types one more character into
// "Files matching:". Prints the time to the first preview, the time from the keystroke to its
// preview, how long the keystroke itself held the UI thread, and the longest time the UI thread
// answered nothing meanwhile.
#include "../driver/Commands.h"
#include "OffscreenApplication.h"

#include "app/ask/AskModel.h"
#include "app/ask/AskView.h"
#include "core/listing/DirectoryReader.h"
#include "core/server/ServerTransport.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <cstdio>
#include <memory>
#include <stdexcept>
#include <string>

namespace varomel::bench {
namespace {

// The server's reply, always the same: copy the text files to the other pane.
struct FixedReply : ServerTransport {
    ServerResponse send(const std::vector<std::uint8_t>&, const CancellationToken&) override {
        const std::string body =
            R"({"intent": {"operation": "copy", "patterns": ["*.txt"], "destination": "otherPane"}})";
        return {200, {body.begin(), body.end()}};
    }
};

// The longest time between two turns of the UI thread's event loop.
class Stalls : public QObject {
public:
    Stalls() {
        timer_.setInterval(0);
        QObject::connect(&timer_, &QTimer::timeout, this, [this] {
            const double now = double(clock_.nsecsElapsed()) / 1e6;
            if (now - last_ > longest_) longest_ = now - last_;
            last_ = now;
        });
        clock_.start();
        timer_.start();
    }
    void reset() {
        last_ = double(clock_.nsecsElapsed()) / 1e6;
        longest_ = 0;
    }
    double longest() const { return longest_; }

private:
    QTimer timer_;
    QElapsedTimer clock_;
    double last_ = 0, longest_ = 0;
};

int askMatching(const std::vector<std::string>& args) {
    if (args.empty()) throw std::runtime_error("ask-matching: no folder given");
    auto application = offscreenApplication();

    const Path folder = args[0];
    AskContext context;
    context.left = folder;
    context.right = folder.parent_path();
    context.home = folder.parent_path();
    std::vector<FlatPath> items;
    for (const auto& item : DirectoryReader::read(folder, false)) items.push_back(item.url());
    context.leftItems = std::move(items);

    auto settings = std::make_shared<Settings>();
    settings->registerDefaults();
    settings->setAskEnabled(true);
    auto services = app::AskModel::defaultServices();
    services.transport = [] { return std::make_shared<FixedReply>(); };
    app::AskModel model(folder, settings, services);
    model.context = [&context] { return context; };
    app::AskView view(&model);
    view.resize(400, 700);
    view.show();
    QApplication::processEvents();

    auto waitFor = [](const std::function<bool()>& done) {
        QElapsedTimer guard;
        guard.start();
        while (!done()) {
            if (guard.elapsed() > 120000) throw std::runtime_error("ask-matching: no preview came");
            QApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
        }
    };
    Stalls stalls;
    QElapsedTimer timer;
    timer.start();
    model.setRequest("copy the text files to the other pane");
    model.submit();
    waitFor([&] { return model.plan() && !model.isAsking(); });
    const double firstPreview = double(timer.nsecsElapsed()) / 1e6;
    const std::size_t matched = model.plan()->items.size();

    QApplication::processEvents();
    stalls.reset();
    timer.restart();
    model.setPatterns("*.txt*");
    const double keyHeld = double(timer.nsecsElapsed()) / 1e6;
    waitFor([&] { return model.plan() && model.plan()->patterns == "*.txt*"; });
    const double keystroke = double(timer.nsecsElapsed()) / 1e6;
    QApplication::processEvents();
    std::printf("items=%zu bytes=0 failures=0 first_preview_ms=%.1f keystroke_ms=%.1f key_held_ms=%.1f "
                "longest_stall_ms=%.1f\n",
                matched, firstPreview, keystroke, keyHeld, stalls.longest());
    return 0;
}

Register askMatchingCommand({"ask-matching", "DIR", askMatching});

}  // namespace
}  // namespace varomel::bench
