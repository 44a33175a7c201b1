#include "app/tools/EditorDocument.h"

#include <QPlainTextDocumentLayout>
#include <QPlainTextEdit>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextOption>

#include <algorithm>

namespace varomel::app {

namespace {

// Lines go in a run at a time, cut after a line feed, so that no character is split and the
// caller hears of the progress and may stop between runs.
constexpr std::size_t kRun = 1 << 20;
constexpr int kMargin = 6;

}  // namespace

QTextDocument* EditorDocument::make(const std::string& text, const QFont& font,
                                    const std::function<bool(double share)>& progress) {
    auto* document = new QTextDocument();
    document->setUndoRedoEnabled(false);
    document->setDefaultFont(font);
    document->setDocumentMargin(kMargin);
    QTextOption option = document->defaultTextOption();
    option.setWrapMode(QTextOption::NoWrap);
    document->setDefaultTextOption(option);
    QTextCursor end(document);
    for (std::size_t start = 0; start < text.size();) {
        std::size_t stop = std::min(text.size(), start + kRun);
        if (stop < text.size()) {
            const std::size_t feed = text.find('\n', stop);
            stop = feed == std::string::npos ? text.size() : feed + 1;
        }
        end.insertText(QString::fromUtf8(text.data() + start, static_cast<qsizetype>(stop - start)));
        start = stop;
        if (progress && !progress(static_cast<double>(start) / static_cast<double>(text.size()))) {
            delete document;
            return nullptr;
        }
    }
    document->setUndoRedoEnabled(true);
    document->setModified(false);
    return document;
}

void EditorDocument::install(QTextDocument* document, QPlainTextEdit* view) {
    // The layout is made here, on the view's thread: the worker never measured a line.
    document->setDocumentLayout(new QPlainTextDocumentLayout(document));
    document->setParent(view);
    view->setDocument(document);
}

}  // namespace varomel::app
