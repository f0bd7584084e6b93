// Guards the DXF file chooser under the offscreen Qt platform: its controls
// where the form puts them, masks without regard to case, folders opened by
// mouse and keyboard (Enter in the folder list never presses OK), the
// preview of the selected file, and OpenDxfChooser through the installed
// hook: OK loads the chosen file into the picture overlay, every other way
// out answers -1. A new case drives the form with QTest events from a
// script that runs once the chooser is open.
#include <gtest/gtest.h>

#include <QApplication>
#include <QPointer>
#include <QTest>
#include <QTimer>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <thread>

#include "components/dxfview.h"
#include "platform/hooks.h"
#include "station/dxfview_hook.h"
#include "tests/support/acquisition_fixture.h"
#include "tests/support/overlay_fixture.h"
#include "tests/support/qt_test_env.h"

namespace {

namespace fs = std::filesystem;
using kxocx::TDXFViewForm;

// Keeps every message box and answers with its first button.
struct RecordedMessages {
    // Each caption in the order the boxes were asked for; the preview test only checks that a file
    // that is no drawing produced at least one.
    std::vector<std::string> captions;
    // Installing the hook means no box is shown, so the DXF reader's messages cannot stop the
    // test; the text is dropped and the answer comes from plat::defaultAnswer for the box's flags.
    RecordedMessages() {
        plat::setMessageBoxHook([this](const std::string&, const std::string& caption, int flags) {
            captions.push_back(caption);
            return plat::defaultAnswer(flags);
        });
    }
    // The hook's lambda holds this object's address, so it is cleared here with an empty function
    // before a later box could reach a destroyed object.
    ~RecordedMessages() { plat::setMessageBoxHook({}); }
};

// Item texts in row order, so comparing with a vector also checks the order the list sorted them
// into.
std::vector<std::string> texts(const QListWidget& list) {
    std::vector<std::string> t;
    for (int row = 0; row < list.count(); ++row) t.push_back(list.item(row)->text().toStdString());
    return t;
}

// A failed ASSERT here returns only from this helper; the calling test goes on, with the failure
// recorded.
void clickItem(QListWidget& list, int row, bool twice = false) {
    ASSERT_GE(row, 0);
    QListWidgetItem* item = list.item(row);
    // Scrolling first puts the item inside the viewport, so its visual rect is a point that really
    // hits it.
    list.scrollToItem(item);
    // visualItemRect is in viewport coordinates, which is why the mouse events go to the viewport
    // and not to the list itself.
    const QPoint at = list.visualItemRect(item).center();
    // A double click is a click followed by the double-click event.
    QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, at);
    if (twice) QTest::mouseDClick(list.viewport(), Qt::LeftButton, {}, at);
}

// Pixels of the preview that are not the panel's colour.
int drawnPixels(const TDXFViewForm& form) {
    // The panel starts as its Button palette colour; every pixel that differs is counted, so an
    // empty panel gives 0.
    const QImage& img = form.DXFPanel->shownImage();
    const QRgb face = form.DXFPanel->palette().color(QPalette::Button).rgb();
    int n = 0;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x) n += img.pixel(x, y) != face;
    return n;
}

// A folder of drawings and other files:
//   EXPORT.DXF  mixed.Dxf  part.dxf  notes.txt  README  .hidden.dxf
//   drawings.dxf/ (a folder) with inner.dxf
class ChooserTest : public zvktest::OverlayTest {
protected:
    // The chooser hook is installed before the folder is built; remove_all first clears files from
    // an earlier run, since copy_file throws when its target already exists.
    void SetUp() override {
        OverlayTest::SetUp();
        kxocx::InstallDxfChooser();
        folder_ = fs::temp_directory_path() / "chooser";
        fs::remove_all(folder_);
        // One call makes both the test folder and the subfolder drawings.dxf, a folder whose name
        // matches the DXF mask.
        fs::create_directories(folder_ / "drawings.dxf");
        const fs::path fixtures = zvktest::sourcePath("tests/dxf/fixtures");
        fs::copy_file(fixtures / "r12_all_entities.dxf", folder_ / "part.dxf");
        fs::copy_file(fixtures / "r12_cad_export_crlf.dxf", folder_ / "EXPORT.DXF");
        fs::copy_file(fixtures / "r12_entities_only.dxf", folder_ / "mixed.Dxf");
        fs::copy_file(fixtures / "r12_entities_only.dxf", folder_ / ".hidden.dxf");
        fs::copy_file(fixtures / "r12_entities_only.dxf", folder_ / "drawings.dxf" / "inner.dxf");
        // The two files without a DXF name show up only under the "*.*" filter.
        std::ofstream(folder_ / "notes.txt") << "not a drawing\nat all\n";
        std::ofstream(folder_ / "README") << "x\n";
    }
    // Clean-up runs in reverse of SetUp: the hook goes first, the fixture's own TearDown last.
    void TearDown() override {
        plat::setDxfChooserHook({});
        zvktest::stopLive();  // the chooser made the picture live again
        fs::remove_all(folder_);
        OverlayTest::TearDown();
    }

    QString folder() const { return QString::fromStdString(folder_.string()); }
    std::string pathOf(const std::string& name) const { return (folder_ / name).string(); }
    // True once the drawing pointer is non-null, read while a kxb::LibGuard lives.
    bool pictureLoaded() const {
        kxb::LibGuard guard;
        return hd::PictureDrawing() != nullptr;
    }

    // Opens the chooser as DXF_SELECT does (from the test's folder) and runs
    // the script once it is open; a chooser the script leaves open is closed
    // as a failure.
    int32_t openChooser(char* buffer, int left, int top, const std::function<void(TDXFViewForm&)>& script) {
        QTimer timer;  // dies with this call, so a script never runs in a later test
        timer.setSingleShot(true);
        // Set when the timer fires, so a chooser that returned without running its modal loop is
        // reported after the call.
        bool ran = false;
        QObject::connect(&timer, &QTimer::timeout, [&] {
            ran = true;
            // A zero-time timer fires only once an event loop runs, here the chooser's modal loop,
            // so the active modal widget is the chooser; the QPointer reads as null if the script
            // deletes the form.
            QPointer<TDXFViewForm> form = qobject_cast<TDXFViewForm*>(QApplication::activeModalWidget());
            if (!form) return ADD_FAILURE() << "no chooser is open";
            script(*form);
            if (form && form->isVisible()) {
                ADD_FAILURE() << "the script left the chooser open";
                // Rejecting ends the modal loop, so OpenDxfChooser returns instead of waiting for
                // an input that never comes.
                form->reject();
            }
        });
        timer.start(0);
        // The working folder is switched to the test folder for the call, so the chooser starts
        // there, and is set back afterwards.
        const fs::path was = fs::current_path();
        fs::current_path(folder_);
        const int32_t result = dxfview::OpenDxfChooser(buffer, left, top);
        fs::current_path(was);
        EXPECT_TRUE(ran) << "the chooser never opened";
        return result;
    }

    // Recreated under the system temp folder by each SetUp and removed by each TearDown.
    fs::path folder_;
};

TEST(DxfChooserMasks, MatchWithoutRegardToCaseAndStarDotStarMatchesEveryName) {
    struct Case {
        const char* mask;
        const char* name;
        bool matches;
    };
    // The cases fix the rules: a name with a further suffix or without the dot fails "*.dxf",
    // "*.*" also takes README with no dot, and ";" separates alternative masks, any of which may
    // match.
    const Case cases[] = {
        {"*.dxf", "part.dxf", true},      {"*.dxf", "PART.DXF", true},      {"*.dxf", "part.Dxf", true},
        {"*.dxf", "part.dxf.bak", false}, {"*.dxf", "dxf", false},          {"*.dxf", "partdxf", false},
        {"*.*", "README", true},          {"*.*", "notes.txt", true},       {"*.dxf;*.txt", "n.TXT", true},
        {"*.dxf;*.txt", "n.bmp", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(kxocx::MaskMatches(c.mask, c.name), c.matches) << c.mask << " / " << c.name;
}

TEST_F(ChooserTest, ControlsSitWhereTheFormPutsThemInTabOrder) {
    TDXFViewForm form(folder());
    EXPECT_EQ(form.windowTitle(), "DXFView");
    EXPECT_EQ(form.size(), QSize(502, 296)) << "the form sizes itself to its controls";
    struct Place {
        QWidget* control;
        const char* name;
        QRect rect;
    };
    const Place places[] = {
        {form.DXFDriveComboBox, "DXFDriveComboBox", {0, 0, 225, 19}},
        {form.DXFDirectoryListBox, "DXFDirectoryListBox", {0, 24, 225, 137}},
        {form.DXFFileListBox, "DXFFileListBox", {0, 168, 225, 97}},
        {form.OKButton, "OKButton", {331, 275, 75, 21}},
        {form.EXITButton, "EXITButton", {427, 275, 75, 21}},
        {form.DXFPanel, "DXFPanel", {229, 0, 273, 273}},
        {form.DXFFilterComboBox, "DXFFilterComboBox", {0, 272, 225, 21}},
    };
    std::vector<QWidget*> tabOrder;
    for (const Place& p : places) {
        EXPECT_EQ(p.control->objectName(), p.name);
        EXPECT_EQ(p.control->geometry(), p.rect) << p.name;
        // Only controls that take Tab focus join the expected order; the preview panel is left out
        // and checked for NoFocus below.
        if (p.control->focusPolicy() & Qt::TabFocus) tabOrder.push_back(p.control);
    }
    // Following the focus chain from the first control meets the others in the table's order.
    std::vector<QWidget*> chain;
    // Walks the focus chain from the drive box, keeping only the tab controls, until as many are
    // met as the table holds.
    for (QWidget* w = form.DXFDriveComboBox; chain.size() < tabOrder.size(); w = w->nextInFocusChain())
        if (std::find(tabOrder.begin(), tabOrder.end(), w) != tabOrder.end()) chain.push_back(w);
    EXPECT_EQ(chain, tabOrder);
    EXPECT_EQ(form.DXFPanel->focusPolicy(), Qt::NoFocus);

    EXPECT_EQ(form.OKButton->text(), "&OK");
    EXPECT_EQ(form.EXITButton->text(), "EXIT");
    EXPECT_TRUE(form.OKButton->isDefault());
    ASSERT_EQ(form.DXFFilterComboBox->count(), 2);
    EXPECT_EQ(form.DXFFilterComboBox->itemText(0), "DXF-Dateien(*.dxf)");
    EXPECT_EQ(form.DXFFilterComboBox->itemText(1), "Alle Dateien (*.*)");
    EXPECT_EQ(form.DXFFilterComboBox->currentIndex(), 0);
    ASSERT_EQ(form.DXFDriveComboBox->count(), 2);
    // The two places stand in for drives: the cleaned home path at index 0 and the root at index
    // 1, kept as item data.
    EXPECT_EQ(form.DXFDriveComboBox->itemData(0).toString(), QDir::cleanPath(QDir::homePath()));
    EXPECT_EQ(form.DXFDriveComboBox->itemData(1).toString(), "/");
}

TEST_F(ChooserTest, FiltersListFilesWithoutRegardToCase) {
    TDXFViewForm form(folder());
    form.show();
    // Sorted without regard to case: "EXPORT.DXF" comes before "mixed.Dxf", and under "*.*"
    // "README" comes after "part.dxf", where byte order would put both upper-case names first.
    EXPECT_EQ(texts(*form.DXFFileListBox), (std::vector<std::string>{"EXPORT.DXF", "mixed.Dxf", "part.dxf"}))
        << "hidden files and folders named like drawings are not listed";

    form.DXFFilterComboBox->setFocus();
    // With the combo box focused and closed, Down selects the next entry, "*.*", and the file list
    // is refilled at once.
    QTest::keyClick(form.DXFFilterComboBox, Qt::Key_Down);
    ASSERT_EQ(form.DXFFilterComboBox->currentText(), "Alle Dateien (*.*)");
    EXPECT_EQ(texts(*form.DXFFileListBox),
              (std::vector<std::string>{"EXPORT.DXF", "mixed.Dxf", "notes.txt", "part.dxf", "README"}));

    QTest::keyClick(form.DXFFilterComboBox, Qt::Key_Up);
    EXPECT_EQ(texts(*form.DXFFileListBox), (std::vector<std::string>{"EXPORT.DXF", "mixed.Dxf", "part.dxf"}));
}

TEST_F(ChooserTest, FoldersOpenByDoubleClickAndByEnterWhichNeverPressesOk) {
    TDXFViewForm form(folder());
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    kxocx::DirectoryListBox& dirs = *form.DXFDirectoryListBox;
    const int here = dirs.rowOf(folder());
    // Row 0 is "/" and each ancestor follows in turn, so the test folder sits at row 1 or below
    // and its subfolder right after it.
    ASSERT_GE(here, 1) << "the folder's ancestors come first";
    EXPECT_EQ(dirs.rowOf("/"), 0);
    EXPECT_EQ(dirs.currentRow(), here);
    EXPECT_EQ(dirs.item(here + 1)->text(), "drawings.dxf") << "subfolders follow the folder";

    clickItem(dirs, here + 1, /*twice=*/true);
    EXPECT_EQ(dirs.directory(), folder() + "/drawings.dxf");
    EXPECT_EQ(texts(*form.DXFFileListBox), (std::vector<std::string>{"inner.dxf"}));

    // Enter on the parent folder opens it; the form stays open.
    dirs.setFocus();
    dirs.setCurrentRow(dirs.rowOf(folder()));
    // While the folder list has the focus OK is not the default button, so the Enter below only
    // opens the folder.
    EXPECT_FALSE(form.OKButton->isDefault()) << "while the folder list has the focus";
    QTest::keyClick(&dirs, Qt::Key_Return);
    EXPECT_TRUE(form.isVisible());
    EXPECT_EQ(dirs.directory(), folder());
    // The three drawings EXPORT.DXF, mixed.Dxf and part.dxf under the DXF mask.
    EXPECT_EQ(texts(*form.DXFFileListBox).size(), 3u);

    // In the file list Enter presses OK again.
    form.DXFFileListBox->setFocus();
    EXPECT_TRUE(form.OKButton->isDefault());
    clickItem(*form.DXFFileListBox, form.DXFFileListBox->rowOf("part.dxf"));
    QTest::keyClick(form.DXFFileListBox, Qt::Key_Return);
    EXPECT_FALSE(form.isVisible());
    EXPECT_EQ(form.chosenPath(), pathOf("part.dxf"));
}

TEST_F(ChooserTest, PlacesInPlaceOfDrivesAndAPlaceThatCannotBeReadChangesNothing) {
    {
        TDXFViewForm form(folder());
        // Index 1 is the root; the temp folder is expected outside home here.
        EXPECT_EQ(form.DXFDriveComboBox->currentIndex(), 1) << "the start folder is not under home";
        form.DXFDriveComboBox->setCurrentIndex(0);
        EXPECT_EQ(form.DXFDirectoryListBox->directory(), QDir::cleanPath(QDir::homePath()));
        form.DXFDriveComboBox->setCurrentIndex(1);
        EXPECT_EQ(form.DXFDirectoryListBox->directory(), "/");
        EXPECT_EQ(form.DXFFileListBox->directory(), "/");
    }
    const QByteArray home = qgetenv("HOME");
    // With HOME pointing at a missing folder, picking place 0 must leave the lists where they are;
    // all checks before the restore are EXPECTs, so a failing one still reaches it.
    qputenv("HOME", QFile::encodeName(folder() + "/no such home"));
    {
        TDXFViewForm form(folder());
        form.DXFDriveComboBox->setCurrentIndex(0);
        EXPECT_EQ(form.DXFDirectoryListBox->directory(), folder());
        EXPECT_EQ(texts(*form.DXFFileListBox).size(), 3u);
    }
    {
        TDXFViewForm form(folder() + "/no such folder");
        EXPECT_EQ(form.DXFDirectoryListBox->directory(), "/") << "an unreadable start and home leave the root";
    }
    qputenv("HOME", home);
}

TEST_F(ChooserTest, SelectedFileIsPreviewedAndAFailedPreviewLeavesThePanelEmpty) {
    RecordedMessages messages;
    TDXFViewForm form(folder());
    form.show();
    EXPECT_EQ(drawnPixels(form), 0) << "nothing selected yet";

    clickItem(*form.DXFFileListBox, form.DXFFileListBox->rowOf("part.dxf"));
    // 2001 is the same value the OK test below gets back from OpenDxfChooser for this file.
    EXPECT_EQ(form.previewResult(), 2001);
    EXPECT_GT(drawnPixels(form), 200);
    EXPECT_FALSE(pictureLoaded()) << "selecting previews; only OK loads the picture overlay";
    form.grab().save(QString::fromStdString(zvktest::artifactDir() + "/dxf_chooser_preview.png"));

    // A file that went away after it was listed: no stale preview.
    fs::remove(folder_ / "mixed.Dxf");
    clickItem(*form.DXFFileListBox, form.DXFFileListBox->rowOf("mixed.Dxf"));
    EXPECT_EQ(form.previewResult(), -1);
    EXPECT_EQ(drawnPixels(form), 0);

    // A file that is no drawing: the reader's messages and an empty preview.
    form.DXFFilterComboBox->setCurrentIndex(1);
    clickItem(*form.DXFFileListBox, form.DXFFileListBox->rowOf("notes.txt"));
    EXPECT_FALSE(messages.captions.empty());
    EXPECT_EQ(drawnPixels(form), 0);
}

TEST_F(ChooserTest, OkLoadsTheChosenFileIntoTheOverlayAndCopiesItsPath) {
    // The buffer starts all zero, so the path copied into it reads as a terminated string.
    std::vector<char> buffer(dxfview::kPathBufferSize, '\0');
    QPoint placedAt;
    // The left and top passed in are where the form is placed: form.pos() must come out as (40,
    // 30).
    const int32_t result = openChooser(buffer.data(), 40, 30, [&](TDXFViewForm& form) {
        placedAt = form.pos();
        clickItem(*form.DXFFileListBox, form.DXFFileListBox->rowOf("part.dxf"));
        QTest::mouseClick(form.OKButton, Qt::LeftButton);
    });
    EXPECT_EQ(result, 2001);
    EXPECT_EQ(placedAt, QPoint(40, 30));
    EXPECT_EQ(std::string(buffer.data()), pathOf("part.dxf"));
    EXPECT_TRUE(pictureLoaded());
    EXPECT_TRUE(shown());
}

TEST_F(ChooserTest, EveryOtherWayOutAnswersMinusOneAndLeavesTheBuffer) {
    struct Case {
        const char* name;
        std::function<void(TDXFViewForm&)> leave;
    };
    auto selectPart = [](TDXFViewForm& form) {
        clickItem(*form.DXFFileListBox, form.DXFFileListBox->rowOf("part.dxf"));
    };
    const Case cases[] = {
        {"EXIT", [](TDXFViewForm& form) { QTest::mouseClick(form.EXITButton, Qt::LeftButton); }},
        {"EXIT after selecting",
         [&](TDXFViewForm& form) {
             selectPart(form);
             QTest::mouseClick(form.EXITButton, Qt::LeftButton);
         }},
        {"Escape",
         [&](TDXFViewForm& form) {
             selectPart(form);
             QTest::keyClick(form.DXFFileListBox, Qt::Key_Escape);
         }},
        {"close box",
         [&](TDXFViewForm& form) {
             selectPart(form);
             form.close();
         }},
        {"OK with no file selected", [](TDXFViewForm& form) { QTest::mouseClick(form.OKButton, Qt::LeftButton); }},
    };
    // Each case gets a fresh buffer holding "missing.dxf"; finding it unchanged shows no path was
    // copied.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<char> buffer(dxfview::kPathBufferSize, '\0');
        std::strcpy(buffer.data(), "missing.dxf");
        EXPECT_EQ(openChooser(buffer.data(), 0, 0, c.leave), -1);
        EXPECT_EQ(std::string(buffer.data()), "missing.dxf");
        EXPECT_FALSE(pictureLoaded());
    }
}

TEST_F(ChooserTest, NoChooserOffTheGuiThread) {
    // Preset to a value other than nullopt, so the check below holds only if chooseDxfFile itself
    // answered nullopt.
    std::optional<std::string> answer = "not asked";
    std::thread other([&] { answer = plat::chooseDxfFile(folder_.string(), 0, 0); });
    other.join();
    EXPECT_EQ(answer, std::nullopt);
    // No form was built on the other thread or handed to the GUI thread.
    EXPECT_TRUE(QApplication::topLevelWidgets().isEmpty());
}

}  // namespace
