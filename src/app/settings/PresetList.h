#pragma once

#include <QString>
#include <QWidget>

#include <optional>
#include <string>
#include <vector>

class QLabel;
class QVBoxLayout;

namespace varomel::app {

// The edits of a preset list, for any preset type with `name`. Each gives the list to write
// back, or none when the edit does nothing (an index the list no longer has, a blank name).
namespace PresetEdits {

// The name without spaces and tabs at its ends; line breaks stay.
std::string trimmedName(const std::string& text);

template <typename T>
std::optional<std::vector<T>> renamed(std::vector<T> list, int index, const std::string& text) {
    auto name = trimmedName(text);
    if (name.empty() || index < 0 || index >= static_cast<int>(list.size())) return std::nullopt;
    list[static_cast<std::size_t>(index)].name = name;
    return list;
}

template <typename T>
std::optional<std::vector<T>> moved(std::vector<T> list, int index, int offset) {
    int target = index + offset;
    int count = static_cast<int>(list.size());
    if (index < 0 || index >= count || target < 0 || target >= count) return std::nullopt;
    std::swap(list[static_cast<std::size_t>(index)], list[static_cast<std::size_t>(target)]);
    return list;
}

template <typename T>
std::optional<std::vector<T>> deleted(std::vector<T> list, int index) {
    if (index < 0 || index >= static_cast<int>(list.size())) return std::nullopt;
    list.erase(list.begin() + index);
    return list;
}

}  // namespace PresetEdits

// One shown preset.
struct PresetRow {
    std::string id;
    std::string name;
    std::string detail;
    bool operator==(const PresetRow&) const = default;
};

// A list of saved presets: a name field, a one-line description, and buttons to move a preset up
// or down and to delete it. It shows rows and reports what the user asks; the owner edits the
// list (PresetEdits) and shows the result. Rows keep their widgets while the presets stay the
// same ones in the same order, so typing in a name field is never interrupted.
class PresetList : public QWidget {
    Q_OBJECT
public:
    explicit PresetList(const std::string& emptyText, QWidget* parent = nullptr);

    void setRows(const std::vector<PresetRow>& rows);

Q_SIGNALS:
    void nameEdited(int index, const QString& text);
    void moveRequested(int index, int offset);
    void deleteRequested(int index);

private:
    void rebuild();

    std::vector<PresetRow> rows_;
    QLabel* empty_ = nullptr;
    QWidget* rowsBox_ = nullptr;
    QVBoxLayout* layout_ = nullptr;
};

}  // namespace varomel::app
