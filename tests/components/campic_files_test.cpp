// Guards the picture control's files and output on a started control: raw
// pictures of frame buffer 1 written and read in stored order (bottom row
// first) and files of another size refused without touching the buffer;
// contours written by the edge search and recalled as the blue point chain;
// the " /nd" and " /obj" conventions and what the file dialogs are asked;
// bitmap, AVI and print requests reaching the library; screen objects to
// DXF and back, and a drawing loaded as overlay through DXF_SELECT.
//
// The QApplication is the one the program's global test environment makes
// (dxfview_test.cpp).
#include <gtest/gtest.h>

#include <QDir>
#include <QPushButton>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "components/dxfview.h"
#include "tests/components/campic_files_fixture.h"
#include "tests/components/file_dialog_probe.h"
#include "tests/support/overlay_fixture.h"
#include "tests/support/planted.h"
#include "tests/support/synthetic.h"

namespace {

using kxocx::TKamPic;
using zvktest::CamPicFilesTest;

constexpr size_t kRawBytes = 262144;
constexpr size_t kContourBytes = 24016;
constexpr int32_t kBlue = 0xFF0000;

std::vector<uint8_t> bytesOf(const std::string& path) {
    const std::string s = zvktest::readFile(path);
    return {s.begin(), s.end()};
}

void writeBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                static_cast<std::streamsize>(bytes.size()));
}

// A picture whose rows and columns are told apart.
std::vector<uint8_t> patternPicture() {
    std::vector<uint8_t> p(kRawBytes);
    for (size_t i = 0; i < p.size(); ++i) p[i] = static_cast<uint8_t>((i / 512) * 3 + (i % 512) * 7 + i / 4096);
    return p;
}

struct Chain {
    int32_t count = 0;
    int32_t colour = 0;
    std::vector<scro::ChainPoint> points;
};
Chain chain() {
    kxb::LibGuard guard;
    const scro::ScreenObjectStore& st = scro::Store();
    Chain c{st.chainCount, st.chainColour, {}};
    c.points.assign(st.chainPoints.begin(), st.chainPoints.begin() + std::clamp(st.chainCount, 0, scro::kMaxPoints));
    return c;
}

bool dxfShown() {
    kxb::LibGuard guard;
    return scro::Store().dxfShown;
}

// ---- Raw pictures ------------------------------------------------------------------------

// Saving with " /nd" stops the live picture and writes frame buffer 1
// without a dialog; the name comes back without " /nd". A picture read
// lands in frame buffer 1 byte for byte (row 0 of the file is the bottom
// row) and written again gives the same bytes.
//
// The live thread may still finish the pass it had begun when the picture
// was frozen; the test waits for it (stopLive) before it compares pixels.
TEST_F(CamPicFilesTest, RawPictureRoundTripsInStoredOrderAndFreezesThePicture) {
    TKamPic* pic = shownControl([](TKamPic& p) { p.setSource(1); });
    ASSERT_TRUE(zvktest::waitForLivePasses(2));
    QString frozen = qpath("frozen.dat") + " /nd";
    EXPECT_EQ(pic->SavePicDlg(frozen), 0);
    EXPECT_EQ(frozen, qpath("frozen.dat"));
    EXPECT_EQ(KXB_LIVEON(0), 0) << "the live picture was stopped";
    EXPECT_EQ(bytesOf(dataPath("frozen.dat")).size(), kRawBytes);
    zvktest::stopLive();

    const std::vector<uint8_t> picture = patternPicture();
    writeBytes(dataPath("in.dat"), picture);
    QString in = qpath("in.dat") + " /nd";
    EXPECT_EQ(pic->LoadPicDlg(in), 0);
    EXPECT_EQ(in, qpath("in.dat"));
    EXPECT_EQ(zvktest::copyOfBuffer(1), picture);
    for (const auto& [x, y] : {std::pair{0, 0}, {511, 0}, {0, 511}, {300, 17}})
        EXPECT_EQ(pic->ReadPictureBuffer(x, y), picture[static_cast<size_t>(y) * 512 + x]) << x << ", " << y;

    QString out = qpath("out.dat") + " /nd";
    EXPECT_EQ(pic->SavePicDlg(out), 0);
    EXPECT_EQ(out, qpath("out.dat"));
    EXPECT_EQ(bytesOf(dataPath("out.dat")), picture);
    EXPECT_TRUE(asked.empty());
}

// Switching to a still picture waits for the live pass under way, on every
// path: a picture loaded while the simulated camera runs free is found whole
// in frame buffer 1 at once and after any pass that could still have been
// running, and so is one the host writes right after the Source setter
// stilled the picture. Many times over, since a pass overlaps only now and
// then.
TEST_F(CamPicFilesTest, PicturesStayWholeWhenTheLivePictureIsStopped) {
    TKamPic* pic = shownControl();
    const std::vector<uint8_t> picture = patternPicture();
    writeBytes(dataPath("in.dat"), picture);
    const std::vector<uint8_t> hostPicture(kRawBytes, 5);
    int torn = 0;
    for (int round = 0; round < 40; ++round) {
        pic->setSource(1);
        ASSERT_TRUE(zvktest::waitForLivePasses(1));
        if (round % 2 == 0) {
            QString in = qpath("in.dat") + " /nd";
            ASSERT_EQ(pic->LoadPicDlg(in), 0);
            if (zvktest::copyOfBuffer(1) != picture) ++torn;
            plat::sleepMs(15);
            if (zvktest::copyOfBuffer(1) != picture) ++torn;
            // The control knows the picture is still: re-reading the record
            // (which selects the source again) does not take live up.
            ASSERT_EQ(pic->Source(), 0);
            if (round == 0) {
                ASSERT_EQ(pic->SetKXMyProPix(7.5f, 7.5f), 0);
                plat::sleepMs(15);
                EXPECT_EQ(zvktest::copyOfBuffer(1), picture);
            }
        } else {
            pic->setSource(0);
            zvktest::fillWholeBuffer(1, 5);
            plat::sleepMs(15);
            if (zvktest::copyOfBuffer(1) != hostPicture) ++torn;
        }
    }
    EXPECT_EQ(torn, 0) << "a live pass wrote frame buffer 1 after the picture was stilled";
}

// A file of another size, a missing file and an unwritable name give -2
// and a log entry; the buffer is left as it was, the picture stays frozen.
TEST_F(CamPicFilesTest, RawPictureFilesOfAnotherSizeAreRefusedWithoutTouchingTheBuffer) {
    TKamPic* pic = shownControl([](TKamPic& p) { p.setSource(1); });
    ASSERT_TRUE(zvktest::waitForLivePasses(2));
    writeBytes(dataPath("short.dat"), std::vector<uint8_t>(1000, 9));
    QString shortName = qpath("short.dat") + " /nd";
    EXPECT_EQ(pic->LoadPicDlg(shortName), -2);
    EXPECT_EQ(KXB_LIVEON(0), 0) << "frozen before the read failed";
    zvktest::stopLive();

    zvktest::fillWholeBuffer(1, 77);
    const std::vector<uint8_t> untouched(kRawBytes, 77);
    for (const size_t size : {size_t{0}, kRawBytes - 1, kRawBytes + 1}) {
        writeBytes(dataPath("sized.dat"), std::vector<uint8_t>(size, 9));
        QString name = qpath("sized.dat") + " /nd";
        EXPECT_EQ(pic->LoadPicDlg(name), -2) << size;
        EXPECT_EQ(zvktest::copyOfBuffer(1), untouched) << size;
    }
    QString missing = qpath("missing.dat") + " /nd";
    EXPECT_EQ(pic->LoadPicDlg(missing), -2);
    EXPECT_EQ(zvktest::copyOfBuffer(1), untouched);

    QString unwritable = qpath("no-such-folder/out.dat") + " /nd";
    EXPECT_EQ(pic->SavePicDlg(unwritable), -2);
    const std::string log = exceptionLog();
    EXPECT_NE(log.find("Fehler bei LoadPicDlg"), std::string::npos) << log;
    EXPECT_NE(log.find("Fehler bei SavePicDlg"), std::string::npos) << log;
}

// A control that never started has no frame buffer address: it refuses
// instead of writing from or reading into nothing.
TEST_F(CamPicFilesTest, RawPictureNeedsAStartedControl) {
    TKamPic pic(nullptr, true);
    ASSERT_EQ(pic.PtBits(), 0);
    writeBytes(dataPath("in.dat"), patternPicture());
    QString out = qpath("out.dat") + " /nd";
    EXPECT_EQ(pic.SavePicDlg(out), -2);
    EXPECT_FALSE(std::filesystem::exists(dataPath("out.dat")));
    QString in = qpath("in.dat") + " /nd";
    EXPECT_EQ(pic.LoadPicDlg(in), -2);
}

// ---- Dialogs ----------------------------------------------------------------------------

// Which methods ask a dialog for which name, what they ask, and the name
// that comes back to the host.
TEST_F(CamPicFilesTest, DialogsAreAskedUnlessTheNameSaysOtherwise) {
    TKamPic* pic = shownControl();
    plat::setDxfChooserHook([](const std::string&, int, int) { return std::optional<std::string>(); });
    using Call = int32_t (TKamPic::*)(QString&);
    const QString chosen = qpath("chosen.x");
    const QString picture = QStringLiteral("Bilder (*.dat)");
    const QString pictureOpen = QStringLiteral("Bilder (*.dat);;Alle Dateien (*)");
    const QString bitmap = QStringLiteral("Bitmaps (*.bmp *.avi);;*.avi (*.avi)");
    const QString dxf = QStringLiteral("DXF (*.dxf)");
    struct Case {
        const char* what;
        Call call;
        QString fnam;
        QString answer;
        bool asks;
        bool save;
        QString filter, suffix, preset;
        QString after;
    } cases[] = {
        {"save picture, preset with the name", &TKamPic::SavePicDlg, qpath("p.dat"), chosen, true, true, picture,
         "dat", qpath("p.dat"), chosen},
        {"save picture, empty name", &TKamPic::SavePicDlg, "", "", true, true, picture, "dat", "", ""},
        {"save picture, preset, cancelled", &TKamPic::SavePicDlg, qpath("refused.dat"), "", true, true, picture,
         "dat", qpath("refused.dat"), ""},
        {"load picture, not preset", &TKamPic::LoadPicDlg, qpath("p.dat"), "", true, false, pictureOpen, "dat", "",
         ""},
        {"load picture /nd", &TKamPic::LoadPicDlg, " /nd", "", false, false, "", "", "", ""},
        {"bitmap", &TKamPic::SaveBitmapDlg, qpath("b.bmp"), "", true, true, bitmap, "bmp", "", ""},
        {"bitmap /nd, empty", &TKamPic::SaveBitmapDlg, " /nd tail", "", false, false, "", "", "", ""},
        {"objects, empty name", &TKamPic::SaveObjsAsDXF, "", qpath("o.dxf"), true, true, dxf, "dxf", "",
         qpath("o.dxf")},
        {"objects, named", &TKamPic::SaveObjsAsDXF, qpath("n.dxf"), "", false, false, "", "", "", qpath("n.dxf")},
        {"objects, /nd is a name here", &TKamPic::SaveObjsAsDXF, qpath("n.dxf /nd"), "", false, false, "", "", "",
         qpath("n.dxf /nd")},
        {"import /obj alone", &TKamPic::LoadDXF, " /obj", qpath("i.dxf"), true, false, dxf, "dxf", "",
         qpath("i.dxf")},
        {"import named", &TKamPic::LoadDXF, qpath("i.dxf") + " /obj", "", false, false, "", "", "", qpath("i.dxf")},
        {"overlay, empty name", &TKamPic::LoadDXF, "", "", false, false, "", "", "", ""},
    };
    for (Case& c : cases) {
        asked.clear();
        dialogAnswer = c.answer.isEmpty() ? std::nullopt : std::optional<QString>(c.answer);
        (pic->*c.call)(c.fnam);
        EXPECT_EQ(c.fnam, c.after) << c.what;
        ASSERT_EQ(asked.size(), c.asks ? 1u : 0u) << c.what;
        if (!c.asks) continue;
        EXPECT_EQ(asked[0].save, c.save) << c.what;
        EXPECT_EQ(asked[0].filter, c.filter) << c.what;
        EXPECT_EQ(asked[0].defaultSuffix, c.suffix) << c.what;
        EXPECT_EQ(asked[0].preset, c.preset) << c.what;
    }
    // The chosen name was written; a cancelled dialog wrote and read nothing.
    EXPECT_EQ(bytesOf(chosen.toStdString()).size(), kRawBytes);
    EXPECT_FALSE(std::filesystem::exists(dataPath("p.dat")));
    EXPECT_FALSE(std::filesystem::exists(dataPath("refused.dat")));
    EXPECT_TRUE(std::filesystem::exists(dataPath("o.dxf")));
}

// Qt's own dialog: a Cancel writes nothing, not even to the name the save
// dialog was preset with, reads nothing, and hands back an empty name.
TEST_F(CamPicFilesTest, QtDialogCancelWritesAndReadsNothing) {
    TKamPic* pic = shownControl();
    TKamPic::setFileDialogHook({});

    std::optional<zvktest::ShownFileDialog> shown;
    {
        zvktest::FileDialogCanceller canceller;
        QString save = qpath("preset.dat");
        EXPECT_EQ(pic->SavePicDlg(save), 0);
        shown = canceller.shown;
        EXPECT_EQ(save, "");
    }
    ASSERT_TRUE(shown.has_value());
    EXPECT_FALSE(std::filesystem::exists(dataPath("preset.dat")));
    EXPECT_EQ(shown->filters, QStringList{"Bilder (*.dat)"});
    EXPECT_EQ(shown->suffix, "dat");

    zvktest::fillWholeBuffer(1, 5);
    writeBytes(dataPath("preset.dat"), patternPicture());
    {
        zvktest::FileDialogCanceller canceller;
        QString load = qpath("preset.dat");
        EXPECT_EQ(pic->LoadPicDlg(load), 0);
        shown = canceller.shown;
        EXPECT_EQ(load, "");
    }
    ASSERT_TRUE(shown.has_value());
    EXPECT_EQ(zvktest::copyOfBuffer(1), std::vector<uint8_t>(kRawBytes, 5));
    EXPECT_EQ(shown->filters, (QStringList{"Bilder (*.dat)", "Alle Dateien (*)"}));
}

// Qt's dialog opens in the control's file dialog folder, with the name it is
// preset with; a preset that names a folder of its own opens there.
TEST_F(CamPicFilesTest, QtDialogOpensInTheControlsFolderUnlessItsNameNamesOne) {
    TKamPic* pic = shownControl();
    TKamPic::setFileDialogHook({});
    const std::string folder = dataPath("dialogs"), other = dataPath("other");
    std::filesystem::create_directories(folder);
    std::filesystem::create_directories(other);
    const QString qfolder = QString::fromStdString(folder), qother = QString::fromStdString(other);
    pic->setFileDialogFolder(qfolder);
    // The working folder holds "other" for the relative name.
    const QString workingFolder = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(QString::fromStdString(dataPath(""))));
    struct BackToWorkingFolder {
        QString folder;
        ~BackToWorkingFolder() { QDir::setCurrent(folder); }
    } back{workingFolder};

    using Call = int32_t (TKamPic::*)(QString&);
    const struct {
        const char* what;
        Call call;
        QString fnam;
        QString folder;    // where the dialog opens
        QString selected;  // what it would answer
    } cases[] = {
        {"load, no name", &TKamPic::LoadPicDlg, "", qfolder, ""},
        {"bitmap, no name", &TKamPic::SaveBitmapDlg, "", qfolder, ""},
        {"save, a bare name", &TKamPic::SavePicDlg, "bare.dat", qfolder, qfolder + "/bare.dat"},
        {"save, a name in another folder", &TKamPic::SavePicDlg, qother + "/p.dat", qother, qother + "/p.dat"},
        {"save, a name in a folder of the working folder", &TKamPic::SavePicDlg, "other/p.dat", qother,
         qother + "/p.dat"},
    };
    for (const auto& c : cases) {
        std::optional<zvktest::ShownFileDialog> shown;
        {
            zvktest::FileDialogCanceller canceller;
            QString fnam = c.fnam;
            (pic->*c.call)(fnam);
            shown = canceller.shown;
        }
        ASSERT_TRUE(shown.has_value()) << c.what;
        EXPECT_EQ(shown->folder, c.folder) << c.what;
        if (!c.selected.isEmpty()) {
            EXPECT_EQ(shown->selected, QStringList{c.selected}) << c.what;
        }
    }
    EXPECT_FALSE(std::filesystem::exists(folder + "/bare.dat"));
    EXPECT_FALSE(std::filesystem::exists(other + "/p.dat"));
}

// The library's DXF chooser that LoadDXF opens for a name that is no drawing
// opens in the control's file dialog folder; without one, in the library's
// (the working folder).
TEST_F(CamPicFilesTest, TheDxfChooserOpensInTheControlsFolder) {
    TKamPic* pic = shownControl();
    kxocx::InstallDxfChooser();
    const std::string folder = dataPath("drawings");
    std::filesystem::create_directories(folder);
    const QString qfolder = QString::fromStdString(folder);
    const struct {
        const char* what;
        QString controlFolder;
        QString opens;
    } cases[] = {
        {"the control's folder", qfolder, qfolder},
        {"no folder", "", QDir::cleanPath(QDir::currentPath())},
    };
    for (const auto& c : cases) {
        pic->setFileDialogFolder(c.controlFolder);
        QString opened;
        QTimer leave;
        QObject::connect(&leave, &QTimer::timeout, [&] {
            auto* form = qobject_cast<kxocx::TDXFViewForm*>(QApplication::activeModalWidget());
            if (!form || !form->isVisible()) return;
            leave.stop();
            opened = form->DXFDirectoryListBox->directory();
            form->EXITButton->click();
        });
        leave.start(10);
        QString name;
        EXPECT_EQ(pic->LoadDXF(name), -1) << c.what;
        EXPECT_EQ(opened, c.opens) << c.what;
    }
}

TEST_F(CamPicFilesTest, WithDialogCutsAtTheFirstNoDialogMark) {
    TKamPic pic(nullptr, true);
    const struct {
        QString in;
        bool dialog;
        QString out;
    } cases[] = {
        {"", true, ""},
        {"/tmp/a.dat", true, "/tmp/a.dat"},
        {"/tmp/a.dat /nd", false, "/tmp/a.dat"},
        {"/tmp/a b.dat /nd x /nd", false, "/tmp/a b.dat"},
        {" /nd", false, ""},
        {"/tmp/a.dat/nd", true, "/tmp/a.dat/nd"},
    };
    for (const auto& c : cases) {
        QString name = c.in;
        EXPECT_EQ(pic.WithDialog(name), c.dialog) << c.in.toStdString();
        EXPECT_EQ(name, c.out) << c.in.toStdString();
    }
}

// ---- Contours -----------------------------------------------------------------------------

class CamPicContourTest : public CamPicFilesTest {
protected:
    void TearDown() override {
        LED_DEINILED();
        CamPicFilesTest::TearDown();
    }

    // A started control showing a still picture, with a lit reference picture captured.
    TKamPic* stillControlWithReference() {
        TKamPic* pic = shownControl();
        load(*pic, synth::uniform(255));
        LED_DEINILED();
        EXPECT_EQ(LED_INILED(), 0);
        EXPECT_EQ(LED_STREUINIT(), 0);
        return pic;
    }

    void load(TKamPic& pic, const synth::Picture& picture) {
        writeBytes(dataPath("scene.dat"), picture);
        QString name = qpath("scene.dat") + " /nd";
        ASSERT_EQ(pic.LoadPicDlg(name), 0);
    }

    static int32_t countOf(const std::vector<uint8_t>& block) {
        int32_t n = 0;
        std::memcpy(&n, block.data(), 4);
        return n;
    }
    static float field(const std::vector<uint8_t>& block, size_t at) {
        float v = 0;
        std::memcpy(&v, block.data() + at, 4);
        return v;
    }
};

// The edge of a dark disc that crosses the lower side of the searched
// square is written as a contour file of 24016 bytes (subpixel points on
// the circle inside the square, zeros after them); loaded again its points
// become the point chain, in blue.
TEST_F(CamPicContourTest, ContourRoundTripsThroughTheFileIntoTheBluePointChain) {
    TKamPic* pic = stillControlWithReference();
    const double cx = 7.3, cy = -290.0, r = 200.0;
    load(*pic, synth::render(synth::darkDisc(cx, cy, r)));

    QString name = qpath("disc.knt");
    EXPECT_EQ(pic->SaveContour(name), 0);
    const std::vector<uint8_t> block = bytesOf(dataPath("disc.knt"));
    ASSERT_EQ(block.size(), kContourBytes);
    const int32_t n = countOf(block);
    ASSERT_GT(n, 300);
    ASSERT_LT(n, 2000);
    // The points lie on the arc inside the square (the edge search's own
    // accuracy is guarded with the library).
    double worst = 0.0, lowest = 0.0;
    for (int i = 0; i < n; ++i) {
        const double x = field(block, 4 + 12 * i), y = field(block, 8 + 12 * i);
        worst = std::max(worst, std::abs(std::hypot(x - cx, y - cy) - r));
        lowest = std::min(lowest, y);
    }
    EXPECT_LT(worst, 2.0);
    EXPECT_GT(lowest, -242.0);
    const size_t firstFree = 4 + 12 * static_cast<size_t>(n);
    EXPECT_EQ(std::vector<uint8_t>(block.begin() + firstFree, block.end()),
              std::vector<uint8_t>(kContourBytes - firstFree, 0));

    ASSERT_EQ(SCR_DELETE(2000), 0);
    ASSERT_EQ(chain().count, 0);
    EXPECT_EQ(pic->LoadContour(name), 0);
    const Chain c = chain();
    ASSERT_EQ(c.count, n);
    EXPECT_EQ(c.colour, kBlue);
    int wrong = 0;
    for (int i = 0; i < n; ++i)
        if (c.points[i].x != field(block, 4 + 12 * i) + 255.25f || c.points[i].y != 256.5f - field(block, 8 + 12 * i))
            ++wrong;
    EXPECT_EQ(wrong, 0) << "chain points at (x + 255.25, 256.5 - y) of the file's points";
}

// No workpiece: the file is still written, a contour of no points.
TEST_F(CamPicContourTest, NoEdgeStillWritesAnEmptyContour) {
    TKamPic* pic = stillControlWithReference();
    writeBytes(dataPath("old.knt"), std::vector<uint8_t>(30000, 0xA5));
    QString name = qpath("old.knt");
    EXPECT_EQ(pic->SaveContour(name), 0);
    EXPECT_EQ(bytesOf(dataPath("old.knt")), std::vector<uint8_t>(kContourBytes, 0));
}

// A contour file of another size, one whose point count lies outside
// 0..2001, or a missing one gives -2 and a log entry and leaves the point
// chain alone; so does an unwritable name.
TEST_F(CamPicContourTest, ContourFilesOfAnotherSizeAreRefusedWithoutTouchingTheChain) {
    TKamPic* pic = shownControl();
    std::vector<uint8_t> known(kContourBytes, 0);
    const int32_t three = 3;
    std::memcpy(known.data(), &three, 4);
    for (int i = 0; i < 3; ++i) {
        const float x = 10.0f * i, y = -5.0f * i;
        std::memcpy(known.data() + 4 + 12 * i, &x, 4);
        std::memcpy(known.data() + 8 + 12 * i, &y, 4);
    }
    ASSERT_EQ(SCR_RECALL(known.data(), static_cast<int32_t>(known.size()), 0x123456), 0);

    for (const size_t size : {size_t{0}, size_t{100}, kContourBytes - 1, kContourBytes + 1}) {
        std::vector<uint8_t> bytes(size, 0);
        if (size >= 4) std::memcpy(bytes.data(), &three, 4);
        writeBytes(dataPath("sized.knt"), bytes);
        QString name = qpath("sized.knt");
        EXPECT_EQ(pic->LoadContour(name), -2) << size;
        EXPECT_EQ(chain().colour, 0x123456) << size;
    }
    for (const int32_t count : {-1, 2002, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()}) {
        std::vector<uint8_t> bytes(kContourBytes, 0);
        std::memcpy(bytes.data(), &count, 4);
        writeBytes(dataPath("counted.knt"), bytes);
        QString name = qpath("counted.knt");
        EXPECT_EQ(pic->LoadContour(name), -2) << count;
        EXPECT_EQ(chain().colour, 0x123456) << count;
    }
    QString missing = qpath("missing.knt");
    EXPECT_EQ(pic->LoadContour(missing), -2);
    EXPECT_EQ(chain().count, 3);
    EXPECT_EQ(chain().colour, 0x123456);

    QString unwritable = qpath("no-such-folder/a.knt");
    EXPECT_EQ(pic->SaveContour(unwritable), -2);
    const std::string log = exceptionLog();
    EXPECT_NE(log.find("Fehler bei LoadContour"), std::string::npos) << log;
    EXPECT_NE(log.find("Fehler bei SaveContour"), std::string::npos) << log;
}

// A FIFO, a folder or a hard link where a host names a raw picture or a
// contour file: reading and writing return at once with -2, the frame buffer
// and the point chain stay as they were, and the linked file is not written.
TEST_F(CamPicContourTest, PlantedPlacesAreRefusedAtOnce) {
    TKamPic* pic = shownControl();
    zvktest::stopLive();
    zvktest::fillWholeBuffer(1, 77);
    const std::vector<uint8_t> untouched(kRawBytes, 77);
    std::vector<uint8_t> known(kContourBytes, 0);
    const int32_t one = 1;
    std::memcpy(known.data(), &one, 4);
    ASSERT_EQ(SCR_RECALL(known.data(), static_cast<int32_t>(known.size()), 0x123456), 0);

    for (zvktest::Planted kind : {zvktest::Planted::Fifo, zvktest::Planted::Folder, zvktest::Planted::HardLink}) {
        for (const char* name : {"planted.dat", "planted.knt"}) {
            SCOPED_TRACE(std::string(zvktest::plantedName(kind)) + " as " + name);
            const zvktest::Plant p = zvktest::plant(kind, dataPath(name));
            const bool picture = std::string(name).ends_with(".dat");
            const auto load = [&] {
                QString n = qpath(name) + (picture ? " /nd" : "");
                return picture ? pic->LoadPicDlg(n) : pic->LoadContour(n);
            };
            const auto save = [&] {
                QString n = qpath(name) + (picture ? " /nd" : "");
                return picture ? pic->SavePicDlg(n) : pic->SaveContour(n);
            };
            int32_t loaded = 0, saved = 0;
            ASSERT_TRUE(zvktest::returnsSoon([&] { loaded = load(); }, p.place));
            ASSERT_TRUE(zvktest::returnsSoon([&] { saved = save(); }, p.place));
            EXPECT_EQ(loaded, -2);
            EXPECT_EQ(saved, -2);
            EXPECT_EQ(zvktest::copyOfBuffer(1), untouched);
            EXPECT_EQ(chain().colour, 0x123456);
            EXPECT_TRUE(zvktest::victimUntouched(p));
        }
    }
}

// ---- Bitmap, recording and printer -------------------------------------------------------------

TEST_F(CamPicFilesTest, BitmapRecordingAndPrintRequestsReachTheLibrary) {
    TKamPic* pic = shownControl();
    plat::PrinterDescription printer;
    printer.name = "fake 600 dpi";
    plat::setDefaultPrinter(printer);

    QString shot = qpath("shot.bmp") + " /nd";
    EXPECT_EQ(pic->SaveBitmapDlg(shot), 0);
    EXPECT_EQ(shot, qpath("shot.bmp"));
    pic->ReDraw();
    EXPECT_EQ(zvktest::readFile(dataPath("shot.bmp")).substr(0, 2), "BM");

    // A recording: started by an ".avi" name; "stop" goes to the library as it is, without a dialog.
    QString avi = qpath("rec.avi") + " /nd";
    EXPECT_EQ(pic->SaveBitmapDlg(avi), 0);
    pic->ReDraw();
    EXPECT_TRUE(kxb::outputState().recording);
    QString stop = "stop";
    EXPECT_EQ(pic->SaveBitmapDlg(stop), 0);
    EXPECT_EQ(stop, "stop");
    EXPECT_EQ(kxb::outputState().targetFile, "stop");
    QString end = qpath("stop.avi") + " /nd";
    EXPECT_EQ(pic->SaveBitmapDlg(end), 0);
    pic->ReDraw();
    EXPECT_FALSE(kxb::outputState().recording);
    EXPECT_TRUE(std::filesystem::exists(dataPath("rec.avi")));
    EXPECT_TRUE(asked.empty());

    // PrintPic: 10 mm margins, a square picture; print: the values given.
    EXPECT_EQ(pic->PrintPic(), 0);
    pic->ReDraw();
    kxb::OutputState state = kxb::outputState();
    EXPECT_EQ(state.margins, kxb::printMarginsInPixels(printer, 10, 10, 10, 10));
    EXPECT_TRUE(state.squarePicture);
    EXPECT_EQ(printed.size(), 1u);

    EXPECT_EQ(pic->print(5.0f, 6.0f, 7.5f, 8.0f, 0), 0);
    pic->ReDraw();
    state = kxb::outputState();
    EXPECT_EQ(state.margins, kxb::printMarginsInPixels(printer, 5, 6, 7.5, 8));
    EXPECT_FALSE(state.squarePicture);
    EXPECT_EQ(printed.size(), 2u);

    // The library's refusals are handed on.
    plat::setDefaultPrinter(std::nullopt);
    EXPECT_EQ(pic->PrintPic(), -1);
    EXPECT_EQ(pic->print(1, 1, 1, 1, 1), -1);
    QString tooLong = QString(5000, 'a') + " /nd";
    EXPECT_EQ(pic->SaveBitmapDlg(tooLong), -1);
}

// ---- DXF ----------------------------------------------------------------------------------

struct ObjectValues {
    int32_t colour = 0;
    float angle = 0, radius = 0, x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    bool operator==(const ObjectValues&) const = default;
};
// The values of the objects in use, in slot order.
std::vector<ObjectValues> objects() {
    std::vector<int32_t> used;
    {
        kxb::LibGuard guard;
        for (int32_t nr = 1; nr <= scro::kLastSlot; ++nr)
            if (scro::Slot(nr)->inUse) used.push_back(nr);
    }
    std::vector<ObjectValues> all;
    for (const int32_t nr : used) {
        ObjectValues v;
        EXPECT_EQ(SCR_GETOBJECTPARAMSREALWORLD(nr, &v.colour, &v.angle, &v.radius, &v.x1, &v.y1, &v.x2, &v.y2), 0);
        all.push_back(v);
    }
    return all;
}

// Screen objects written as DXF come back as the same objects through
// " /obj" (windows read back take the library's colour value 1).
TEST_F(CamPicFilesTest, ScreenObjectsGoToDxfAndComeBackAsObjects) {
    TKamPic* pic = shownControl();
    int32_t window = 0;
    SCR_DEFINEWINDOWATXY(100, 100, 200, 150, 0xFF00FF, &window);
    float x = 0, y = 0;
    const int32_t meter = SCR_DEFINERADIUSMETER(0, 0, 0x00FF00, &x, &y);
    ASSERT_EQ(SCR_SETOBJECTPARAMSREALWORLD(meter, 0x00FF00, 0, 0.5f, 1.5f, -2.25f, 0, 0), 0);
    const std::vector<ObjectValues> before = objects();
    ASSERT_EQ(before.size(), 2u);

    const QString file = qpath("Objekte-ä.dxf");
    QString name = file;
    EXPECT_EQ(pic->SaveObjsAsDXF(name), 0);
    EXPECT_EQ(name, file);
    const std::string text = zvktest::readFile(file.toStdString());
    EXPECT_NE(text.find("POLYLINE"), std::string::npos);
    EXPECT_NE(text.find("CIRCLE"), std::string::npos);

    ASSERT_EQ(SCR_DELETE(window), 0);
    ASSERT_EQ(SCR_DELETE(meter), 0);
    ASSERT_TRUE(objects().empty());
    QString import = file + " /obj";
    EXPECT_EQ(pic->LoadDXF(import), 0);
    EXPECT_EQ(import, file);
    std::vector<ObjectValues> after = objects();
    ASSERT_EQ(after.size(), 2u);
    EXPECT_EQ(after[0].colour, 1);
    after[0].colour = before[0].colour;
    EXPECT_EQ(after, before);
    EXPECT_FALSE(dxfShown()) << "imported, not laid over the picture";
    EXPECT_TRUE(asked.empty());
}

// A plain name loads the drawing over the picture; a missing one opens the
// library's chooser, whose file comes back to the host.
TEST_F(CamPicFilesTest, DrawingLoadsAsOverlayThroughSelect) {
    TKamPic* pic = shownControl();
    const std::string drawing = zvktest::writeDataFile(
        "drawing.dxf", zvktest::DxfText::file(zvktest::DxfText::line(-1, 0, 1, 0), -1, -1, 1, 1));
    std::optional<std::string> choice;
    int chooserCalls = 0;
    plat::setDxfChooserHook([&](const std::string&, int, int) {
        ++chooserCalls;
        return choice;
    });

    QString name = QString::fromStdString(drawing);
    EXPECT_EQ(pic->LoadDXF(name), 0);
    EXPECT_EQ(name, QString::fromStdString(drawing));
    EXPECT_TRUE(dxfShown());
    EXPECT_EQ(chooserCalls, 0);
    EXPECT_EQ(pic->HideDXF(), 0);
    EXPECT_FALSE(dxfShown());
    EXPECT_EQ(pic->Showdxf(), 0);
    EXPECT_TRUE(dxfShown());

    hd::ReturnToLoadStateForTest();
    QString missing = qpath("missing.dxf");
    EXPECT_EQ(pic->LoadDXF(missing), -1);
    EXPECT_EQ(missing, qpath("missing.dxf"));
    EXPECT_FALSE(dxfShown());

    choice = drawing;
    EXPECT_EQ(pic->LoadDXF(missing), 2001);
    EXPECT_EQ(missing, QString::fromStdString(drawing));
    EXPECT_TRUE(dxfShown());
    EXPECT_EQ(chooserCalls, 2);
    EXPECT_TRUE(asked.empty());
}

// The library's name buffer holds 1000 bytes: a longer name is refused
// (-2, logged), never cut to another file's name.
TEST_F(CamPicFilesTest, DxfNamesLongerThanTheNameBufferAreRefused) {
    TKamPic* pic = shownControl();
    const QString fits = QString(1000, 'a');
    QString name = fits + " /obj";
    EXPECT_EQ(pic->LoadDXF(name), 0);
    EXPECT_EQ(name, fits);

    const QString over = QString(999, 'a') + QStringLiteral("ä");  // 1001 bytes in UTF-8
    name = over + " /obj";
    EXPECT_EQ(pic->LoadDXF(name), -2);
    name = over;
    EXPECT_EQ(pic->LoadDXF(name), -2);
    name = over;
    EXPECT_EQ(pic->SaveObjsAsDXF(name), -2);
    const std::string log = exceptionLog();
    EXPECT_NE(log.find("Fehler bei LoadDXF"), std::string::npos) << log;
    EXPECT_NE(log.find("Fehler bei SaveObjsAsDXF"), std::string::npos) << log;
}

}  // namespace
