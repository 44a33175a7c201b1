#include "PaneTestSupport.h"

#include "app/pane/PaneDrop.h"
#include "app/pane/PaneStatusView.h"
#include "app/pane/PreviewWindow.h"
#include "support/TreeFixture.h"

#include <QLabel>
#include <QMimeData>

#include <array>
#include <chrono>
#include <thread>

#include <sys/stat.h>

using namespace varomel;
using namespace varomel::test;
using app::PaneDrop::Intent;
using app::PaneDrop::Operation;
using app::PreviewContent;

namespace {

// Puts the text in unchanged, so a test can hand over foreign or malformed lists as well as
// encoded ones. The caller owns the data; a temporary passed with get() lives until the end of the
// full expression, which covers the call.
std::unique_ptr<QMimeData> uriList(const std::string& list) {
    auto data = std::make_unique<QMimeData>();
    data->setData("text/uri-list", QByteArray::fromStdString(list));
    return data;
}

TEST(PaneDrop, ReadsOnlyLocalFilesFromAUriList) {
    // Lines end in CRLF or a bare LF, and the scheme may be in capitals. An entry that fails is
    // skipped without spoiling the rest: another host, another scheme, a bad escape, an escaped
    // NUL, a query.
    const std::string list =
        "# a comment\r\n"
        "file:///tmp/plain\r\n"
        "file://localhost/tmp/with%20space\r\n"
        "FILE:///tmp/bytes-%FF%fe\n"
        "file://otherhost/tmp/remote\r\n"
        "http://example.com/tmp/web\r\n"
        "smb://server/share/file\r\n"
        "file:///tmp/bad-%zz\r\n"
        "file:///tmp/nul-%00-inside\r\n"
        "file:///tmp/query?x=1\r\n"
        "\r\n";
    // An empty host and "localhost" both count as local. %FF%fe decodes to the bytes FF FE, which
    // are not valid UTF-8, so paths have to be carried as bytes and not as text.
    EXPECT_EQ(app::PaneDrop::filesFromUriList(list),
              (std::vector<Path>{"/tmp/plain", "/tmp/with space", "/tmp/bytes-\xFF\xFE"}));
    EXPECT_TRUE(app::PaneDrop::filesFromUriList("").empty());

    // What a drag carries reads back byte for byte.
    const std::vector<Path> files{"/a b/ü.txt", "/x/\xFF%#?", "/plain-name_1.~"};
    // The second name holds a raw FF, %, # and ?. Left unescaped, the % would read as the start of
    // an escape and the ? as a query, which the parser rejects.
    const std::string encoded = app::PaneDrop::uriListFor(files);
    // The ü becomes its two UTF-8 bytes, C3 BC, each escaped by itself.
    EXPECT_EQ(encoded.substr(0, encoded.find("\r\n")), "file:///a%20b/%C3%BC.txt");
    EXPECT_EQ(app::PaneDrop::filesFromUriList(encoded), files);
}

TEST(PaneDrop, TheOperationFollowsTheKeysThenTheVolumes) {
    TempDir dir;
    OtherVolumeDir other(dir.path());
    // The copy-or-move default depends on having two volumes, so a machine that offers only one
    // skips the test.
    if (!other.path()) GTEST_SKIP() << other.skipReason();
    Path here = dir.write("src/a");
    Path into = dir.mkdir("dest");
    Path away = *other.path() / "b";
    std::filesystem::create_directory(away);

    // The intent is what the keys ask for; copy and move are what the drag's source permits.
    struct Case {
        Path file;
        Intent intent;
        bool copy, move;
        Operation expected;
    };
    // A key's request is refused when the source does not permit it, never swapped for the other
    // operation. Without a key the default may fall back to a copy, as for a copy-only source on
    // the same volume, but not to a move: a move-only source on another volume is refused.
    const Case cases[] = {
        {here, Intent::none, true, true, Operation::move},    // the same volume moves
        {away, Intent::none, true, true, Operation::copy},    // another volume copies
        {here, Intent::copy, true, true, Operation::copy},    // Ctrl
        {away, Intent::move, true, true, Operation::move},    // Shift, also across volumes
        {here, Intent::none, true, false, Operation::copy},   // a source that only copies
        {away, Intent::none, false, true, Operation::refuse},
        {here, Intent::move, true, false, Operation::refuse},
        {here, Intent::copy, false, true, Operation::refuse},
    };
    for (const auto& c : cases)
        EXPECT_EQ(app::PaneDrop::operation({c.file}, into, c.intent, c.copy, c.move), c.expected)
            << c.file << " " << int(c.intent) << c.copy << c.move;
    // One item from another volume makes the whole drop a copy, even though the first item alone
    // would be moved.
    EXPECT_EQ(app::PaneDrop::operation({here, away}, into, Intent::none, true, true), Operation::copy);
}

TEST_F(PaneTest, DropsOntoThePane) {
    Path shown = dir.mkdir("shown");
    dir.mkdir("shown/folder");
    dir.write("shown/file");
    dir.write("elsewhere/one");
    dir.write("elsewhere/two");
    go(shown);
    // Both row numbers are reused to the end of the test, so the listing must not change in
    // between.
    const int folderRow = rowNamed("folder"), fileRow = rowNamed("file");
    const auto both = Qt::CopyAction | Qt::MoveAction;
    auto from = [&](std::vector<Path> files) { return uriList(app::PaneDrop::uriListFor(files)); };
    const auto outside = from({dir / "elsewhere/one", dir / "elsewhere/two"});

    // Between rows or onto a file: into the shown folder, marked as a whole; onto a folder: into it.
    auto proposal = left->fileTableValidateDrop(outside.get(), -1, both, Qt::NoModifier);
    ASSERT_TRUE(proposal);
    EXPECT_EQ(proposal->action, Qt::MoveAction);
    EXPECT_EQ(proposal->targetRow, -1);
    proposal = left->fileTableValidateDrop(outside.get(), fileRow, both, Qt::ControlModifier);
    ASSERT_TRUE(proposal);
    EXPECT_EQ(proposal->action, Qt::CopyAction);
    EXPECT_EQ(proposal->targetRow, -1);
    proposal = left->fileTableValidateDrop(outside.get(), folderRow, both, Qt::NoModifier);
    ASSERT_TRUE(proposal);
    EXPECT_EQ(proposal->targetRow, folderRow);

    // Refused: items already in the folder, a folder onto its own row, remote URLs, nothing usable.
    EXPECT_FALSE(left->fileTableValidateDrop(from({shown / "file"}).get(), -1, both, Qt::NoModifier));
    EXPECT_FALSE(left->fileTableValidateDrop(from({shown / "folder"}).get(), folderRow, both, Qt::NoModifier));
    // Neither entry yields a path: one has a web scheme, the other names a host that is not this
    // machine.
    EXPECT_FALSE(left->fileTableValidateDrop(uriList("https://example.com/one\r\nfile://host/two\r\n").get(), -1, both,
                                             Qt::NoModifier));
    // setText fills text/plain, not text/uri-list, so text that merely looks like a path is no
    // file drop.
    auto text = std::make_unique<QMimeData>();
    text->setText("/etc/passwd");
    EXPECT_FALSE(left->fileTableValidateDrop(text.get(), -1, both, Qt::NoModifier));
    EXPECT_FALSE(left->fileTableAcceptDrop(text.get(), -1, both, Qt::NoModifier));
    // The shown folder's own items may go into one of its folders, or up through "..".
    EXPECT_TRUE(left->fileTableValidateDrop(from({shown / "file"}).get(), folderRow, both, Qt::NoModifier));
    // Row 0 is "..", so the target is the parent folder. The same file was refused at row -1,
    // where the target is the folder it is already in.
    EXPECT_TRUE(left->fileTableValidateDrop(from({shown / "file"}).get(), 0, both, Qt::NoModifier));

    // Performing hands the window the items, the folder and whether to move.
    EXPECT_TRUE(left->fileTableAcceptDrop(outside.get(), folderRow, both, Qt::ControlModifier));
    EXPECT_TRUE(left->fileTableAcceptDrop(outside.get(), fileRow, both, Qt::ShiftModifier));
    // Exactly two: neither the validations nor the refused text drop reached the window.
    ASSERT_EQ(fake.drops.size(), 2u);
    EXPECT_EQ(fake.drops[0].items, (std::vector<Path>{dir / "elsewhere/one", dir / "elsewhere/two"}));
    EXPECT_EQ(fake.drops[0].into, shown / "folder");
    EXPECT_FALSE(fake.drops[0].move);
    EXPECT_EQ(fake.drops[1].into, shown);
    EXPECT_TRUE(fake.drops[1].move);

    // Dragging out carries the selected items, never "..".
    left->tableView()->selectRows({0, folderRow, fileRow});
    // The drag data comes back as a raw pointer that the caller must delete.
    std::unique_ptr<QMimeData> dragged(left->fileTableDragData());
    ASSERT_TRUE(dragged);
    const QByteArray list = dragged->data("text/uri-list");
    EXPECT_EQ(app::PaneDrop::filesFromUriList(list.toStdString()), (std::vector<Path>{shown / "folder", shown / "file"}));
    // With ".." alone there is nothing to carry, and the result is null, not empty data.
    left->tableView()->selectRows({0});
    EXPECT_EQ(left->fileTableDragData(), nullptr);
}

TEST_F(PaneTest, OpeningAFileWithoutAnApplicationSaysSo) {
    dir.write("thing.unknown");
    go(dir.path());
    // Every attempt to open now reports failure, and no real application is started.
    for (auto* system : {&leftSystem, &rightSystem}) system->openFile.set([](const Path&) { return false; });
    left->tableView()->selectRows({rowNamed("thing.unknown")});
    left->openSelection();
    EXPECT_EQ(automation.alerts, std::vector<std::string>{"“thing.unknown” couldn’t be opened."});
}

// Folder sizes measured by a stand-in that can be held up and counts its calls.
class FolderSizesTest : public PaneTest {
protected:
    // The lambda keeps its own shared pointer to the state, so a measurement that outlasts the
    // fixture still has valid memory. The state member is declared further down, but its
    // initialiser runs before this body.
    FolderSizesTest() {
        leftSystem.measureFolder.set([state = state](const Path& folder, const OperationContext& context)
            -> std::optional<FolderSize::Result> {
            ++state->calls;
            const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(state->delayMs.load());
            // The delay and the held name are read once, when a call starts; only the holding flag
            // is read again on each pass. A test therefore sets the name before it starts
            // measuring and releases the folder by clearing the flag.
            const bool held = folder.filename() == state->held.load();
            while (std::chrono::steady_clock::now() < until || (held && state->holding)) {
                // No value means cancelled. The check sits inside the wait, so a call with no
                // delay and no hold returns its result without looking.
                if (context.isCancelled()) return std::nullopt;
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
            FolderSize::Result result;
            // The size follows from the name's length, which tells the folders apart: "a" gives
            // 1000 bytes, shown as 1 KB, and "ccc" gives 3000, shown as 3 KB.
            result.bytes = static_cast<std::int64_t>(folder.filename().native().size()) * 1000;
            return result;
        });
        for (const char* name : {"a", "bb", "ccc"}) dir.mkdir(std::string("m/") + name);
        dir.write("m/file.txt", "12345");
    }
    // Atomic because the test changes these values while a measurement may be reading them.
    struct State {
        std::atomic<int> calls{0};
        std::atomic<int> delayMs{0};
        // One folder's measuring can be held until the test lets it go, whatever the machine's speed.
        std::atomic<const char*> held{""};
        std::atomic<bool> holding{false};
    };
    std::shared_ptr<State> state = std::make_shared<State>();
    // Copies the items, leaving out "..", which must not be measured as a folder of this listing.
    std::vector<FileItem> folders() {
        std::vector<FileItem> out;
        for (const auto& item : left->rows())
            if (item.isDirectory && !item.isParentLink) out.push_back(item);
        return out;
    }
    // Column 1 holds the size. The row is looked up by name on each call.
    std::string sizeCell(const std::string& name) {
        return left->model()->data(left->model()->index(rowNamed(name), 1), Qt::DisplayRole).toString().toStdString();
    }
};

TEST_F(FolderSizesTest, EachFolderShowsItsSizeAsItIsMeasured) {
    go(dir / "m");
    EXPECT_EQ(sizeCell("bb"), "Folder");
    state->held = "ccc";
    state->holding = true;
    left->sizes().measure(left->rows());
    EXPECT_EQ(status(left), "Calculating folder sizes…");
    // "a" gets its size while "ccc" is still held, which shows that results appear singly and not
    // at the end of the run.
    ASSERT_TRUE(QTest::qWaitFor([&] { return sizeCell("a") != "Folder"; }, 3000));
    EXPECT_EQ(sizeCell("ccc"), "Folder");  // still to come
    state->holding = false;
    ASSERT_TRUE(QTest::qWaitFor([&] { return !left->sizes().isMeasuring(); }, 3000));
    EXPECT_EQ(sizeCell("a"), "1 KB");
    EXPECT_EQ(sizeCell("ccc"), "3 KB");
    EXPECT_EQ(status(left), "4 items");
    // All rows were passed in, yet only the three folders were measured; ".." and file.txt were
    // passed over.
    EXPECT_EQ(state->calls, 3);

    // Files only: nothing happens, not even the status text.
    left->sizes().measure({left->row(rowNamed("file.txt"))});
    EXPECT_EQ(status(left), "4 items");
    EXPECT_EQ(state->calls, 3);
}

TEST_F(FolderSizesTest, ASecondRunOrAnotherTabDropsWhatIsLate) {
    go(dir / "m");
    // Long enough that the first run is still waiting when the second starts 50 ms later.
    state->delayMs = 300;
    left->sizes().measure(folders());
    QTest::qWait(50);
    left->sizes().measure({left->row(rowNamed("ccc"))});  // cancels the first run
    ASSERT_TRUE(QTest::qWaitFor([&] { return !left->sizes().isMeasuring(); }, 3000));
    // Gives a late result of the cancelled run time to turn up before the cells are checked.
    QTest::qWait(100);
    EXPECT_EQ(sizeCell("a"), "Folder");
    EXPECT_EQ(sizeCell("ccc"), "3 KB");
    EXPECT_EQ(left->activeTab().folderSizes.size(), 1u);

    // Another tab shown meanwhile: the sizes are not kept, but the status line is written at the end.
    left->sizes().measure(folders());
    waitLoads([&] { left->tabs().newTab(); });
    ASSERT_TRUE(QTest::qWaitFor([&] { return !left->sizes().isMeasuring(); }, 5000));
    EXPECT_TRUE(left->activeTab().folderSizes.empty());
    // The one size is that of "ccc" from the run before; those finished after the switch went to
    // neither tab.
    EXPECT_EQ(left->tabs().at(0).folderSizes.size(), 1u);
    EXPECT_EQ(status(left), "4 items");
}

// The start of a PNG file for a picture of the given size: signature, header and an empty data
// chunk, each chunk with its checksum, and no pixels.
std::string pngHeader(std::uint32_t width, std::uint32_t height) {
    auto be32 = [](std::uint32_t v) {
        return std::string{char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
    };
    // A chunk is length, type, data and checksum. The length leaves out the four type bytes, hence
    // the minus 4: the header's 17 bytes are written as length 13. The checksum covers type and
    // data but not the length.
    auto chunk = [&](const std::string& typeAndData) {
        std::uint32_t crc = 0xFFFFFFFF;
        for (unsigned char c : typeAndData) {
            crc ^= c;
            // Bitwise CRC-32. Subtracting the low bit from 0 gives a mask of all ones or all
            // zeros, so the polynomial is applied only when that bit was set.
            for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320 & (0 - (crc & 1)));
        }
        return be32(static_cast<std::uint32_t>(typeAndData.size() - 4)) + typeAndData + be32(~crc);
    };
    // The header's last five bytes mean 8 bits per channel, colour with alpha, and the standard
    // compression, filter and no interlacing.
    return std::string("\x89PNG\r\n\x1a\n", 8) + chunk("IHDR" + be32(width) + be32(height) + std::string{8, 6, 0, 0, 0}) +
           chunk("IDAT") + chunk("IEND");
}

// Sets only the location and the name, so the loader has to learn from the disk what kind of file
// it has.
FileItem fileItem(const Path& path) {
    FileItem item;
    item.setUrl(path);
    item.name = path.filename().native();
    return item;
}

TEST(PreviewContent, NeverBlocksAndRefusesWhatItCannotShow) {
    TempDir dir;
    Path fifo = dir / "pipe";
    // Opening a pipe for reading normally blocks until a writer comes, and none ever does here.
    // The loader must see the file's type before it opens it.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // A file of a few dozen bytes that announces 2.5 billion pixels, about 10 GB at four bytes
    // each. It can only be refused in time by reading the size from the header.
    Path huge = dir.write("huge.png", pngHeader(50000, 50000));
    Path text = dir.write("notes.txt", "first line\r\nsecond line\n");
    QImage small(40, 20, QImage::Format_RGB32);
    small.fill(Qt::red);
    Path picture = dir / "small.png";
    ASSERT_TRUE(small.save(QString::fromStdString(picture.native())));
    // The length is given because the data begins with a NUL, which would otherwise end the string
    // at once.
    Path binary = dir.write("data.bin", std::string("\x00\x01\x02\xff\x00", 5));

    const auto started = std::chrono::steady_clock::now();
    auto content = PreviewContent::load(fileItem(fifo), {800, 600});
    EXPECT_EQ(content.kind, PreviewContent::Kind::details);
    EXPECT_EQ(content.message.toStdString(), "Devices, sockets and pipes are not previewed.");
    content = PreviewContent::load(fileItem(huge), {800, 600});
    EXPECT_EQ(content.kind, PreviewContent::Kind::details);
    EXPECT_EQ(content.message.toStdString(), "The image is too large to preview (50000 × 50000 pixels).");
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(2));

    content = PreviewContent::load(fileItem(text), {800, 600});
    EXPECT_EQ(content.kind, PreviewContent::Kind::text);
    EXPECT_EQ(content.text.toStdString(), "first line\nsecond line\n");
    content = PreviewContent::load(fileItem(picture), {800, 600});
    ASSERT_EQ(content.kind, PreviewContent::Kind::image);
    // Smaller than the 800 by 600 asked for, the picture keeps its own size and is not enlarged.
    EXPECT_EQ(content.image.size(), QSize(40, 20));
    content = PreviewContent::load(fileItem(binary), {800, 600});
    EXPECT_EQ(content.kind, PreviewContent::Kind::details);
    // Unknown binary data shows its details without a message, while the missing file below must
    // explain itself.
    EXPECT_TRUE(content.message.isEmpty());
    content = PreviewContent::load(fileItem(dir / "gone"), {800, 600});
    EXPECT_EQ(content.kind, PreviewContent::Kind::details);
    EXPECT_FALSE(content.message.isEmpty());
}

TEST_F(PaneTest, SpaceShowsThePreviewThatFollowsTheSelection) {
    Path folder = dir.mkdir("p");
    dir.write("p/a.txt", "alpha");
    dir.write("p/b.txt", "beta");
    go(folder);
    window->activateWindow();
    left->tableView()->setFocus();
    ASSERT_TRUE(left->tableView()->hasFocus());

    // Nothing but ".." selected: no preview.
    left->tableView()->selectRows({0});
    key(Qt::Key_Space);
    auto* preview = app::PreviewWindow::existing();
    // There may be no preview window yet, or a hidden one; both are right here.
    EXPECT_TRUE(!preview || !preview->isVisible());

    left->tableView()->selectRows({rowNamed("a.txt")});
    key(Qt::Key_Space);
    preview = app::PreviewWindow::existing();
    ASSERT_TRUE(preview);
    EXPECT_TRUE(preview->isVisible());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !preview->isReading(); }, 3000));
    EXPECT_EQ(preview->content().text.toStdString(), "alpha");
    EXPECT_TRUE(QTest::qWaitFor([&] { return left->tableView()->hasFocus(); }, 1000));  // the list keeps the keys

    // Down Arrow, in the list or typed into the preview, moves on and the preview follows.
    QTest::keyClick(preview, Qt::Key_Down);
    EXPECT_EQ(selected(), std::vector<std::string>{"b.txt"});
    // Waiting for the text as well as the end of reading keeps the previous file's content from
    // passing as the new one.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !preview->isReading() && preview->content().text == "beta"; }, 3000));
    key(Qt::Key_Up);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !preview->isReading() && preview->content().text == "alpha"; }, 3000));

    // A second Space hides the window without destroying it, so the pointer can still be asked.
    key(Qt::Key_Space);
    EXPECT_FALSE(preview->isVisible());
}

}  // namespace

