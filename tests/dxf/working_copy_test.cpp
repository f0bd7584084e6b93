// The picture load reads a file once and keeps its bytes as the working
// copy: the copy is the whole file, byte for byte, also where the reader
// went back over what it had read or stopped before the file's end or the
// temporary folder could not take it, and the drawing is the one the same
// bytes give when read from memory. A file the reader refuses, or whose read
// is cancelled, keeps no copy: the drawing shown is not what it holds.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <csignal>
#include <optional>
#include <string>
#include <vector>

#include "dxf/DXF_read.h"
#include "dxf/hd_dxf.h"
#include "picture/liblock.h"
#include "tests/dxf/dxf_files.h"
#include "tests/support/overlay_fixture.h"

namespace {

using dxftest::MessageScript;
using zvktest::DxfText;

// Entities enough to fill many of the pieces a file is read in.
DxfText manyLines(int n) {
    DxfText t;
    for (int k = 0; k < n; ++k) t.add(DxfText::line(k % 100 * 0.01, k / 100 * 0.01, k % 100 * 0.01 + 0.5, 0.25));
    return t;
}

// Comments (group 999) the reader passes over while it looks for a section.
std::string comments(int n) {
    std::string s;
    for (int k = 0; k < n; ++k) s += "999\nComment " + std::to_string(k) + " of the exporting program\n";
    return s;
}

// Entities per list of the drawing, in the order of its tree listing.
std::vector<std::string> listing(const dxf::DXF_Object& drawing) {
    std::vector<dxf::TreeLine> tree;
    drawing.ListTree(tree);
    std::vector<std::string> out;
    for (const dxf::TreeLine& line : tree)
        out.push_back(line.text + (line.list ? " " + std::to_string(line.list->size()) : ""));
    return out;
}

std::vector<std::string> texts(const MessageScript& boxes) {
    std::vector<std::string> out;
    for (const auto& s : boxes.shown) out.push_back(s.caption + ": " + s.text);
    return out;
}

class WorkingCopyTest : public zvktest::OverlayTest {};

TEST_F(WorkingCopyTest, TheCopyIsTheWholeFileAndTheDrawingWhatItsBytesGive) {
    const std::string body = DxfText::file(manyLines(6000), -1, -1, 2, 2,
                                           DxfText::block("MARK", DxfText::line(-1, 0, 1, 0)));
    struct Row {
        const char* name;
        std::string bytes;
        bool kept;  // the copy is the file; else there is none
    } rows[] = {
        {"a file of many pieces", body, true},
        // Every section search reads through the comments and goes back.
        {"comments before the sections", comments(8000) + body, true},
        // The reader stops at the end of ENTITIES; the rest is kept all the same.
        {"bytes after the end", body + comments(3000) + "0\nSECTION\n2\nOBJECTS\n", true},
        {"a last line without its line feed", body + "999\nno line feed", true},
        // No ENTITIES section: the reader refuses it.
        {"an empty file", "", false},
        // Ended in the middle of its entities: the reader refuses it.
        {"a file cut short", body.substr(0, body.size() / 2), false},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        MessageScript boxes;
        ASSERT_EQ(loadPicture(r.bytes), 2001);
        EXPECT_EQ(hd::WorkingCopy(), r.kept ? std::optional<std::string>(r.bytes) : std::nullopt);
        const std::vector<std::string> byLoad = texts(boxes);
        boxes.shown.clear();
        std::vector<std::string> skipped;
        const auto fromMemory = dxf::DXF_Object::ReadBuffer(r.bytes, "picture.dxf", &skipped);
        EXPECT_EQ(byLoad, texts(boxes));
        kxb::LibGuard guard;
        ASSERT_NE(hd::PictureDrawing(), nullptr);
        EXPECT_EQ(listing(*hd::PictureDrawing()), listing(*fromMemory));
        EXPECT_EQ(hd::PictureHolder().skippedNames, skipped);
    }
}

// Whatever was loaded before, a refused or cancelled read leaves no copy
// behind; a read that warns and goes on to the end keeps its own.
TEST_F(WorkingCopyTest, ARefusedOrCancelledReadKeepsNoCopy) {
    const std::string earlier = DxfText::file(DxfText::line(0, 0, 1, 1), -1, -1, 2, 2);
    const DxfText loop = DxfText::block("A", DxfText::insert("A", 0, 0, 0)).add(DxfText::block("B", manyLines(3)));
    const std::string loopFile = DxfText::file(DxfText::insert("B", 0, 0, 0), -1, -1, 2, 2, loop);
    std::string classes = "0\nSECTION\n2\nCLASSES\n0\nCLASS\n1\nACDBDICTIONARYWDFLT\n0\nENDSEC\n";
    classes += DxfText::file(manyLines(3), -1, -1, 2, 2);
    struct Row {
        const char* name;
        std::string bytes;
        int answer;  // to every box
        bool kept;
    } rows[] = {
        {"a section the reader does not know before the others", classes, plat::kIdOk, false},
        {"a loop of blocks, the warning cancelled", loopFile, plat::kIdCancel, false},
        {"a loop of blocks, the warning accepted", loopFile, plat::kIdOk, true},
        {"a file cut short in its header", earlier.substr(0, 30), plat::kIdOk, false},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        MessageScript boxes;
        ASSERT_EQ(loadPicture(earlier), 2001);
        ASSERT_EQ(hd::WorkingCopy(), earlier);
        boxes.answers.assign(4, r.answer);
        ASSERT_EQ(loadPicture(r.bytes, "other.dxf"), 2001);
        EXPECT_FALSE(boxes.shown.empty());
        EXPECT_EQ(hd::WorkingCopy(), r.kept ? std::optional<std::string>(r.bytes) : std::nullopt);
    }
}

// The copy is kept in a file of the private temporary folder; where that
// cannot take it (a full disk: here a limit on the size of the files this
// process writes), the copy goes on in memory and is still the whole file,
// also where the reader goes back over what it has read.
TEST_F(WorkingCopyTest, ACopyTheTemporaryFolderCannotTakeGoesOnInMemory) {
    const std::string bytes = comments(8000) + DxfText::file(manyLines(6000), -1, -1, 2, 2);
    const std::string path = zvktest::writeDataFile("picture.dxf", bytes);
    ASSERT_GT(bytes.size(), size_t{512} << 10);
    rlimit before{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &before), 0);
    rlimit small = before;
    small.rlim_cur = 200 << 10;  // a few of the pieces the copy grows by
    const auto handler = std::signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    MessageScript boxes;
    const int32_t result = hd::LoadPicture(path);
    ::setrlimit(RLIMIT_FSIZE, &before);
    std::signal(SIGXFSZ, handler);
    ASSERT_EQ(result, 2001);
    EXPECT_TRUE(boxes.shown.empty());
    EXPECT_EQ(hd::WorkingCopy(), bytes);
    const auto fromMemory = dxf::DXF_Object::ReadBuffer(bytes, "picture.dxf");
    kxb::LibGuard guard;
    ASSERT_NE(hd::PictureDrawing(), nullptr);
    EXPECT_EQ(listing(*hd::PictureDrawing()), listing(*fromMemory));
}

}  // namespace
