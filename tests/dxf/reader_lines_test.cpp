// Guards the lowest layers of the reader: bytes to lines (carriage returns,
// the 4096-byte blocks, 255-character lines, a last line without line feed),
// lines to groups (code syntax, empty lines, push-back), the conversions and
// the marks. The block-wise line reader is checked against a plain
// byte-by-byte reference on generated inputs. Add a row to a table for a new case.
#include <gtest/gtest.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <random>

#include "dxf/DXF_read.h"

namespace {

using dxf::GroupReader;

GroupReader readerOf(const std::string& bytes) { return GroupReader(dxf::MemorySource(bytes)); }

struct LineResult {
    std::vector<std::string> lines;  // lines read successfully
    int64_t counter = 0;             // line counter after the first failure
};

LineResult readAllLines(const std::string& bytes) {
    // The source keeps a view of the bytes, which outlive the reader here.
    GroupReader r(dxf::MemorySource(bytes));
    LineResult out;
    while (r.ReadLine()) out.lines.emplace_back(r.line());
    out.counter = r.lineCounter();
    return out;
}

// The rules, one byte at a time: a line ends at LF, CR is never part of a
// line, only the first 255 characters are kept, a line the input ends in
// before its LF fails.
LineResult referenceLines(const std::string& bytes) {
    LineResult out;
    std::string line;
    for (char c : bytes) {
        if (c == '\n') {
            out.lines.push_back(line);
            line.clear();
        } else if (c != '\r' && line.size() < 255) {
            line += c;
        }
    }
    out.counter = static_cast<int64_t>(out.lines.size()) + 1;
    return out;
}

TEST(DxfLines, CarriageReturnsNeverBecomePartOfALine) {
    struct Row {
        const char* name;
        std::string bytes;
        std::vector<std::string> lines;
    } rows[] = {
        {"LF", "10\n1.5\n", {"10", "1.5"}},
        {"CR LF", "10\r\n1.5\r\n", {"10", "1.5"}},
        {"a lone CR is dropped", "1\r0\n", {"10"}},
        {"CR CR LF", "a\r\r\nb\n", {"a", "b"}},
        {"no final LF: the last line fails", "10\n1.5", {"10"}},
        {"a final CR without LF fails too", "10\n1.5\r", {"10"}},
        {"empty lines are lines", "\n\r\n\n", {"", "", ""}},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(readAllLines(r.bytes).lines, r.lines);
    }
}

TEST(DxfLines, CarriageReturnAndLineFeedSplitAcrossTheBlockBoundary) {
    // The CR is the last byte of the first 4096-byte block, the LF the first
    // byte of the second.
    std::string first(dxf::kReadBlockSize - 1, 'x');
    for (size_t i = 99; i < first.size(); i += 100) first[i] = '\n';
    const std::string bytes = first + "\r\nnext\r\n";
    ASSERT_EQ(bytes[dxf::kReadBlockSize - 1], '\r');
    ASSERT_EQ(bytes[dxf::kReadBlockSize], '\n');
    const LineResult got = readAllLines(bytes);
    ASSERT_EQ(got.lines, referenceLines(bytes).lines);
    EXPECT_EQ(got.lines[got.lines.size() - 2], std::string(first.size() - first.rfind('\n') - 1, 'x'));
    EXPECT_EQ(got.lines.back(), "next");
    EXPECT_EQ(got.counter, static_cast<int64_t>(got.lines.size()) + 1);
}

TEST(DxfLines, KeepsTheFirst255Characters) {
    for (size_t length : {254u, 255u, 256u, 300u, 5000u}) {
        SCOPED_TRACE(length);
        const LineResult got = readAllLines("1\n" + std::string(length, 'v') + "\r\n2\n");
        ASSERT_EQ(got.lines.size(), 3u);
        EXPECT_EQ(got.lines[1], std::string(std::min<size_t>(length, 255), 'v'));
        EXPECT_EQ(got.lines[2], "2");
    }
    // A long line with CRs inside: CRs do not count.
    EXPECT_EQ(readAllLines(std::string(254, 'a') + "\r\r" + "bc\n").lines[0], std::string(254, 'a') + "b");
}

TEST(DxfLines, BlockwiseReadingEqualsTheByteByByteRules) {
    // Lines of every length around the block size and the 255 limit, with
    // CRs placed anywhere, from a fixed seed.
    std::mt19937 rng(4711);
    const char alphabet[] = {'a', '0', ' ', '\r', '\n', '\r', '\n', '.'};
    for (int round = 0; round < 40; ++round) {
        std::string bytes;
        const size_t size = 3000 + rng() % 9000;
        while (bytes.size() < size) {
            if (rng() % 8 == 0) bytes.append(200 + rng() % 200, 'L');  // long lines
            bytes += alphabet[rng() % sizeof alphabet];
        }
        SCOPED_TRACE(round);
        const LineResult got = readAllLines(bytes);
        const LineResult want = referenceLines(bytes);
        EXPECT_EQ(got.lines, want.lines);
        EXPECT_EQ(got.counter, want.counter);
    }
}

TEST(DxfGroups, CodeLinesAreBareIntegers) {
    struct Row {
        const char* name;
        std::string bytes;
        int code;  // of the first group
        const char* value;
    } rows[] = {
        {"plain", "10\n1.5\n", 10, "1.5"},
        {"leading blanks", "  10\n1.5\n", 10, "1.5"},
        {"empty lines before are passed over", "\n\n 0\nLINE\n", 0, "LINE"},
        {"trailing blank fails", "10 \n1.5\n", GroupReader::kReadFailure, ""},
        {"letters fail", "1O\n1.5\n", GroupReader::kReadFailure, ""},
        {"blank line of spaces fails", "   \n1.5\n", GroupReader::kReadFailure, ""},
        {"beyond int32 fails", "99999999999\nx\n", GroupReader::kReadFailure, ""},
        {"value missing", "10\n", GroupReader::kReadFailure, ""},
        {"empty input", "", GroupReader::kReadFailure, ""},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        GroupReader g = readerOf(r.bytes);
        EXPECT_EQ(g.ReadGroup(), r.code);
        if (r.code >= 0) {
            EXPECT_EQ(g.line(), r.value);
        }
    }
}

TEST(DxfGroups, PushBackReturnsTheSameGroup) {
    const std::string bytes = "0\nLINE\n8\nL1\n";
    GroupReader g = readerOf(bytes);
    EXPECT_EQ(g.ReadGroup(), 0);
    g.PushBack(0);
    EXPECT_EQ(g.ReadGroup(), 0);
    EXPECT_EQ(g.line(), "LINE");
    EXPECT_EQ(g.ReadGroup(), 8);
    EXPECT_EQ(g.line(), "L1");
    EXPECT_EQ(g.lineCounter(), 4);
}

TEST(DxfGroups, ConversionsAcceptOnlyWholeNumbersInRange) {
    struct Real {
        const char* text;
        bool ok;
        double value;
    } reals[] = {
        {"1.5", true, 1.5}, {"  -2e3", true, -2000}, {".5", true, 0.5}, {"+7", true, 7}, {"10", true, 10},
        {"1,5", false, 0}, {"1.5 ", false, 0}, {"", false, 0}, {"abc", false, 0}, {"1e999", false, 0},
        {"nan", false, 0}, {"inf", false, 0}, {"0x10", false, 0}, {"+-1", false, 0},
    };
    for (const auto& r : reals) {
        SCOPED_TRACE(r.text);
        const std::string bytes = std::string("40\n") + r.text + "\n0\nEOF\n";
        GroupReader g = readerOf(bytes);
        ASSERT_EQ(g.ReadGroup(), 40);
        if (r.ok) {
            EXPECT_DOUBLE_EQ(g.ToReal(), r.value);
            continue;
        }
        try {
            g.ToReal();
            ADD_FAILURE() << "accepted";
        } catch (const dxf::DXF_read_exception& e) {
            EXPECT_STREQ(e.what(), "Invalid Floating point conversion\r\nError occured at or near line number 2");
        }
        // Nothing else changed: reading goes on.
        EXPECT_EQ(g.ReadGroup(), 0);
        EXPECT_EQ(g.line(), "EOF");
    }
    struct Int {
        const char* text;
        bool ok;
        int32_t value;
    } ints[] = {
        {"62", true, 62}, {"  -4", true, -4}, {"2147483647", true, 2147483647}, {"2147483648", false, 0},
        {"1.0", false, 0}, {"7 ", false, 0}, {"", false, 0},
    };
    for (const auto& r : ints) {
        SCOPED_TRACE(r.text);
        const std::string bytes = std::string("62\n") + r.text + "\n";
        GroupReader g = readerOf(bytes);
        ASSERT_EQ(g.ReadGroup(), 62);
        if (r.ok) {
            EXPECT_EQ(g.ToInteger(), r.value);
        } else {
            EXPECT_THROW(g.ToInteger(), dxf::DXF_read_exception);
        }
    }
}

TEST(DxfGroups, TheFastRealConversionEqualsTheFullOne) {
    // Decimals as files write them, long ones, exponents and signs, from a
    // fixed seed: the fast path must give the very same double (or refusal).
    std::mt19937 rng(1234);
    auto reference = [](std::string_view s, double& out) {
        while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
        if (!s.empty() && s.front() == '+') {
            s.remove_prefix(1);
            if (!s.empty() && s.front() == '-') return false;
        }
        if (s.empty()) return false;
        const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), out, std::chars_format::general);
        return ec == std::errc() && end == s.data() + s.size() && std::isfinite(out);
    };
    for (int k = 0; k < 200000; ++k) {
        std::string s(rng() % 3, ' ');
        if (rng() % 4 == 0) s += "-+"[rng() % 2];
        const int digits = 1 + static_cast<int>(rng() % 20);
        const int pointAt = static_cast<int>(rng() % (digits + 2));
        for (int d = 0; d < digits; ++d) {
            if (d == pointAt) s += '.';
            s += static_cast<char>('0' + rng() % 10);
        }
        if (rng() % 10 == 0) s += "e" + std::to_string(static_cast<int>(rng() % 80) - 40);
        double fast = 0.0, full = 0.0;
        const bool fastOk = dxf::parseDxfReal(s, fast);
        const bool fullOk = reference(s, full);
        ASSERT_EQ(fastOk, fullOk) << s;
        if (fastOk) {
            ASSERT_EQ(std::memcmp(&fast, &full, sizeof fast), 0) << s << " " << fast << " " << full;
        }
    }
}

TEST(DxfGroups, ReturnToMarkReadsAgainAcrossBlocks) {
    std::string bytes;
    for (int i = 0; i < 2000; ++i) bytes += "0\nE" + std::to_string(i) + "\n";  // several blocks
    GroupReader g = readerOf(bytes);
    for (int i = 0; i < 10; ++i) g.ReadGroup();
    g.Mark();
    for (int i = 0; i < 1500; ++i) ASSERT_EQ(g.ReadGroup(), 0);
    const int64_t counter = g.lineCounter();
    g.ReturnToMark();
    ASSERT_EQ(g.ReadGroup(), 0);
    EXPECT_EQ(g.line(), "E10");
    EXPECT_EQ(counter, 2 * 1510);
    EXPECT_EQ(g.lineCounter(), 2 * 11);  // the counter went back with the bytes
}

TEST(DxfGroups, AMissingFileFailsAtTheFirstRead) {
    GroupReader g(dxf::OpenFileSource("/nonexistent/dir/none.dxf"));
    EXPECT_EQ(g.ReadGroup(), GroupReader::kReadFailure);
}

}  // namespace
