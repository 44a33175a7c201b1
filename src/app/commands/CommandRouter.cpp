#include "app/commands/CommandRouter.h"
#include "app/commands/Commands.h"

#include "app/kit/KeyText.h"
#include "app/kit/Mnemonics.h"

#include <QAbstractSpinBox>
#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QTextDocument>
#include <QTimer>

namespace varomel::app {

namespace {
const char* kCommandProperty = "command";
const char* kTagProperty = "commandTag";
const char* kObjectProperty = "commandObject";
const char* kBaseTitleProperty = "commandTitle";
const char* kKeyToolTipProperty = "commandKeyToolTip";
const char* kPaneProperty = "commandPane";
const char* kFixedTitleProperty = "commandFixedTitle";

CommandSender senderOf(const QAction* action) {
    CommandSender sender;
    sender.tag = action->property(kTagProperty).toInt();
    sender.object = action->property(kObjectProperty);
    sender.pane = action->property(kPaneProperty).value<QObject*>();
    return sender;
}

// The editing commands of a focused text field, so the Edit menu works on it.
class TextFieldCommands : public CommandHandler {
public:
    void setField(QWidget* field) { field_ = field; }
    bool handlesCommand(const QString& id) const override {
        static const QStringList editing = {Commands::cut, Commands::copy, Commands::paste, Commands::selectAll};
        if (editing.contains(id)) return true;
        if (id == Commands::undo) return available(true);
        if (id == Commands::redo) return available(false);
        return false;
    }
    void performCommand(const QString& id, const CommandSender&) override {
        if (!field_) return;
        QByteArray slot = id.left(id.size() - 1).toLatin1();
        QMetaObject::invokeMethod(field_, slot.constData());
    }

private:
    bool available(bool undo) const {
        if (!field_) return false;
        if (auto* line = qobject_cast<QLineEdit*>(field_.data())) return undo ? line->isUndoAvailable() : line->isRedoAvailable();
        QTextDocument* doc = nullptr;
        if (auto* text = qobject_cast<QTextEdit*>(field_.data())) doc = text->document();
        if (auto* plain = qobject_cast<QPlainTextEdit*>(field_.data())) doc = plain->document();
        if (!doc) return false;
        return undo ? doc->isUndoAvailable() : doc->isRedoAvailable();
    }
    QPointer<QWidget> field_;
};

// The item's title, and for an item made with a key a tooltip naming it, for the buttons made
// from the item. Items made without a key keep their own tooltips (a favourite's path).
void setTitle(QAction* action, const QString& title) {
    action->setText(CommandRouter::menuText(title));
    if (action->property(kKeyToolTipProperty).toBool()) action->setToolTip(KeyText::toolTip(title, action->shortcut()));
}

bool isTextField(const QWidget* w) {
    return qobject_cast<const QLineEdit*>(w) || qobject_cast<const QTextEdit*>(w) || qobject_cast<const QPlainTextEdit*>(w);
}

// A text field claims the Undo and Redo keys for itself even with nothing left to take back, and
// then does nothing with them. Unclaimed, they reach the menu's Undo and Redo, which pass on to
// the file history (see TextFieldCommands).
class UndoKeysPassOn : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::ShortcutOverride || !watched->isWidgetType()) return false;
        auto* field = static_cast<QWidget*>(watched);
        if (!isTextField(field)) return false;
        auto* key = static_cast<QKeyEvent*>(event);
        const bool undo = key->matches(QKeySequence::Undo);
        if (!undo && !key->matches(QKeySequence::Redo)) return false;
        TextFieldCommands commands;
        commands.setField(field);
        return !commands.handlesCommand(undo ? Commands::undo : Commands::redo);
    }
};

// The menu bar is part of the menus: walking it with the keyboard gives it the focus.
bool isInMenu(const QWidget* w) {
    return w && (w->window()->windowType() == Qt::Popup || qobject_cast<const QMenuBar*>(w));
}

}  // namespace

CommandRouter::CommandRouter(QObject* parent) : QObject(parent), fieldCommands_(std::make_unique<TextFieldCommands>()) {
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) {
        if (now && !isInMenu(now)) focusBeforeMenus_ = now;
        scheduleRevalidation();
    });
    qApp->installEventFilter(new UndoKeysPassOn(this));
}

CommandRouter::~CommandRouter() = default;

// Where commands start from. A menu takes the focus while the keyboard walks through it, yet its
// items act on what had the focus before it opened: the list whose items Open With opens.
QWidget* CommandRouter::commandFocus() const {
    QWidget* focus = QApplication::focusWidget();
    if (!isInMenu(focus)) return focus;
    if (QWidget* before = focusBeforeMenus_; before && before->isVisible()) return before;
    // Nothing known: the widget the menu was opened from, or the menu bar's window.
    while (focus && isInMenu(focus))
        focus = qobject_cast<QMenuBar*>(focus) ? focus->window() : focus->window()->parentWidget();
    return focus;
}

void CommandRouter::setWindowHandler(QWidget* window, CommandHandler* handler) {
    if (handler) {
        windowHandlers_.insert(window, handler);
        connect(window, &QObject::destroyed, this, [this, window] { windowHandlers_.remove(window); });
    } else {
        windowHandlers_.remove(window);
    }
}

QWidget* CommandRouter::currentWindow() const {
    if (QWidget* focus = commandFocus()) return focus->window();
    return QApplication::activeWindow();
}

CommandHandler* CommandRouter::target(const QString& id) const {
    QWidget* focus = commandFocus();
    if (focus && isTextField(focus)) {
        static_cast<TextFieldCommands*>(fieldCommands_.get())->setField(focus);
        if (fieldCommands_->handlesCommand(id)) return fieldCommands_.get();
    }
    for (QWidget* w = focus; w; w = w->parentWidget()) {
        if (auto* h = dynamic_cast<CommandHandler*>(w); h && h->handlesCommand(id)) return h;
        if (w->isWindow()) break;
    }
    if (QWidget* window = currentWindow()) {
        if (auto* h = windowHandlers_.value(window); h && h->handlesCommand(id)) return h;
    }
    if (appHandler_ && appHandler_->handlesCommand(id)) return appHandler_;
    return nullptr;
}

bool CommandRouter::isEditingText() const {
    QWidget* focus = commandFocus();
    if (!focus) return false;
    if (auto* line = qobject_cast<QLineEdit*>(focus)) return !line->isReadOnly();
    if (auto* text = qobject_cast<QTextEdit*>(focus)) return !text->isReadOnly();
    if (auto* plain = qobject_cast<QPlainTextEdit*>(focus)) return !plain->isReadOnly();
    if (auto* spin = qobject_cast<QAbstractSpinBox*>(focus)) return !spin->isReadOnly();
    return false;
}

CommandState CommandRouter::validate(const QString& id, const CommandSender& sender) const {
    CommandHandler* h = target(id);
    // A menu item nobody would act on must not look as if it would (Undo with a tool window in
    // front, or with the focus nowhere).
    if (!h) return {false, {}, {}};
    CommandState state = h->validateCommand(id, sender);
    QWidget* window = currentWindow();
    // Undo and Redo stay: a text field that has nothing left to undo passes them to the files.
    bool editingCommand = id == Commands::undo || id == Commands::redo;
    if (window && h == windowHandlers_.value(window) && isEditingText() && !editingCommand &&
        !h->staysEnabledWhileEditingText(id))
        state.enabled = false;
    return state;
}

bool CommandRouter::dispatch(const QString& id, const CommandSender& sender) {
    CommandHandler* h = target(id);
    if (!h || !validate(id, sender).enabled) return false;
    h->performCommand(id, sender);
    scheduleRevalidation();
    return true;
}

QString CommandRouter::menuText(const QString& title) {
    QString t = title;
    return t.replace(QLatin1Char('&'), QLatin1String("&&"));
}

QAction* CommandRouter::addCommand(QMenu* menu, const QString& title, const QString& id, const QKeySequence& key, int tag,
                                   const QVariant& object) {
    QAction* action = makeCommand(title, id, key, tag, object, menu);
    menu->addAction(action);
    validateWhenOpened(menu);
    return action;
}

QAction* CommandRouter::makeCommand(const QString& title, const QString& id, const QKeySequence& key, int tag,
                                    const QVariant& object, QObject* parent) {
    auto* action = new QAction(menuText(title), parent);
    action->setProperty(kCommandProperty, id);
    action->setProperty(kTagProperty, tag);
    action->setProperty(kObjectProperty, object);
    action->setProperty(kBaseTitleProperty, title);
    if (!key.isEmpty()) {
        action->setShortcut(key);
        action->setProperty(kKeyToolTipProperty, true);
    }
    setTitle(action, title);
    connect(action, &QAction::triggered, this,
            [this, action] { dispatch(action->property(kCommandProperty).toString(), senderOf(action)); });
    return action;
}

void CommandRouter::validateWhenOpened(QMenu* menu) {
    if (menu->property("validatesCommands").toBool()) return;
    menu->setProperty("validatesCommands", true);
    connect(menu, &QMenu::aboutToShow, this, [this, menu] { validateMenu(menu); });
    connect(menu, &QMenu::aboutToHide, this, [menu] {
        for (QAction* a : menu->actions())
            if (a->property(kCommandProperty).isValid()) a->setEnabled(true);
    });
}

void CommandRouter::validateAction(QAction* action) const {
    QString id = action->property(kCommandProperty).toString();
    if (id.isEmpty()) return;
    CommandState state = validate(id, senderOf(action));
    action->setEnabled(state.enabled);
    action->setCheckable(state.checked.has_value());
    if (state.checked) action->setChecked(*state.checked);
    // A place that words the command its own way keeps its words whatever the state says.
    if (!action->property(kFixedTitleProperty).toBool())
        setTitle(action, state.title ? *state.title : action->property(kBaseTitleProperty).toString());
}

void CommandRouter::placeCommand(QAction* action, QObject* pane, bool fixedTitle) {
    action->setProperty(kPaneProperty, QVariant::fromValue(pane));
    action->setProperty(kFixedTitleProperty, fixedTitle);
}

void CommandRouter::validateMenu(QMenu* menu) const {
    for (QAction* action : menu->actions()) validateAction(action);
    // Validation may have changed titles; their mnemonics follow.
    Mnemonics::assign(menu);
}

void CommandRouter::scheduleRevalidation() {
    if (revalidationPending_) return;
    revalidationPending_ = true;
    QTimer::singleShot(0, this, [this] {
        revalidationPending_ = false;
        Q_EMIT revalidate();
    });
}

}  // namespace varomel::app
