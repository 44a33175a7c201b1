#pragma once

#include <QFont>

#include <functional>
#include <string>

class QPlainTextEdit;
class QTextDocument;

namespace varomel::app {

// The editor's text as a document ready for its text view, made on whatever thread calls: a
// large file's lines become blocks there, off the window's thread, and the view only takes the
// finished document. Plain-text layout, no wrapping, the view's font and margin, no undo step.
namespace EditorDocument {

// The text (line feeds only) in a new document without a parent, living on the calling thread.
// `progress` hears the share done (0 to 1) now and then and may answer false to stop: the
// document is then thrown away and the answer is nullptr.
QTextDocument* make(const std::string& text, const QFont& font, const std::function<bool(double share)>& progress);

// The document made by `make` given to the view: it becomes the view's own.
void install(QTextDocument* document, QPlainTextEdit* view);

}  // namespace EditorDocument

}  // namespace varomel::app
