/*
 * Builds the settings form once and from then on only refreshes it. A user's action goes to the
 * model, which stores it and emits changed(); redraw() then copies the model's state into the
 * widgets. Changes made elsewhere arrive through a PreferencesNotifier and end in the same
 * redraw(). The widgets therefore hold no state of their own, and redraw() may run at any time,
 * because setting a widget from code does not trigger the signals that are connected to user
 * actions here. The preset lists share one template, bind(), for both preset types.
 */
#include "app/settings/SettingsView.h"

#include "app/kit/Dialogs.h"
#include "app/kit/KeyText.h"
#include "app/kit/PlainText.h"
#include "app/kit/RoundedBox.h"
#include "app/settings/AskDisclosure.h"
#include "app/settings/PreferencesNotifier.h"
#include "app/settings/PresetList.h"
#include "core/help/KeyTable.h"
#include "core/localization/DisplayText.h"
#include "core/localization/L10n.h"
#include "core/settings/Preferences.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QSortFilterProxyModel>
#include <QVBoxLayout>
#include <QWheelEvent>

namespace varomel::app {

namespace {


QLabel* caption(const std::string& text, QWidget* parent) {
    auto* label = plainLabel(text, parent);
    label->setWordWrap(true);
    // A palette role instead of a fixed colour, so the caption follows the desktop's colour
    // scheme.
    label->setForegroundRole(QPalette::PlaceholderText);
    QFont f = label->font();
    // Relative to the label's own font: 10 points become 8.5.
    f.setPointSizeF(f.pointSizeF() * 0.85);
    label->setFont(f);
    return label;
}

// A section of the form: its header over a framed box; returns the box's layout.
QVBoxLayout* section(QVBoxLayout* form, const std::string& title, QWidget* parent) {
    auto* header = plainLabel(title, parent);
    QFont f = header->font();
    f.setBold(true);
    header->setFont(f);
    form->addWidget(header);
    auto* box = new RoundedBox(8, parent);
    box->setObjectName(QStringLiteral("settingsSection"));
    auto* rows = new QVBoxLayout(box);
    rows->setContentsMargins(12, 8, 12, 10);
    rows->setSpacing(6);
    // The box joins the form before it has any rows; the caller adds them to the returned layout,
    // and the box grows with them.
    form->addWidget(box);
    form->addSpacing(6);
    return rows;
}

// Folders, and the files that may be run.
class ProgramsOnly : public QSortFilterProxyModel {
public:
    using QSortFilterProxyModel::QSortFilterProxyModel;

protected:
    // The row and parent belong to the source model, so the file information is asked from that
    // model and not from the proxy. Folders must pass, or the user could not walk to a program in
    // another directory. With a source that is no file system model there is nothing to judge by,
    // and every row passes.
    bool filterAcceptsRow(int row, const QModelIndex& parent) const override {
        auto* files = qobject_cast<QFileSystemModel*>(sourceModel());
        if (!files) return true;
        const QFileInfo info = files->fileInfo(files->index(row, 0, parent));
        return info.isDir() || (info.isFile() && info.isExecutable());
    }
};

// The language changes only from the opened list, chosen there: on the closed box the keys that
// would step to another entry open the list instead, typed letters and the wheel do nothing. A
// stray key, or the wheel while scrolling the form, would otherwise pick a language and ask to
// restart.
class LanguageBox : public QComboBox {
public:
    using QComboBox::QComboBox;

protected:
    void keyPressEvent(QKeyEvent* event) override {
        switch (event->key()) {
        case Qt::Key_Up:
        case Qt::Key_Down:
        case Qt::Key_PageUp:
        case Qt::Key_PageDown:
        case Qt::Key_Home:
        case Qt::Key_End:
            // Only Ctrl and Meta are excluded: Down and Alt+Down open the list, while Ctrl+Down
            // leaves the switch and is ignored at the end.
            if (!(event->modifiers() & (Qt::ControlModifier | Qt::MetaModifier))) {
                event->accept();
                showPopup();
                return;
            }
            break;
        case Qt::Key_Space:
        case Qt::Key_F4:
        case Qt::Key_Select:
        case Qt::Key_Return:
        case Qt::Key_Enter:
        case Qt::Key_Escape:
        case Qt::Key_Tab:
        case Qt::Key_Backtab:
            // These keys do not step through the entries of a closed box, so the normal handling
            // is kept for them: opening the list, or passing the key on.
            return QComboBox::keyPressEvent(event);
        default:
            break;
        }
        // Ignored and not just swallowed, so the key travels on to the parent widgets. Typed
        // letters end here, which keeps the combo box's search by first letters from picking a
        // language.
        event->ignore();
    }
    // Ignoring the event hands it to the parent, so a scroll area around the form goes on
    // scrolling when the pointer passes over this box.
    void wheelEvent(QWheelEvent* event) override { event->ignore(); }
};

template <typename T>
std::vector<PresetRow> rows(const std::vector<T>& list) {
    std::vector<PresetRow> out;
    // The overload of describe() follows from the list's element type; a further preset type needs
    // its own overload, an id and a name.
    for (const auto& p : list) out.push_back({p.id.string(), p.name, SettingsView::describe(p)});
    return out;
}

}  // namespace

std::string SettingsView::describe(const RenamePreset& preset) {
    const auto& rule = preset.rule;
    auto text = rule.nameTemplate;
    // The template "[E]" is left out of the line. A name template "a" with the extension template
    // "[E]" shows as "a", with "txt" as "a.txt".
    if (rule.extensionTemplate != "[E]") text += "." + rule.extensionTemplate;
    return DisplayText::visibleText(text);
}

std::string SettingsView::describe(const SyncPreset& preset) {
    return DisplayText::displayPath(preset.left) + " ⇄ " + DisplayText::displayPath(preset.right);
}

SettingsView::SettingsView(SettingsModel* model, Dialogs dialogs, QWidget* parent)
    : QWidget(parent), model_(model), dialogs_(dialogs) {
    // SettingsWindow computes its own width from this one plus the scroll bar, so the width has to
    // be set here, before the window asks for it.
    setFixedWidth(480);
    auto* form = new QVBoxLayout(this);
    form->setContentsMargins(16, 14, 16, 14);
    form->setSpacing(4);

    auto* languageRows = section(form, L("Language"), this);
    auto* languageLine = new QHBoxLayout();
    languageLine->addWidget(plainLabel(L("Language"), this));
    language_ = new LanguageBox(this);
    language_->setObjectName(QStringLiteral("language"));
    // The empty item data matches the empty code that languageSelection() returns when no language
    // is chosen, which lets redraw() find this entry like the others. It must stay the first
    // entry, since redraw() also falls back to index 0.
    language_->addItem(qs(L("Same as the system")), QString());
    for (const auto& [code, name] : Preferences::appLanguages()) language_->addItem(qs(name), qs(code));
    languageLine->addWidget(language_, 1);
    languageRows->addLayout(languageLine);
    languageRows->addWidget(caption(
        L("“Same as the system” follows the language of your desktop. A new language takes effect when Varomel restarts."),
        this));
    // The signal activated is emitted only when the user picks an entry, not when redraw() sets
    // the index, so drawing never counts as choosing a language.
    connect(language_, &QComboBox::activated, this, [this](int index) {
        model_->chooseLanguage(language_->itemData(index).toString().toStdString());
        redraw();  // a choice that changed nothing shows the stored language again
    });

    // A box named after the setting's key, so that tests and the self-test find it.
    auto toggle = [this](QVBoxLayout* rows, const std::string& title, const char* key, bool (Settings::*get)() const,
                         void (Settings::*set)(bool)) {
        auto* box = new QCheckBox(qs(title), this);
        box->setObjectName(QString::fromLatin1(key));
        rows->addWidget(box);
        // The getter is kept next to its box so that redraw() can read the stored value again; a
        // box missing from this list would never be refreshed.
        toggles_.push_back({box, get});
        // Connected to clicked, which setChecked() does not emit. With toggled, redraw() would
        // write values back to the store while drawing them.
        connect(box, &QCheckBox::clicked, this, [this, set](bool on) { model_->setToggle(set, on); });
    };
    auto* lists = section(form, L("File Lists"), this);
    toggle(lists, L("Show hidden files"), Preferences::showHiddenFilesKey, &Settings::showHiddenFiles,
           &Settings::setShowHiddenFiles);
    toggle(lists, L("Show folders before files"), Preferences::directoriesFirstKey, &Settings::directoriesFirst,
           &Settings::setDirectoriesFirst);
    toggle(lists, L("Show Kind column"), Preferences::showKindColumnKey, &Settings::showKindColumn,
           &Settings::setShowKindColumn);
    toggle(lists, L("Taller rows in file lists"), Preferences::comfortableRowsKey, &Settings::comfortableRows,
           &Settings::setComfortableRows);
    toggle(lists, L("Show the function key bar"), Preferences::showFunctionKeyBarKey, &Settings::showFunctionKeyBar,
           &Settings::setShowFunctionKeyBar);
    toggle(lists, L("Refresh automatically when folders change"), Preferences::watchDirectoriesKey,
           &Settings::watchDirectories, &Settings::setWatchDirectories);

    auto* editing = section(form, L("Editing (F4)"), this);
    toggle(editing, L("Use an external text editor"), Preferences::useExternalEditorKey, &Settings::useExternalEditor,
           &Settings::setUseExternalEditor);
    auto* editorLine = new QHBoxLayout();
    editorLine->addWidget(plainLabel(L("External editor:"), this));
    // Left empty here, like the other widgets that show state; the redraw() at the end of the
    // constructor fills it.
    editorName_ = plainLabel({}, this);
    editorName_->setObjectName(QStringLiteral("editorName"));
    editorName_->setForegroundRole(QPalette::PlaceholderText);
    editorLine->addWidget(editorName_);
    editorLine->addStretch(1);
    auto* choose = new QPushButton(qs(L("Choose…")), this);
    editorLine->addWidget(choose);
    clearEditor_ = new QPushButton(qs(L("Clear")), this);
    clearEditor_->setObjectName(QStringLiteral("clearEditor"));
    editorLine->addWidget(clearEditor_);
    editing->addLayout(editorLine);
    editing->addWidget(
        caption(L("Office documents, PDFs and other non-text files always open in their default application."), this));
    connect(choose, &QPushButton::clicked, this, [this] { chooseEditor(); });
    connect(clearEditor_, &QPushButton::clicked, this, &SettingsView::clearEditor);

    auto* ask = section(form, L("Ask (%@)", KeyText::inSentence(KeyTable::linuxKey("⌘K"))), this);
    // Ask is turned on at once: what it sends is written right under its switch.
    toggle(ask, L("Turn on Ask"), Preferences::askEnabledKey, &Settings::askEnabled, &Settings::setAskEnabled);
    ask->addWidget(caption(askDisclosure(), this));

    renamePresets_ = new PresetList(L("None yet. Use Save as Preset… in Batch Rename."), this);
    renamePresets_->setObjectName(QStringLiteral("renamePresets"));
    section(form, L("Rename Presets"), this)->addWidget(renamePresets_);
    // The accessor and the setter must belong to the same list, as bind() reads with the one and
    // writes back with the other.
    bind(renamePresets_, &SettingsModel::renamePresets, &SettingsModel::setRenamePresets);
    syncPresets_ = new PresetList(L("None yet. Use Save as Preset… in Sync Folders."), this);
    syncPresets_->setObjectName(QStringLiteral("syncPresets"));
    section(form, L("Sync Presets"), this)->addWidget(syncPresets_);
    bind(syncPresets_, &SettingsModel::syncPresets, &SettingsModel::setSyncPresets);
    form->addStretch(1);

    // Covers the changes that go through the model, including the reload started below, which is
    // why that branch needs no redraw() of its own.
    connect(model_, &SettingsModel::changed, this, &SettingsView::redraw);
    // A preset saved or removed anywhere shows here at once.
    connect(new PreferencesNotifier(model_->sharedSettings(), this), &PreferencesNotifier::preferencesDidChange, model_,
            [this](const QString& key) {
                // The presets are read again; a switch changed elsewhere (a menu command) is drawn.
                if (PreferencesNotifier::isOneOf(key, {Preferences::renamePresetsKey, Preferences::syncPresetsKey}))
                    model_->reloadPresets();
                else
                    redraw();
            });
    // The first drawing. It comes last because redraw() uses the language box, the editor widgets
    // and both preset lists, which must all exist by then.
    redraw();
}

// Connects a list's three signals to the model. Each edit reads the current list, lets PresetEdits
// work on a copy and hands the result to the setter, so the model still holds the old list when it
// compares the two and decides whether to store.
template <typename T>
void SettingsView::bind(PresetList* list, const std::vector<T>& (SettingsModel::*get)() const,
                        void (SettingsModel::*set)(std::vector<T>)) {
    auto apply = [this, set](std::optional<std::vector<T>> edited) {
        // No result means that the edit does nothing, for example moving the first preset up
        // (index 0, offset -1, target -1). The setter is then not called, so nothing is stored or
        // redrawn.
        if (edited) (model_->*set)(std::move(*edited));
    };
    connect(list, &PresetList::nameEdited, this, [this, get, apply](int index, const QString& text) {
        apply(PresetEdits::renamed((model_->*get)(), index, text.toStdString()));
    });
    connect(list, &PresetList::moveRequested, this, [this, get, apply](int index, int offset) {
        apply(PresetEdits::moved((model_->*get)(), index, offset));
    });
    connect(list, &PresetList::deleteRequested, this, [this, get, apply](int index) {
        const auto& current = (model_->*get)();
        // Checked before the question is asked, because the name and the id are read from this
        // place in the list.
        if (index < 0 || index >= static_cast<int>(current.size())) return;
        // A copy, not a reference: the model's list may be replaced before the answer comes, and a
        // reference into it would then dangle.
        const auto id = current[static_cast<std::size_t>(index)].id;
        dialogs_.confirm(
            L("Delete the preset “%@”?", DisplayText::shortenedName(current[static_cast<std::size_t>(index)].name)),
            L("Only the preset is deleted; no files are changed."), L("Delete"),
            [this, get, apply, id](bool confirmed) {
                if (!confirmed) return;
                // The list may have changed while the question was open: delete the preset by
                // what it is, not where it was.
                const auto& now = (model_->*get)();
                // If the question was about index 2 and the preset at index 0 has been removed
                // since, the id is found at index 1 and that one is deleted. If the preset itself
                // is already gone, nothing happens.
                auto at = std::find_if(now.begin(), now.end(), [&](const T& p) { return p.id == id; });
                if (at != now.end()) apply(PresetEdits::deleted(now, static_cast<int>(at - now.begin())));
            },
            window());
    });
}

void SettingsView::redraw() {
    const auto selection = qs(model_->languageSelection());
    // findData() gives -1 for a code that is not in the list; max() turns that into 0, the
    // system's entry, so the box is never left blank.
    language_->setCurrentIndex(std::max(0, language_->findData(selection)));
    // Each box is set from the store and not from its last click, so a value changed elsewhere
    // shows correctly.
    for (const auto& [box, get] : toggles_) box->setChecked((model_->settings().*get)());
    editorName_->setText(qs(model_->editorName().value_or(L("None chosen"))));
    // Clearing makes sense only while an editor is chosen, so the button is hidden along with the
    // name.
    clearEditor_->setVisible(model_->editorName().has_value());
    // Runs on every redraw, also on one caused by typing in a name field, and relies on setRows()
    // keeping the row widgets while the presets and their order stay the same.
    renamePresets_->setRows(rows(model_->renamePresets()));
    syncPresets_->setRows(rows(model_->syncPresets()));
}

QFileDialog* SettingsView::chooseEditor() {
    auto* dialog = new QFileDialog(window(), qs(L("Choose the application to use for editing text files")),
                                   QStringLiteral("/usr/bin"));
    // One file that exists: a folder can be opened on the way but not chosen, and a name that
    // matches no file is not accepted.
    dialog->setFileMode(QFileDialog::ExistingFile);
    // Our own dialog: the desktop's does not honour the filter to programs.
    dialog->setOption(QFileDialog::DontUseNativeDialog);
    // QDir::Executable would hide every file for which the dialog's model has no permission
    // details yet, which is all of them; programs are told apart by the proxy instead.
    dialog->setProxyModel(new ProgramsOnly(dialog));
    Dialogs::show(dialog, [this, dialog](int result) {
        // Cancelling leaves the stored editor as it was; only clearEditor() removes it.
        if (result != QDialog::Accepted || dialog->selectedFiles().isEmpty()) return;
        // encodeName() gives the bytes the file system uses for the name, which is the form a path
        // needs here, instead of text meant for display.
        const std::string path = QFile::encodeName(dialog->selectedFiles().constFirst()).toStdString();
        model_->chooseEditor(Path(path));
    });
    return dialog;
}

void SettingsView::clearEditor() {
    // None removes the stored editor and its name together, and the changed() that follows makes
    // the form show that none is chosen.
    model_->chooseEditor(std::nullopt);
}

}  // namespace varomel::app
