#pragma once

#include "core/model/CancellationToken.h"
#include "core/model/FileItem.h"
#include "core/operations/OperationContext.h"
#include "core/tools/FolderSize.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace varomel::app {

class PaneViewController;

// What a pane measures off the UI thread: the sizes of the folders the user asks for, shown in
// the Size column as each is known, and the free space of the shown folder's volume on the status
// line. Owned by its pane; UI thread only.
class PaneSizes {
public:
    struct Capacity {
        std::optional<std::int64_t> available;
        std::optional<std::int64_t> total;
    };
    // What the sizes are read with, each on a background thread.
    struct System {
        // How one folder is measured; none when cancelled.
        std::function<std::optional<FolderSize::Result>(const Path& folder, const OperationContext& context)> measureFolder;
        // How the capacity of a folder's volume is read.
        std::function<Capacity(const Path& folder)> readCapacity;
        // The folder walk and the volume's own figures.
        static System defaults();
    };

    PaneSizes(PaneViewController& pane, System system);
    ~PaneSizes();

    // Measures the folders among `items` one after another in the background and shows each size
    // as it is known. A second run cancels the first; sizes that arrive after their tab stopped
    // being shown are dropped.
    void measure(const std::vector<FileItem>& items);
    bool isMeasuring() const { return token_ && !token_->isCancelled() && measuring_; }

    // The free space of the shown folder's volume, read off the UI thread.
    void updateFreeSpace();
    // The status line's space text and its tool tip for the capacities of a volume.
    struct SpaceText {
        std::string text;
        std::string toolTip;
        bool operator==(const SpaceText&) const = default;
    };
    static SpaceText spaceText(std::optional<std::int64_t> available, std::optional<std::int64_t> total);

private:
    PaneViewController& pane_;
    System system_;
    std::shared_ptr<CancellationToken> token_;
    bool measuring_ = false;
};

}  // namespace varomel::app
