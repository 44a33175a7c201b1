#pragma once

#include "core/model/Path.h"
#include "core/model/Uuid.h"
#include "core/operations/ConflictChoice.h"
#include "core/settings/FolderGrants.h"
#include "core/settings/SettingsStore.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace varomel {

// The user's settings: the store they are kept in and the notice of their change, as one object.
// It is made once for the application and handed to every part that reads or writes a setting;
// a test makes its own over a store in memory. Nothing is cached: every read goes to the store
// and every write goes to it at once. Main thread only. The keys are in `Preferences`.
class Settings {
public:
    // Without a store of its own, a store in memory.
    explicit Settings(std::shared_ptr<SettingsStore> store = nullptr);

    Settings(const Settings&) = delete;
    Settings& operator=(const Settings&) = delete;

    SettingsStore& store() const { return *store_; }
    // The folders this process may open when it runs in a sandbox, remembered in the store.
    FolderGrants& folderGrants() { return grants_; }

    // Observers of the change notice, called synchronously by the writer after the new value is
    // in the store, with the key (of `Preferences`) of the setting that changed: one that follows
    // a few settings looks only at those.
    using ObserverId = std::uint64_t;
    using Observer = std::function<void(const std::string& key)>;
    ObserverId addObserver(Observer observer);
    // An observer told of every change, whichever setting it was.
    ObserverId addObserver(std::function<void()> observer);
    void removeObserver(ObserverId id);
    // Tells the observers that the setting under `key` changed. The setters below tell them
    // themselves; this is for whoever writes a value of its own to the store (the presets).
    void postDidChange(const std::string& key);

    void registerDefaults();

    std::vector<Path> favorites() const;
    void setFavorites(const std::vector<Path>& folders);
    bool isFavorite(const Path& folder) const;
    void addFavorites(const std::vector<Path>& folders);
    void removeFavorites(const std::vector<Path>& folders);

    std::vector<Path> recents() const;
    void setRecents(const std::vector<Path>& folders);
    void addRecent(const Path& folder);

    // The copy and move dialog's remembered policy for existing items; none means "Ask Me".
    std::optional<ConflictChoice> transferConflictPolicy() const;
    void setTransferConflictPolicy(std::optional<ConflictChoice> choice);

    // The Boolean settings. Each setter stores the value and tells the observers, also when the
    // value was already stored.
    bool showHiddenFiles() const;
    void setShowHiddenFiles(bool on);
    bool directoriesFirst() const;
    void setDirectoriesFirst(bool on);
    bool showKindColumn() const;
    void setShowKindColumn(bool on);
    bool comfortableRows() const;
    void setComfortableRows(bool on);
    bool showFunctionKeyBar() const;
    void setShowFunctionKeyBar(bool on);
    bool breakdownFollowsCursor() const;
    void setBreakdownFollowsCursor(bool on);
    bool watchDirectories() const;
    void setWatchDirectories(bool on);
    bool useExternalEditor() const;
    void setUseExternalEditor(bool on);
    bool mergeFolders() const;
    void setMergeFolders(bool on);
    bool showAskPanel() const;
    void setShowAskPanel(bool on);
    bool askEnabled() const;
    void setAskEnabled(bool on);

    std::optional<Path> externalEditor() const;
    void setExternalEditor(const std::optional<Path>& editor);

    // The interface language chosen in the settings, or none when the interface follows the system.
    std::optional<std::string> appLanguage() const;
    void setAppLanguage(const std::optional<std::string>& code);

    // The identifier sent with Ask requests and feedback; made and stored on first read.
    Uuid askInstallId();

private:
    std::vector<Path> pathList(const char* key) const;
    void storePathList(const char* key, const std::vector<Path>& folders);
    void setBoolAndPost(const char* key, bool on);

    std::shared_ptr<SettingsStore> store_;
    FolderGrants grants_{FolderGrants::processIsSandboxed()};
    std::map<ObserverId, Observer> observers_;
    ObserverId nextObserver_ = 0;
};

}  // namespace varomel
