#pragma once

#include "core/model/FileItem.h"

#include <QImage>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <vector>

class QLabel;
class QPlainTextEdit;
class QStackedWidget;

namespace varomel::app {

class FileTableView;

// What the preview shows of one item: a picture, the start of a text, or the item's details,
// with a line that says why when the item could not be shown.
struct PreviewContent {
    enum class Kind { image, text, details };
    Kind kind = Kind::details;
    QImage image;
    QString text;     // the text's start, or the details (one per line)
    QString message;  // why only the details show; empty otherwise

    // Reads the item without ever blocking: a pipe, device or socket is not opened, an image
    // is measured from its header and refused before decoding when it would take too much
    // memory, and a text shows its first 64 KiB. `fit` is the most the picture is shown at.
    static PreviewContent load(const FileItem& item, QSize fit);
};

// The one preview window of the application: it shows the item a pane hands it and follows that
// pane's selection. It never takes the keyboard focus, so the arrow keys keep moving through the
// list; reading runs off the UI thread and only the newest answer is shown.
class PreviewWindow : public QWidget {
    Q_OBJECT
public:
    // The window for panes in `window`, made on first use; existing() never makes one.
    static PreviewWindow* shared(QWidget* window);
    static PreviewWindow* existing();

    // The list whose selection the window follows; Up and Down typed into the window go there.
    void setController(FileTableView* table) { controller_ = table; }
    FileTableView* controller() const { return controller_; }

    // Shows the first of `items` (nothing changes when there are none).
    void showItems(const std::vector<FileItem>& items);
    // The item shown or being read, and whether its reading has ended.
    const std::optional<FileItem>& item() const { return item_; }
    bool isReading() const { return reading_; }
    const PreviewContent& content() const { return content_; }

Q_SIGNALS:
    void contentShown();

protected:
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    explicit PreviewWindow(QWidget* window);
    void present(PreviewContent content);
    void fitImage();

    QPointer<FileTableView> controller_;
    QLabel* name_;
    QStackedWidget* pages_;
    QLabel* picture_;
    QPlainTextEdit* text_;
    QLabel* details_;
    QLabel* message_;
    std::optional<FileItem> item_;
    PreviewContent content_;
    bool reading_ = false;
    long long generation_ = 0;
};

}  // namespace varomel::app
