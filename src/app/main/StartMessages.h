#pragma once

#include <QString>
#include <QtGlobal>

#include <vector>

namespace varomel::app {

// Qt ends the process when no platform can start, which for a user means there is no display to
// show a window on, and it says so in several lines of advice to reinstall. While the application
// object is made, its messages are held back: a fatal one becomes one line of ours and exit status
// 1; the others go on to Qt's own handler once the application exists (release()).
class StartMessages {
public:
    StartMessages();
    ~StartMessages();
    StartMessages(const StartMessages&) = delete;
    StartMessages& operator=(const StartMessages&) = delete;
    void release();

private:
    struct Message {
        QtMsgType type;
        const char* file;
        int line;
        const char* function;
        const char* category;
        QString text;
    };
    static void hold(QtMsgType type, const QMessageLogContext& context, const QString& text);
    static inline StartMessages* instance_ = nullptr;
    QtMessageHandler previous_ = nullptr;
    std::vector<Message> held_;
};

}  // namespace varomel::app
