/*
 * Looks up the letter an action keeps underlined in the interface language and hands it to
 * Mnemonics. The letters are written as compact strings, a row for a menu in a language, which
 * letters() parses on first use into one hash keyed by language, English menu title and item.
 * setTitle() records the English title on the menu itself and titleOf() reads it back, so the menu
 * can be named whatever language it shows. itemKey() and menuKey() write keys in the form the
 * table uses; if the two forms part, lookups quietly find nothing. English bypasses the table:
 * keep() takes that letter from its caller.
 */
#include "app/commands/MenuLetters.h"

#include "app/kit/Mnemonics.h"
#include "core/localization/L10n.h"

#include <QAction>
#include <QHash>
#include <QMenu>
#include <QStringList>

#include <vector>

namespace varomel::app::MenuLetters {

namespace {

// One menu in one language: its items' keys, each with "=" and its letter, apart by "|".
struct Menu {
    // Compared as it stands with the language that keep() gets from the bundle, so a code such as
    // "de_AT" would not find the rows of "de". There are no rows for "en", since keep() deals with
    // English before it looks here.
    const char* language;
    // The English title in every language's rows, "" for the menu bar itself. It has to equal the
    // title given to setTitle() or keep() letter for letter: "Sort By" is found, "Sort by" is not.
    const char* menu;
    // UTF-8 text. An item that has no letter in the language is left out, as newFolder is from the
    // Arabic File menu, and lookups then give none for it. Loading does not compare the letters of
    // a row with each other, so whoever adds one has to see that the menu does not use it yet.
    const char* letters;
};

// The letters users learned from the first releases' menus; in Arabic only letters that stand
// unjoined in their word, as a mark cuts the word there.
const std::vector<Menu> table{
    {"he", "", "menu:Varomel=V|menu:File=ק|menu:Edit=ע|menu:View=ת|menu:Go=מ|menu:Favorites=ו|menu:Commands=פ|menu:Window=ח|menu:Help=ז"},
    {"he", "Varomel", "orderFrontStandardAboutPanel:#0=א|showSettings:#0=ה|terminate:#0=י"},
    {"he", "File", "newTab:#0=כ|newFolder:#0=ת|newFolderWithSelection:#0=ח|newTextFile:#0=ק|openSelection:#0=פ|openWithDefaultApp:#0=ב|showPackageContents:#0=ה|revealInPane:#0=צ|quickLook:#0=מ|duplicateItems:#0=ש|renameItem:#0=י|moveToTrash:#0=ל|saveDocument:#0=ר|saveDocumentAs:#0=ם|closeTab:#0=ס|performClose:#0=ג"},
    {"he", "Edit", "undo:#0=ב|redo:#0=מ|cut:#0=ג|copy:#0=ה|paste:#0=ד|pasteByMoving:#0=ל|selectAll:#0=י|deselectAll:#0=ט|invertSelection:#0=פ|selectByPattern:#0=ת|deselectByPattern:#0=ו|copyItemNames:#0=ש|copyItemPaths:#0=נ|performFindPanelAction:#1=ח|performFindPanelAction:#2=א|findFiles:#0=ק"},
    {"he", "View", "toggleSidebar:#0=ה|toggleAskPanel:#0=צ|toggleHiddenFiles:#0=ק|toggleKindColumn:#0=ע|toggleDirectoriesFirst:#0=ת|toggleComfortableRows:#0=ש|toggleFunctionKeyBar:#0=S|runToolbarCustomizationPalette:#0=ס|menu:Sort By=מ|refresh:#0=ר|swapPanes:#0=ח|sameFolderInOtherPane:#0=א|toggleFullScreen:#0=ל"},
    {"he", "Sort By", "sortByName:#0=ש|sortBySize:#0=ג|sortByDate:#0=ת|sortByKind:#0=ס"},
    {"he", "Go", "goBack:#0=א|goForward:#0=ק|goToParent:#0=ה|switchPane:#0=מ|focusSidebar:#0=ס|goHome:#0=ת|goDesktop:#0=ש|goDocuments:#0=כ|goDownloads:#0=ו|goApplications:#0=י|menu:Recent Locations=ח|goToFolder:#0=ל"},
    {"he", "Recent Locations", "empty=א"},
    {"he", "Favorites", "empty=א|addToFavorites:#0=ה"},
    {"he", "Commands", "ask:#0=ש|viewFile:#0=ה|editFile:#0=ע|copyToOtherPane:#0=ל|moveToOtherPane:#0=ב|newFolder:#0=ת|moveToTrash:#0=ר|batchRename:#0=ק|calculateFolderSizes:#0=ח|showFolderBreakdown:#0=פ|syncFolders:#0=ס|menu:Rename Presets=ג|menu:Sync Presets=ו|toggleBreakdownFollowsCursor:#0=א|compressItems:#0=ד|extractArchive:#0=Z"},
    {"he", "Rename Presets", "empty=ש|showSettings:#0=נ"},
    {"he", "Sync Presets", "empty=ש|showSettings:#0=נ"},
    {"he", "Window", "performMiniaturize:#0=מ|previousPaneTab:#0=ה|nextPaneTab:#0=כ|showMainWindow:#0=ח"},
    {"he", "Help", "showKeyboardShortcuts:#0=ק|reportBug:#0=ד|requestFeature:#0=ב|showPrivacyPolicy:#0=מ"},
    {"ar", "", "menu:Varomel=V|menu:View=ض|menu:Go=ا|menu:Commands=و|menu:Window=ة"},
    {"ar", "Varomel", "orderFrontStandardAboutPanel:#0=V|showSettings:#0=ا|terminate:#0=إ"},
    {"ar", "File", "newTab:#0=ة|showPackageContents:#0=إ|revealInPane:#0=ا|duplicateItems:#0=ر|renameItem:#0=د|moveToTrash:#0=ت|performClose:#0=ق"},
    {"ar", "Edit", "redo:#0=إ|deselectByPattern:#0=ء|copyItemPaths:#0=ر|performFindPanelAction:#2=ا|findFiles:#0=ت"},
    {"ar", "View", "toggleSidebar:#0=إ|toggleAskPanel:#0=ر|toggleKindColumn:#0=ع|toggleDirectoriesFirst:#0=ا|toggleComfortableRows:#0=ف|toggleFunctionKeyBar:#0=S|runToolbarCustomizationPalette:#0=ت|menu:Sort By=ز|swapPanes:#0=أ|sameFolderInOtherPane:#0=ء|toggleFullScreen:#0=ل"},
    {"ar", "Sort By", "sortByName:#0=ا|sortByDate:#0=ر|sortByKind:#0=ع"},
    {"ar", "Go", "goBack:#0=ر|goForward:#0=م|goToParent:#0=ا|switchPane:#0=إ|goHome:#0=ل|goDocuments:#0=ت"},
    {"ar", "Recent Locations", "empty=أ"},
    {"ar", "Favorites", "addToFavorites:#0=إ"},
    {"ar", "Commands", "ask:#0=ا|viewFile:#0=ض|copyToOtherPane:#0=ء|moveToOtherPane:#0=ة|moveToTrash:#0=ت|batchRename:#0=إ|calculateFolderSizes:#0=أ|menu:Rename Presets=د|compressItems:#0=I|extractArchive:#0=Z"},
    {"ar", "Rename Presets", "empty=ا|showSettings:#0=إ"},
    {"ar", "Sync Presets", "empty=ا|showSettings:#0=إ"},
    {"ar", "Window", "showMainWindow:#0=ا"},
    {"ar", "Help", "showKeyboardShortcuts:#0=ا|reportBug:#0=غ|requestFeature:#0=ة"},
    {"de", "", "menu:Varomel=V|menu:File=D|menu:Edit=B|menu:View=A|menu:Go=G|menu:Favorites=F|menu:Commands=e|menu:Window=n|menu:Help=H"},
    {"de", "Varomel", "orderFrontStandardAboutPanel:#0=Ü|showSettings:#0=E|terminate:#0=V"},
    {"de", "File", "newTab:#0=N|newFolder:#0=O|newFolderWithSelection:#0=A|newTextFile:#0=e|openSelection:#0=Ö|openWithDefaultApp:#0=M|showPackageContents:#0=P|revealInPane:#0=I|quickLook:#0=V|duplicateItems:#0=D|renameItem:#0=U|moveToTrash:#0=r|saveDocument:#0=S|saveDocumentAs:#0=c|closeTab:#0=T|performClose:#0=F"},
    {"de", "Edit", "undo:#0=R|redo:#0=W|cut:#0=A|copy:#0=K|paste:#0=E|pasteByMoving:#0=O|selectAll:#0=l|deselectAll:#0=h|invertSelection:#0=u|selectByPattern:#0=N|deselectByPattern:#0=M|copyItemNames:#0=b|copyItemPaths:#0=j|performFindPanelAction:#1=S|performFindPanelAction:#2=i|findFiles:#0=D"},
    {"de", "View", "toggleSidebar:#0=S|toggleAskPanel:#0=F|toggleHiddenFiles:#0=V|toggleKindColumn:#0=z|toggleDirectoriesFirst:#0=O|toggleComfortableRows:#0=H|toggleFunctionKeyBar:#0=K|runToolbarCustomizationPalette:#0=y|menu:Sort By=n|refresh:#0=A|swapPanes:#0=B|sameFolderInOtherPane:#0=G|toggleFullScreen:#0=l"},
    {"de", "Sort By", "sortByName:#0=N|sortBySize:#0=G|sortByDate:#0=Ä|sortByKind:#0=A"},
    {"de", "Go", "goBack:#0=Z|goForward:#0=V|goToParent:#0=Ü|switchPane:#0=B|focusSidebar:#0=S|goHome:#0=P|goDesktop:#0=c|goDocuments:#0=D|goDownloads:#0=o|goApplications:#0=A|menu:Recent Locations=L|goToFolder:#0=G"},
    {"de", "Recent Locations", "empty=K"},
    {"de", "Favorites", "empty=K|addToFavorites:#0=A"},
    {"de", "Commands", "ask:#0=F|viewFile:#0=D|editFile:#0=b|copyToOtherPane:#0=I|moveToOtherPane:#0=v|newFolder:#0=N|moveToTrash:#0=P|batchRename:#0=S|calculateFolderSizes:#0=O|showFolderBreakdown:#0=r|syncFolders:#0=e|menu:Rename Presets=U|menu:Sync Presets=A|toggleBreakdownFollowsCursor:#0=C|compressItems:#0=k|extractArchive:#0=Z"},
    {"de", "Rename Presets", "empty=E|showSettings:#0=V"},
    {"de", "Sync Presets", "empty=E|showSettings:#0=V"},
    {"de", "Window", "performMiniaturize:#0=M|previousPaneTab:#0=V|nextPaneTab:#0=N|showMainWindow:#0=H"},
    {"de", "Help", "showKeyboardShortcuts:#0=V|reportBug:#0=F|requestFeature:#0=u|showPrivacyPolicy:#0=D"},
    {"es", "", "menu:Varomel=r|menu:File=A|menu:Edit=E|menu:View=V|menu:Go=I|menu:Favorites=F|menu:Commands=C|menu:Window=n|menu:Help=y"},
    {"es", "Varomel", "orderFrontStandardAboutPanel:#0=A|showSettings:#0=P|terminate:#0=S"},
    {"es", "File", "newTab:#0=N|newFolder:#0=u|newFolderWithSelection:#0=s|newTextFile:#0=t|openSelection:#0=b|openWithDefaultApp:#0=l|showPackageContents:#0=M|revealInPane:#0=e|quickLook:#0=V|duplicateItems:#0=D|renameItem:#0=R|moveToTrash:#0=o|saveDocument:#0=G|saveDocumentAs:#0=a|closeTab:#0=p|performClose:#0=C"},
    {"es", "Edit", "undo:#0=D|redo:#0=R|cut:#0=C|copy:#0=o|paste:#0=P|pasteByMoving:#0=M|selectAll:#0=S|deselectAll:#0=t|invertSelection:#0=I|selectByPattern:#0=l|deselectByPattern:#0=ó|copyItemNames:#0=n|copyItemPaths:#0=e|performFindPanelAction:#1=B|performFindPanelAction:#2=u|findFiles:#0=a"},
    {"es", "View", "toggleSidebar:#0=M|toggleAskPanel:#0=r|toggleHiddenFiles:#0=h|toggleKindColumn:#0=T|toggleDirectoriesFirst:#0=C|toggleComfortableRows:#0=F|toggleFunctionKeyBar:#0=S|runToolbarCustomizationPalette:#0=P|menu:Sort By=O|refresh:#0=A|swapPanes:#0=I|sameFolderInOtherPane:#0=n|toggleFullScreen:#0=E"},
    {"es", "Sort By", "sortByName:#0=N|sortBySize:#0=T|sortByDate:#0=F|sortByKind:#0=i"},
    {"es", "Go", "goBack:#0=A|goForward:#0=l|goToParent:#0=C|switchPane:#0=o|focusSidebar:#0=B|goHome:#0=p|goDesktop:#0=E|goDocuments:#0=D|goDownloads:#0=s|goApplications:#0=n|menu:Recent Locations=U|goToFolder:#0=I"},
    {"es", "Recent Locations", "empty=S"},
    {"es", "Favorites", "empty=S|addToFavorites:#0=A"},
    {"es", "Commands", "ask:#0=P|viewFile:#0=V|editFile:#0=E|copyToOtherPane:#0=C|moveToOtherPane:#0=M|newFolder:#0=N|moveToTrash:#0=a|batchRename:#0=R|calculateFolderSizes:#0=t|showFolderBreakdown:#0=D|syncFolders:#0=S|menu:Rename Presets=j|menu:Sync Presets=u|toggleBreakdownFollowsCursor:#0=l|compressItems:#0=Z|extractArchive:#0=o"},
    {"es", "Rename Presets", "empty=G|showSettings:#0=p"},
    {"es", "Sync Presets", "empty=G|showSettings:#0=p"},
    {"es", "Window", "performMiniaturize:#0=M|previousPaneTab:#0=p|nextPaneTab:#0=s|showMainWindow:#0=V"},
    {"es", "Help", "showKeyboardShortcuts:#0=A|reportBug:#0=I|requestFeature:#0=S|showPrivacyPolicy:#0=P"},
    {"fr", "", "menu:Varomel=V|menu:File=F|menu:Edit=É|menu:View=A|menu:Go=l|menu:Favorites=o|menu:Commands=C|menu:Window=e|menu:Help=i"},
    {"fr", "Varomel", "orderFrontStandardAboutPanel:#0=À|showSettings:#0=P|terminate:#0=Q"},
    {"fr", "File", "newTab:#0=N|newFolder:#0=u|newFolderWithSelection:#0=l|newTextFile:#0=t|openSelection:#0=O|openWithDefaultApp:#0=p|showPackageContents:#0=A|revealInPane:#0=i|quickLook:#0=ç|duplicateItems:#0=D|renameItem:#0=R|moveToTrash:#0=M|saveDocument:#0=E|saveDocumentAs:#0=s|closeTab:#0=F|performClose:#0=ê"},
    {"fr", "Edit", "undo:#0=A|redo:#0=é|cut:#0=C|copy:#0=o|paste:#0=e|pasteByMoving:#0=D|selectAll:#0=T|deselectAll:#0=u|invertSelection:#0=I|selectByPattern:#0=S|deselectByPattern:#0=p|copyItemNames:#0=l|copyItemPaths:#0=h|performFindPanelAction:#1=R|performFindPanelAction:#2=v|findFiles:#0=f"},
    {"fr", "View", "toggleSidebar:#0=A|toggleAskPanel:#0=i|toggleHiddenFiles:#0=f|toggleKindColumn:#0=c|toggleDirectoriesFirst:#0=D|toggleComfortableRows:#0=L|toggleFunctionKeyBar:#0=S|runToolbarCustomizationPalette:#0=P|menu:Sort By=T|refresh:#0=u|swapPanes:#0=r|sameFolderInOtherPane:#0=M|toggleFullScreen:#0=e"},
    {"fr", "Sort By", "sortByName:#0=N|sortBySize:#0=T|sortByDate:#0=D|sortByKind:#0=y"},
    {"fr", "Go", "goBack:#0=P|goForward:#0=S|goToParent:#0=D|switchPane:#0=à|focusSidebar:#0=B|goHome:#0=o|goDesktop:#0=u|goDocuments:#0=c|goDownloads:#0=T|goApplications:#0=A|menu:Recent Locations=E|goToFolder:#0=l"},
    {"fr", "Recent Locations", "empty=A"},
    {"fr", "Favorites", "empty=A|addToFavorites:#0=l"},
    {"fr", "Commands", "ask:#0=D|viewFile:#0=A|editFile:#0=M|copyToOtherPane:#0=C|moveToOtherPane:#0=v|newFolder:#0=N|moveToTrash:#0=à|batchRename:#0=R|calculateFolderSizes:#0=t|showFolderBreakdown:#0=é|syncFolders:#0=S|menu:Rename Presets=P|menu:Sync Presets=g|toggleBreakdownFollowsCursor:#0=L|compressItems:#0=Z|extractArchive:#0=E"},
    {"fr", "Rename Presets", "empty=E|showSettings:#0=G"},
    {"fr", "Sync Presets", "empty=E|showSettings:#0=G"},
    {"fr", "Window", "performMiniaturize:#0=R|previousPaneTab:#0=A|nextPaneTab:#0=l|showMainWindow:#0=F"},
    {"fr", "Help", "showKeyboardShortcuts:#0=R|reportBug:#0=S|requestFeature:#0=D|showPrivacyPolicy:#0=P"},
    {"ru", "", "menu:Varomel=V|menu:File=Ф|menu:Edit=П|menu:View=В|menu:Go=е|menu:Favorites=И|menu:Commands=К|menu:Window=О|menu:Help=С"},
    {"ru", "Varomel", "orderFrontStandardAboutPanel:#0=О|showSettings:#0=Н|terminate:#0=В"},
    {"ru", "File", "newTab:#0=Н|newFolder:#0=а|newFolderWithSelection:#0=в|newTextFile:#0=т|openSelection:#0=О|openWithDefaultApp:#0=у|showPackageContents:#0=П|revealInPane:#0=ь|quickLook:#0=р|duplicateItems:#0=Д|renameItem:#0=е|moveToTrash:#0=к|saveDocument:#0=С|saveDocumentAs:#0=х|closeTab:#0=З|performClose:#0=ы"},
    {"ru", "Edit", "undo:#0=О|redo:#0=П|cut:#0=В|copy:#0=К|paste:#0=т|pasteByMoving:#0=е|selectAll:#0=ы|deselectAll:#0=С|invertSelection:#0=б|selectByPattern:#0=ш|deselectByPattern:#0=я|copyItemNames:#0=и|copyItemPaths:#0=р|performFindPanelAction:#1=Н|performFindPanelAction:#2=д|findFiles:#0=ф"},
    {"ru", "View", "toggleSidebar:#0=П|toggleAskPanel:#0=к|toggleHiddenFiles:#0=ф|toggleKindColumn:#0=а|toggleDirectoriesFirst:#0=С|toggleComfortableRows:#0=В|toggleFunctionKeyBar:#0=S|runToolbarCustomizationPalette:#0=Н|menu:Sort By=и|refresh:#0=О|swapPanes:#0=м|sameFolderInOtherPane:#0=Т|toggleFullScreen:#0=р"},
    {"ru", "Sort By", "sortByName:#0=И|sortBySize:#0=Р|sortByDate:#0=Д|sortByKind:#0=Т"},
    {"ru", "Go", "goBack:#0=Н|goForward:#0=В|goToParent:#0=Р|switchPane:#0=П|focusSidebar:#0=Б|goHome:#0=Д|goDesktop:#0=с|goDocuments:#0=о|goDownloads:#0=З|goApplications:#0=и|menu:Recent Locations=м|goToFolder:#0=к"},
    {"ru", "Recent Locations", "empty=Н"},
    {"ru", "Favorites", "empty=Н|addToFavorites:#0=Д"},
    {"ru", "Commands", "ask:#0=С|viewFile:#0=П|editFile:#0=Р|copyToOtherPane:#0=К|moveToOtherPane:#0=д|newFolder:#0=Н|moveToTrash:#0=е|batchRename:#0=а|calculateFolderSizes:#0=В|showFolderBreakdown:#0=о|syncFolders:#0=и|menu:Rename Presets=т|menu:Sync Presets=ы|toggleBreakdownFollowsCursor:#0=з|compressItems:#0=Z|extractArchive:#0=ь"},
    {"ru", "Rename Presets", "empty=С|showSettings:#0=У"},
    {"ru", "Sync Presets", "empty=С|showSettings:#0=У"},
    {"ru", "Window", "performMiniaturize:#0=С|previousPaneTab:#0=П|nextPaneTab:#0=в|showMainWindow:#0=Г"},
    {"ru", "Help", "showKeyboardShortcuts:#0=С|reportBug:#0=о|requestFeature:#0=П|showPrivacyPolicy:#0=к"},
};

// Flattens the table into a single hash, so that a lookup costs one search instead of splitting a
// row's text again. The reference stays valid until the program ends. The first call fixes the
// contents for good, so it has to come after `table` has been constructed, not from another file's
// static initialiser.
const QHash<QString, QChar>& letters() {
    // A local static is initialised once, even if two threads arrive together, and is only read
    // afterwards.
    static const QHash<QString, QChar> all = [] {
        QHash<QString, QChar> out;
        for (const Menu& m : table) {
            // Line breaks part the three pieces of a key, as titles contain spaces and item keys
            // contain ":" and "#". The German File menu gives "de\nFile\n", and the menu bar,
            // whose title is empty, gives "de\n\n". of() has to join its pieces in the same way.
            const QString prefix = QString::fromUtf8(m.language) + u'\n' + QString::fromUtf8(m.menu) + u'\n';
            // The letters go far beyond Latin-1, so the text must be decoded as UTF-8 before it is
            // split and indexed; by bytes, a Cyrillic or Hebrew letter would be cut in half. Empty
            // pieces, as a stray "|" at the end would leave, are skipped.
            for (const QString& pair : QString::fromUtf8(m.letters).split(u'|', Qt::SkipEmptyParts)) {
                // The last "=" parts key and letter, so a key could itself contain one. In
                // "newTab:#0=N" it stands at index 9: the nine characters before it are the key,
                // and the letter follows at index 10.
                const qsizetype at = pair.lastIndexOf(u'=');
                // A piece without "=" (-1), with nothing before it (0) or with nothing after it is
                // dropped without a word, so a slip in the table shows only as a missing letter.
                // Just one QChar is taken: a letter has to be a single UTF-16 unit, and anything
                // written after it is ignored. If a key comes twice for the same menu and
                // language, the later letter replaces the earlier.
                if (at > 0 && at + 1 < pair.size()) out.insert(prefix + pair.left(at), pair[at + 1]);
            }
        }
        return out;
    }();
    return all;
}

// The name under which setTitle() and titleOf() share the title. QMenu declares no such property,
// so Qt keeps it as a dynamic one, which belongs to the menu object and goes away with it.
constexpr const char* titleProperty = "varomelMenuTitle";

}  // namespace

// The colon in "newTab:#0" comes with `command`; only "#" and the number are added here. The tag
// tells apart items that send the same command: performFindPanelAction: occurs with tags 1 and 2,
// which in German have the letters S and i.
QString itemKey(const QString& command, int tag) { return command + u'#' + QString::number(tag); }

// The prefix keeps submenus apart from commands within the same row. "Sort By" becomes "menu:Sort
// By", which the German View menu lists with the letter n.
QString menuKey(const std::string& englishTitle) { return QStringLiteral("menu:") + QString::fromStdString(englishTitle); }

// Joins the three names into one key and searches for it exactly, with case counting and no
// fallback to another language or menu. For "de", "File" and "newTab:#0" the key is
// "de\nFile\nnewTab:#0" and the result is N.
std::optional<QChar> of(const std::string& language, const std::string& menu, const QString& item) {
    // constFind() leaves the shared hash as it is; operator[] on a changeable hash would add an
    // entry for each key that is not there.
    const auto it = letters().constFind(QString::fromStdString(language) + u'\n' + QString::fromStdString(menu) + u'\n' + item);
    // An ordinary outcome, not an error: the language may leave the item out, or, like "en", have
    // no rows at all. keep() then does nothing to the action.
    if (it == letters().constEnd()) return std::nullopt;
    return *it;
}

// `menu` must not be null, unlike in titleOf(). Marking a menu again replaces its title. The title
// is not checked against the table, so one that has no row there only means that its items find no
// letters outside English.
void setTitle(QMenu* menu, const std::string& englishTitle) {
    menu->setProperty(titleProperty, QString::fromStdString(englishTitle));
}

// A menu that was never marked has an invalid QVariant here, which turns into the same "" as a
// null menu. In the table "" names the menu bar, whose rows hold only "menu:" keys, so a command
// looked up under it finds no letter. Mark a menu before its items ask for theirs.
std::string titleOf(const QMenu* menu) { return menu ? menu->property(titleProperty).toString().toStdString() : std::string(); }

// The language is read at each call, so the action gets the letter of the language in use at that
// moment. `menu` and `item` matter only outside English, and `english` only in it: for newTab: in
// the File menu, German gives N from the table, whatever `english` holds.
void keep(QAction* action, const std::string& menu, const QString& item, char english) {
    const auto bundle = L10n::bundle();
    // Without a bundle the interface counts as English, so the caller's letter is used and the
    // table is not asked.
    const std::string language = bundle ? bundle->language() : std::string("en");
    if (language == "en") {
        // 0 means that the item has no letter, and must not be passed on as a character of its
        // own. The parameter is a plain char, so an English letter has to fit Latin-1.
        if (english) Mnemonics::keep(action, QChar::fromLatin1(english));
    } else if (const auto letter = of(language, menu, item)) {
        // Reached only when the table has a letter. There is no falling back on `english`, as that
        // letter belongs to the English title and need not occur in the translated one.
        Mnemonics::keep(action, *letter);
    }
}

}  // namespace varomel::app::MenuLetters
