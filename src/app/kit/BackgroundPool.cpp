#include "app/kit/BackgroundPool.h"

#include <QCoreApplication>
#include <QThreadPool>

#if defined(__SANITIZE_THREAD__)
#define VAROMEL_VISIBLE_HAND_OVER 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define VAROMEL_VISIBLE_HAND_OVER 1
#endif
#endif

#ifdef VAROMEL_VISIBLE_HAND_OVER
#include <condition_variable>
#include <memory>
#include <mutex>
#include <unordered_set>
#include <utility>

// ThreadSanitizer's runtime: accesses between the two calls go unchecked.
extern "C" void __tsan_ignore_thread_begin();
extern "C" void __tsan_ignore_thread_end();
#endif

namespace varomel::app {

QThreadPool& backgroundPool() {
    static QThreadPool* pool = [] {
        auto* p = new QThreadPool();  // lives as long as the process
        p->setMaxThreadCount(16);
        p->setExpiryTimeout(30000);
        // Work still running when the application object goes must not outlive the data it uses
        // (string tables, collators): queued work is dropped and running work waited for.
        qAddPostRoutine([] {
            backgroundPool().clear();
            backgroundPool().waitForDone();
        });
        return p;
    }();
    return *pool;
}

#ifdef VAROMEL_VISIBLE_HAND_OVER
namespace {

// Qt passes a closure to another thread under its own locks, and ThreadSanitizer cannot see them
// (Qt is not built with it): it would take everything the work reads as a race with the thread
// that prepared it. So in such a build Qt carries only a pointer to the work, and the work is
// handed over a second time under a lock of ours: the sending thread registers it once Qt has
// taken the closure (Qt's own allocation of it included), and the receiving thread waits for
// that before it touches anything. The wait is over at once but for a few instructions.
struct HandOvers {
    std::mutex lock;
    std::condition_variable arrived;
    std::unordered_set<const void*> sent;
};

HandOvers& handOvers() {
    static auto* instance = new HandOvers();  // lives as long as the process, as the pool does
    return *instance;
}

struct HandOver {
    std::function<void()> work;
};

// The pointer Qt carried, read where ThreadSanitizer does not look: Qt copied it into place
// under the locks it cannot see. What it points to is read only after the wait below.
HandOver* carried(HandOver* const& pointer) {
    __tsan_ignore_thread_begin();
    HandOver* value = pointer;
    __tsan_ignore_thread_end();
    return value;
}

void sent(HandOver* handOver) {
    auto& all = handOvers();
    {
        std::lock_guard guard(all.lock);
        all.sent.insert(handOver);
    }
    all.arrived.notify_all();
}

// Waits until the sending thread has let go of the hand-over, then takes it.
std::unique_ptr<HandOver> received(HandOver* handOver) {
    auto& all = handOvers();
    std::unique_lock guard(all.lock);
    all.arrived.wait(guard, [&] { return all.sent.count(handOver) > 0; });
    all.sent.erase(handOver);
    return std::unique_ptr<HandOver>(handOver);
}

// What Qt carries to the receiver's thread. Qt may also drop it unrun (its receiver went first,
// or the application is closing) and free it on that thread: the hand-over is then received all
// the same, so that the freeing is seen to come after the sending.
class Carrier {
public:
    explicit Carrier(HandOver* handOver) : handOver_(handOver) {}
    Carrier(Carrier&& other) noexcept : handOver_(std::exchange(other.handOver_, nullptr)) {}
    Carrier(const Carrier&) = delete;
    Carrier& operator=(const Carrier&) = delete;
    Carrier& operator=(Carrier&&) = delete;
    ~Carrier() {
        if (HandOver* handOver = carried(handOver_)) received(handOver);
    }
    void operator()() {
        auto handOver = received(carried(handOver_));
        handOver_ = nullptr;
        handOver->work();
    }

private:
    HandOver* handOver_;
};

}  // namespace

void runInBackground(std::function<void()> work) {
    // The pool drops work unrun only when the application ends, after the last window has gone.
    auto* handOver = new HandOver{std::move(work)};
    backgroundPool().start([handOver] { received(carried(handOver))->work(); });
    sent(handOver);
}

void runOnThreadOf(QObject* receiver, std::function<void()> work) {
    // Qt would free the carrier here and now, before the hand-over is sent.
    if (!receiver) return;
    auto* handOver = new HandOver{std::move(work)};
    QMetaObject::invokeMethod(receiver, Carrier(handOver), Qt::QueuedConnection);
    sent(handOver);
}
#else
void runInBackground(std::function<void()> work) { backgroundPool().start(std::move(work)); }

void runOnThreadOf(QObject* receiver, std::function<void()> work) {
    QMetaObject::invokeMethod(receiver, std::move(work), Qt::QueuedConnection);
}
#endif

}  // namespace varomel::app
