#pragma once

#include "core/model/Path.h"
#include "core/settings/Settings.h"
#include "core/text/TextFile.h"

#include <QWidget>

#include <cstdint>
#include <string>
#include <vector>

class QButtonGroup;
class QPlainTextEdit;

namespace varomel::app {

class ElidedLabel;
class FindBar;

// A file shown read-only, as text or as a hex dump, in a window of its own. Only the first
// 8 MiB are read, once, when the window is made. Each path has at most one viewer.
class ViewerWindowController : public QWidget {
    Q_OBJECT
public:
    enum class Mode { text, hex };

    static constexpr std::int64_t shownLimit = 8'388'608;
    static constexpr std::size_t hexLimit = 1'048'576;

    // Brings the viewer of `url` to the front, or opens a new one. Paths are compared as given:
    // two spellings of one file open two viewers.
    static ViewerWindowController* open(const Path& url, std::shared_ptr<Settings> settings);
    // The open viewers, oldest first.
    static const std::vector<ViewerWindowController*>& openViewers();

    ~ViewerWindowController() override;

    const Path& url() const { return url_; }
    Mode mode() const;
    void setMode(Mode mode);
    bool isTruncated() const { return truncated_; }
    std::size_t byteCount() const { return data_.size(); }
    QString infoText() const;
    QPlainTextEdit* textView() const { return textView_; }
    FindBar* findBar() const { return findBar_; }

protected:
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    ViewerWindowController(Path url, std::shared_ptr<Settings> settings);
    void buildUI();
    void load();
    void render();

    Path url_;
    std::vector<std::uint8_t> data_;
    TextClassification classification_ = TextClassification::binary();
    bool truncated_ = false;
    ElidedLabel* infoLabel_ = nullptr;
    QButtonGroup* modeControl_ = nullptr;
    QPlainTextEdit* textView_ = nullptr;
    FindBar* findBar_ = nullptr;
};

}  // namespace varomel::app
