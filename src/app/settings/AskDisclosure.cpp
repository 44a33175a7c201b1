/*
 * Builds the text that tells the user what Ask sends and what it may do, as two localized
 * paragraphs with an empty line between them.
 */
#include "app/settings/AskDisclosure.h"

#include "app/kit/KeyText.h"
#include "core/help/KeyTable.h"
#include "core/localization/L10n.h"

namespace varomel::app {

std::string askDisclosure() {
    // The facts named here, such as the limit of 200 names and the actions that wait for Run, are
    // fixed wording and not read from the code that carries them out, so a change there needs a
    // change here. The %@ in the second paragraph takes the undo shortcut, converted from ⌘Z to
    // its Linux form.
    return L("Ask sends your request to the Varomel server, which uses a third-party AI language model to understand "
             "it. It sends the request, the two panes’ folder paths (with your home folder written as ~), up to 200 "
             "names in the current folder, the names of the items selected in each pane, a random install ID, the app "
             "version and your language, never the contents of any file. When you answer a question from Ask, your "
             "previous request and the question are sent too. The server keeps no copy of the request; it only counts "
             "requests.") +
           "\n\n" +
           L("Ask can copy, move, rename and compress items or move them to the Trash; open folders and files; sort and "
             "select; show a folder’s breakdown; find files; and answer questions about them, counted on your "
             "computer. Showing things, opening a single document, selecting, and creating an empty folder or text "
             "file happen right away. Copying, moving, renaming, compressing and moving to the Trash wait until you "
             "check the plan and press Run. Edit › Undo (%@) or the Undo button reverses what Ask did, unless the "
             "items changed since or the Trash was emptied; undo history ends when you quit. More in Help › Privacy "
             "Policy.",
             KeyText::inSentence(KeyTable::linuxKey("⌘Z")));
}

}  // namespace varomel::app
