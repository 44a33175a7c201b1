/*
 * Swaps in a message handler and later plays back what it held. Qt calls a plain function, so
 * `hold` finds its object through `instance_`. `release` clears that pointer, which makes the
 * destructor's second call do nothing.
 */
#include "app/main/StartMessages.h"

#include "core/localization/L10n.h"

#include <cstdio>
#include <cstdlib>
#include <string>

namespace varomel::app {

StartMessages::StartMessages() {
    instance_ = this;
    previous_ = qInstallMessageHandler(&StartMessages::hold);
}

StartMessages::~StartMessages() { release(); }

void StartMessages::release() {
    if (instance_ != this) return;
    qInstallMessageHandler(previous_);
    instance_ = nullptr;
    for (const auto& m : held_) {
        const QMessageLogContext context(m.file, m.line, m.function, m.category);
        if (previous_) previous_(m.type, context, m.text);
        else qt_message_output(m.type, context, m.text);
    }
    held_.clear();
}

void StartMessages::hold(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    if (type == QtFatalMsg) {
        const std::string line = "varomel: " + L("There is no display to show the window on: DISPLAY and "
                                                 "WAYLAND_DISPLAY name none that can be reached.") + "\n";
        std::fputs(line.c_str(), stderr);
        std::fflush(stderr);
        // Ends at once, with no destructors run and without printing what was held.
        std::_Exit(1);
    }
    // Only the text is copied: the context's strings must stay valid until `release`.
    instance_->held_.push_back({type, context.file, context.line, context.function, context.category, text});
}

}  // namespace varomel::app
