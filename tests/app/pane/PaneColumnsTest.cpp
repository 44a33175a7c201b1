#include "PaneTestSupport.h"

#include "app/pane/FileListCells.h"
#include "core/localization/L10n.h"

#include <QHeaderView>

#include <chrono>
#include <fstream>
#include <sys/stat.h>
#include <utime.h>

namespace varomel::test {
namespace {

// In every language, the Size and Date Modified columns dragged as narrow as they go still show
// "..", its "Up", sizes and dates of yesterday and of long ago whole: the Name column gives way.
TEST_F(PaneTest, SizesAndDatesAreNeverCutInAnyLanguage) {
    std::filesystem::create_directories(dir.path() / "sub" / "folder");
    const auto file = dir.path() / "sub" / "a file of some size.txt";
    std::ofstream(file) << std::string(210000, 'x');
    const auto old = dir.path() / "sub" / "old.txt";
    std::ofstream(old) << std::string(1450000, 'x');
    const auto now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
    const utimbuf yesterday{now - 86400 + 3600, now - 86400 + 3600};
    const utimbuf longAgo{now - 40 * 86400, now - 40 * 86400};
    ::utime(file.c_str(), &yesterday);
    ::utime(old.c_str(), &longAgo);
    for (const char* language : {"en", "he", "ar", "de", "es", "fr", "ru"}) {
        L10n::setBundle(L10n::Bundle::forLanguage(language));
        go(dir.path() / "sub");
        QTableView* table = left->tableView();
        for (int column : {1, 2}) {
            table->horizontalHeader()->resizeSection(column, 20);
            for (int row = 0; row < table->model()->rowCount(); ++row) {
                const QModelIndex index = table->model()->index(row, column);
                EXPECT_GE(table->columnWidth(column), table->sizeHintForIndex(index).width())
                    << language << ": “" << index.data().toString().toStdString() << "” is cut";
            }
        }
    }
    L10n::setBundle(L10n::Bundle::forLanguage("en"));
}

}  // namespace
}  // namespace varomel::test
