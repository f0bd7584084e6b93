// The DXF reader: bytes, lines, groups, sections and tables. The readers of
// single entities are in DXF_read_entities.cpp.
#include "dxf/DXF_read.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <new>

#include "picture/liblock.h"
#include "platform/files.h"
#include "platform/hooks.h"

namespace dxf {

namespace {

const char* const kReadErrorCaption = "DXF Read Error";
const char* const kWarningCaption = "DXF read error warning";
const char* const kPlainCaption = "Error";

// ---- Byte sources -------------------------------------------------------------------

// Reads the file ahead in larger pieces than the reader's blocks, so a
// block costs a copy rather than a system call.
class FileSource : public ByteSource {
public:
    explicit FileSource(const std::string& path) : fd_(plat::openForReading(path)) {
        if (fd_ < 0) openError_ = errno ? errno : ENOENT;
    }
    ~FileSource() override {
        if (fd_ >= 0) ::close(fd_);
    }
    size_t Read(uint8_t* buffer, size_t n, int& ioState) override {
        ioState = 0;
        if (fd_ < 0) {
            ioState = openError_;
            return 0;
        }
        if (begin_ == end_) {
            const ssize_t got = readSome(ahead_, sizeof ahead_);
            if (got < 0) {
                ioState = errno;
                return 0;
            }
            begin_ = 0;
            end_ = static_cast<size_t>(got);
        }
        const size_t take = std::min(n, end_ - begin_);
        std::memcpy(buffer, ahead_ + begin_, take);
        begin_ += take;
        return take;
    }
    void Seek(uint64_t position) override {
        begin_ = end_ = 0;
        if (fd_ >= 0) ::lseek(fd_, static_cast<off_t>(position), SEEK_SET);
    }

private:
    ssize_t readSome(uint8_t* buffer, size_t n) {
        for (;;) {
            const ssize_t got = ::read(fd_, buffer, n);
            if (got >= 0 || errno != EINTR) return got;
        }
    }

    int fd_;
    int openError_ = 0;
    uint8_t ahead_[64 * 1024];
    size_t begin_ = 0;
    size_t end_ = 0;
};

class BufferSource : public ByteSource {
public:
    explicit BufferSource(std::string_view bytes) : bytes_(bytes) {}
    size_t Read(uint8_t* buffer, size_t n, int& ioState) override {
        ioState = 0;
        const size_t got = position_ < bytes_.size() ? std::min(n, bytes_.size() - position_) : 0;
        if (got) std::memcpy(buffer, bytes_.data() + position_, got);
        position_ += got;
        return got;
    }
    void Seek(uint64_t position) override {
        position_ = position < bytes_.size() ? static_cast<size_t>(position) : bytes_.size();
    }

private:
    std::string_view bytes_;
    size_t position_ = 0;
};

// A bare integer: leading blanks, an optional sign, digits, nothing after;
// within the int32 range.
bool parseInteger(std::string_view s, int32_t& out) {
    size_t i = 0;
    const size_t n = s.size();
    while (i < n && (s[i] == ' ' || s[i] == '\t')) ++i;
    bool negative = false;
    if (i < n && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
    if (i == n) return false;
    int64_t v = 0;
    for (; i < n; ++i) {
        const unsigned digit = static_cast<unsigned char>(s[i]) - '0';
        if (digit > 9) return false;
        v = v * 10 + digit;
        if (v > (int64_t{1} << 31)) return false;
    }
    if (negative) v = -v;
    if (v > INT32_MAX || v < INT32_MIN) return false;
    out = static_cast<int32_t>(v);
    return true;
}

// Powers of ten that a double holds exactly.
constexpr double kExactPowersOfTen[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                        1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

}  // namespace

std::string baseName(const std::string& path) {
    const size_t cut = path.find_last_of("/\\");
    return cut == std::string::npos ? path : path.substr(cut + 1);
}

bool parseDxfReal(std::string_view s, double& out) {
    const char* p = s.data();
    const char* const end = p + s.size();
    while (p < end && (*p == ' ' || *p == '\t')) ++p;
    bool negative = false;
    if (p < end && (*p == '+' || *p == '-')) negative = *p++ == '-';
    const char* const start = p;
    // Fast path: at most 15 digits and one point, no exponent. The digits
    // form an integer below 2^53 and the divisor is an exact power of ten,
    // so the one division rounds exactly as the full conversion does.
    uint64_t mantissa = 0;  // wraps for long digit strings, which leave the fast path
    const char* point = nullptr;
    for (; p < end; ++p) {
        const unsigned digit = static_cast<unsigned char>(*p) - '0';
        if (digit <= 9) {
            mantissa = mantissa * 10 + digit;
        } else if (*p == '.' && !point) {
            point = p;
        } else {
            break;
        }
    }
    if (p == end) {
        const auto digits = static_cast<size_t>(end - start) - (point ? 1 : 0);
        if (digits > 0 && digits <= 15) {
            const double v =
                static_cast<double>(mantissa) / kExactPowersOfTen[point ? end - point - 1 : 0];
            out = negative ? -v : v;
            return true;
        }
    }
    // Everything else (exponents, long digit strings, errors): the full conversion.
    if (start == end || *start == '-' || *start == '+') return false;
    double v = 0.0;
    const auto [last, ec] = std::from_chars(start, end, v, std::chars_format::general);
    if (ec != std::errc() || last != end || !std::isfinite(v)) return false;
    out = negative ? -v : v;
    return true;
}

std::unique_ptr<ByteSource> OpenFileSource(const std::string& path) { return std::make_unique<FileSource>(path); }
std::unique_ptr<ByteSource> MemorySource(std::string_view bytes) { return std::make_unique<BufferSource>(bytes); }

DXF_read_exception::DXF_read_exception(const std::string& text, int64_t line)
    : std::runtime_error(line < 0 ? text
                                  : text + "\r\nError occured at or near line number " + std::to_string(line)) {}

// ---- GroupReader ----------------------------------------------------------------------

GroupReader::GroupReader(std::unique_ptr<ByteSource> source) : source_(std::move(source)) {}

bool GroupReader::Refill() {
    bufferStart_ = sourcePosition_;
    count_ = source_->Read(buffer_, kReadBlockSize, ioState_);
    position_ = 0;
    sourcePosition_ += count_;
    if (ioState_ == 0 && count_ == 0) ioState_ = -1;
    // A UTF-8 byte-order mark at the start of the file is passed over.
    static constexpr uint8_t kByteOrderMark[] = {0xEF, 0xBB, 0xBF};
    if (bufferStart_ == 0 && count_ >= sizeof kByteOrderMark &&
        std::memcmp(buffer_, kByteOrderMark, sizeof kByteOrderMark) == 0)
        position_ = sizeof kByteOrderMark;
    return ioState_ == 0;
}

void GroupReader::AppendToLine(const uint8_t* p, size_t n) {
    // A carriage return never becomes part of a line: before a line feed it
    // ends the line with it, anywhere else it is dropped.
    while (n > 0) {
        const auto* cr = static_cast<const uint8_t*>(std::memchr(p, '\r', n));
        const size_t part = cr ? static_cast<size_t>(cr - p) : n;
        const size_t room = kMaxLineLength - lineLength_;
        const size_t take = part < room ? part : room;
        std::memcpy(line_ + lineLength_, p, take);
        lineLength_ += take;
        if (!cr) return;
        p += part + 1;
        n -= part + 1;
    }
}

namespace {
// Bytes of a 64-bit word that are zero get their top bit set; the lowest set
// bit marks the first zero byte exactly.
constexpr uint64_t kOnes = 0x0101010101010101ull;
constexpr uint64_t kHighs = 0x8080808080808080ull;
inline uint64_t zeroBytes(uint64_t v) { return (v - kOnes) & ~v & kHighs; }
}  // namespace

bool GroupReader::ReadLine() {
    ++lineCounter_;
    // Fast path: the line lies whole in the buffer, ends in LF or CR LF, has
    // no other CR and is not too long; it is used where it lies. The line's
    // end is looked for a word at a time.
    const uint8_t* p = buffer_ + position_;
    const uint8_t* const end = buffer_ + count_;
    const uint8_t* q = p;
    for (;;) {
        if (end - q >= 8) {
            uint64_t word;
            std::memcpy(&word, q, 8);
            const uint64_t hits = zeroBytes(word ^ (kOnes * '\n')) | zeroBytes(word ^ (kOnes * '\r'));
            if (!hits) {
                q += 8;
                continue;
            }
            q += static_cast<unsigned>(__builtin_ctzll(hits)) / 8;
            break;
        }
        while (q < end && *q != '\n' && *q != '\r') ++q;
        break;
    }
    const auto length = static_cast<size_t>(q - p);
    if (q < end && length <= kMaxLineLength) {
        const uint8_t* next = nullptr;
        if (*q == '\n') next = q + 1;
        else if (q + 1 < end && q[1] == '\n') next = q + 2;
        if (next) {
            linePtr_ = reinterpret_cast<const char*>(p);
            lineLength_ = length;
            position_ = static_cast<size_t>(next - buffer_);
            return true;
        }
    }
    return ReadLineSlowly();
}

// The general rules, across blocks: CRs dropped wherever they stand,
// characters past the 255th dropped.
bool GroupReader::ReadLineSlowly() {
    linePtr_ = line_;
    lineLength_ = 0;
    for (;;) {
        if (position_ >= count_ && !Refill()) return false;
        const uint8_t* start = buffer_ + position_;
        const size_t available = count_ - position_;
        const auto* lf = static_cast<const uint8_t*>(std::memchr(start, '\n', available));
        const size_t segment = lf ? static_cast<size_t>(lf - start) : available;
        AppendToLine(start, segment);
        position_ += segment;
        if (lf) {
            ++position_;
            return true;
        }
    }
}

int GroupReader::NextGroup(std::string* codeLine) {
    if (pushedBack_) {
        pushedBack_ = false;
        if (codeLine) *codeLine = std::to_string(lastCode_);
        return lastCode_;
    }
    do {
        if (!ReadLine()) return kReadFailure;
    } while (lineLength_ == 0);
    if (codeLine) codeLine->assign(line());
    int32_t code = 0;
    if (!parseInteger(line(), code)) return kReadFailure;
    if (!ReadLine()) return kReadFailure;
    lastCode_ = code;
    return code;
}

void GroupReader::PushBack(int code) {
    lastCode_ = code;
    pushedBack_ = true;
}

double GroupReader::ToReal() const {
    double v = 0.0;
    if (!parseDxfReal(line(), v)) throw DXF_read_exception("Invalid Floating point conversion", lineCounter_);
    return v;
}

int32_t GroupReader::ToInteger() const {
    int32_t v = 0;
    if (!parseInteger(line(), v)) throw DXF_read_exception("Invalid Integer conversion", lineCounter_);
    return v;
}

void GroupReader::Mark() {
    mark_ = bufferStart_ + position_;
    markLine_ = lineCounter_;
}

void GroupReader::ReturnToMark() {
    source_->Seek(mark_);
    sourcePosition_ = mark_;
    bufferStart_ = mark_;
    count_ = 0;
    position_ = 0;
    lineCounter_ = markLine_;
}

// ---- DXF_Reader: sections -------------------------------------------------------------

DXF_Reader::DXF_Reader(std::unique_ptr<ByteSource> source) : groups_(std::move(source)) {}

DXF_Reader::~DXF_Reader() = default;

std::vector<std::unique_ptr<DXF_Layer>> DXF_Reader::TakeLayers() {
    firstLayerByName_.clear();
    lastLayerIndex_ = SIZE_MAX;
    blockList_ = nullptr;
    blockListKnown_ = false;
    return std::move(layers_);
}

int DXF_Reader::ShowMessage(const std::string& text, const std::string& caption, int flags) {
    int answer;
    {
        // A message box is modal: nobody else waits for the library meanwhile.
        kxb::ReleaseAllGuard unlocked;
        answer = plat::messageBox(text, caption, flags);
    }
    report_.messages.push_back({caption, text, answer});
    return answer;
}

void DXF_Reader::Skip(std::string_view name) {
    if (skipped_) skipped_->emplace_back(name);
}

size_t DXF_Reader::LayerIndex(const std::string& name) {
    if (lastLayerIndex_ != SIZE_MAX && name == lastLayerName_) return lastLayerIndex_;
    auto it = firstLayerByName_.find(name);
    size_t index;
    if (it != firstLayerByName_.end()) {
        index = it->second;
    } else {
        layers_.push_back(std::make_unique<DXF_Layer>(name));
        index = layers_.size() - 1;
        firstLayerByName_.emplace(name, index);
    }
    lastLayerName_ = name;
    lastLayerIndex_ = index;
    return index;
}

Entity_List* DXF_Reader::BlockList() {
    if (!blockListKnown_) {
        blockList_ = nullptr;
        for (const auto& l : layers_)
            if ((blockList_ = l->FindList("Block_"))) break;
        blockListKnown_ = true;
    }
    return blockList_;
}

bool DXF_Reader::FindSection(std::string_view name) {
    for (;;) {
        int code = groups_.ReadGroup();
        if (code < 0) return false;
        if (code != 0) continue;
        if (groups_.line() != "SECTION") {
            Skip(groups_.line());
            continue;
        }
        code = groups_.ReadGroup();
        if (code < 0) return false;
        // A section of another name ends the search: sections are found only
        // in the order HEADER, TABLES, BLOCKS, ENTITIES.
        if (code == 2) return groups_.line() == name;
        Skip(groups_.line());
    }
}

bool DXF_Reader::ReadDrawing() {
    try {
        groups_.Mark();
        if (!FindSection("HEADER") || !ReadHeader()) groups_.ReturnToMark();
        groups_.Mark();
        if (!FindSection("TABLES") || !ReadTables()) groups_.ReturnToMark();
        groups_.Mark();
        if (!FindSection("BLOCKS") || !ReadBlocks()) groups_.ReturnToMark();
        BindBlockInserts(/*report=*/true);
        groups_.Mark();
        if (!FindSection("ENTITIES") || !ReadEntities())
            throw DXF_read_exception("No Entities or invalid Entities section in DXF file", -1);
    } catch (const DXF_read_exception& e) {
        if (report_.outcome != ReadOutcome::Aborted) report_.outcome = ReadOutcome::Failed;
        ShowMessage(e.what(), kReadErrorCaption, plat::kMbOk | plat::kMbIconWarning);
        // Inserts of the blocks read before the error are still bound, or dropped.
        if (!blocksBound_) BindBlockInserts(/*report=*/false);
    }
    ReportTooDeep();
    // Extents the header does not give, or gives as the format's "unset"
    // values (minimum above maximum), are taken from the entities; starting
    // from the origin, the result always holds it.
    if (extMin_.x > extMax_.x || extMin_.y > extMax_.y) extMin_ = extMax_ = Origin;
    if (PointsEqual(extMin_, Origin) || PointsEqual(extMax_, Origin))
        for (const auto& layer : layers_) layer->WidenExtents(extMax_, extMin_);
    report_.lines = groups_.lineCounter();
    return true;
}

bool DXF_Reader::ReadHeader() {
    for (;;) {
        const int code = groups_.ReadGroup();
        if (code < 0) return false;
        if (code == 0 && groups_.line() == "ENDSEC") return true;
        if (code != 9) continue;
        if (groups_.line() == "$EXTMAX") {
            if (!ReadHeaderPoint(extMax_)) return false;
        } else if (groups_.line() == "$EXTMIN") {
            if (!ReadHeaderPoint(extMin_)) return false;
        }
    }
}

bool DXF_Reader::ReadHeaderPoint(Point3D& p) {
    int code;
    do {
        code = groups_.ReadGroup();
        if (code < 0) return false;
    } while (code != 10);
    const double x = groups_.ToReal();
    if (groups_.ReadGroup() < 0) return false;
    p.y = groups_.ToReal();
    p.x = x;
    return true;
}

bool DXF_Reader::ReadTables() {
    for (;;) {
        int code = groups_.ReadGroup();
        if (code < 0) return false;
        if (code != 0) continue;
        if (groups_.line() == "ENDSEC") return true;
        if (groups_.line() != "TABLE") continue;
        code = groups_.ReadGroup();
        if (code < 0) return false;
        if (code != 2) continue;
        if (groups_.line() == "LAYER") {
            if (!ReadLayerTable()) return false;
        } else if (groups_.line() == "VPORT") {
            if (!ReadViewportTable()) return false;
        } else {
            Skip(groups_.line());  // its entries are passed over by this loop
        }
    }
}

bool DXF_Reader::ReadLayerTable() {
    DXF_Layer* current = nullptr;
    for (;;) {
        int code = groups_.ReadGroup();
        if (code < 0) return false;
        if (code == 62 && current) {
            current->setColourNumber(groups_.ToInteger());
            continue;
        }
        if (code != 0) continue;
        if (groups_.line() == "ENDTAB") return true;
        if (groups_.line() != "LAYER") {
            Skip(groups_.line());
            continue;
        }
        code = groups_.ReadGroup();
        if (code < 0) return false;
        if (code != 2) continue;  // an entry without its name makes no layer
        // Names may repeat; lookups take the first layer of a name.
        std::string name(groups_.line());
        layers_.push_back(std::make_unique<DXF_Layer>(name));
        firstLayerByName_.try_emplace(std::move(name), layers_.size() - 1);
        current = layers_.back().get();
    }
}

bool DXF_Reader::ReadViewportTable() {
    for (;;) {
        int code = groups_.ReadGroup();
        if (code < 0) return false;
        if (code != 0) continue;
        if (groups_.line() == "ENDTAB") return true;
        if (groups_.line() != "VPORT") {
            Skip(groups_.line());
            continue;
        }
        code = groups_.ReadGroup();
        if (code < 0) return false;
        if (code != 2) continue;
        if (groups_.line() != "*ACTIVE") {
            Skip(groups_.line());
            continue;
        }
        // The active viewport ends the table: the rest up to ENDTAB is passed over.
        for (;;) {
            code = groups_.ReadGroup();
            if (code < 0) return false;
            if (code == 0 && groups_.line() == "ENDTAB") return true;
        }
    }
}

bool DXF_Reader::ReadBlocks() {
    for (;;) {
        const int code = groups_.ReadGroup();
        if (code < 0) return false;
        if (code != 0) continue;
        if (groups_.line() == "ENDSEC") return true;
        if (groups_.line() == "BLOCK" && !ReadBlock()) return false;
    }
}

bool DXF_Reader::ReadBlock() {
    size_t headerLayer = 0;
    const bool headerRead = ReadEntityHeader(header_, headerLayer);
    // Blocks live on layer "0" (made after the layer the BLOCK names).
    DXF_Layer* layer0 = layers_[LayerIndex("0")].get();
    if (!headerRead) return false;
    auto block = std::make_unique<Block_>(header_.name, header_.points[0]);
    Block_* b = block.get();
    layer0->AddEntity(std::move(block));
    blockListKnown_ = false;
    for (;;) {
        const int code = groups_.ReadGroup();
        if (code < 0) return false;
        if (code != 0) continue;
        if (Dispatch("ENDBLK", b) == Dispatched::Terminator) return true;
    }
}

bool DXF_Reader::ReadEntities() {
    for (;;) {
        const int code = groups_.ReadGroup();
        if (code < 0) return false;
        if (code != 0) continue;
        // Each entity is protected: after a warning the loop goes on with the
        // next group, which passes over the rest of the broken entity.
        try {
            if (Dispatch("ENDSEC", nullptr) == Dispatched::Terminator) return true;
        } catch (const DXF_read_exception& e) {
            if (ShowMessage(e.what(), kWarningCaption, plat::kMbOkCancel) == plat::kIdCancel) {
                report_.outcome = ReadOutcome::Aborted;
                throw DXF_read_exception("User aborted", -1);
            }
        } catch (const std::bad_alloc&) {
            throw;  // out of memory ends the read; nothing of the drawing remains
        } catch (const std::exception& e) {
            // Any other error of one entity: a plain message, and on.
            ShowMessage(e.what(), kPlainCaption, plat::kMbOk);
        }
    }
}

DXF_Reader::Dispatched DXF_Reader::Dispatch(std::string_view terminator, Block_* into) {
    struct Row {
        std::string_view name;
        EntityKind kind;
    };
    static constexpr Row kReaders[] = {
        {"POINT", EntityKind::Point},   {"INSERT", EntityKind::Insert},     {"TEXT", EntityKind::Text},
        {"LINE", EntityKind::Line},     {"POLYLINE", EntityKind::Polyline}, {"3DFACE", EntityKind::Face3D},
        {"SOLID", EntityKind::Solid},   {"CIRCLE", EntityKind::Circle},     {"ARC", EntityKind::Arc},
        {"ATTDEF", EntityKind::Attdef}, {"ATTRIB", EntityKind::Attrib},
    };
    const std::string_view name = groups_.line();
    if (name == terminator) return Dispatched::Terminator;
    const Row* row = nullptr;
    for (const Row& r : kReaders)
        if (r.name == name) {
            row = &r;
            break;
        }
    if (!row) {
        Skip(name);  // its groups are passed over by the section loop
        return Dispatched::Skipped;
    }
    Made made;
    try {
        switch (row->kind) {
            case EntityKind::Insert: made = ReadInsert(into != nullptr); break;
            case EntityKind::Polyline: made = ReadPolyline(); break;
            default: made = MakeSimpleEntity(row->kind); break;
        }
    } catch (const DXF_exception& e) {
        // The model refused what the file described: a reader message with its line.
        throw DXF_read_exception(e.what(), groups_.lineCounter());
    }
    if (!made.ok)
        throw DXF_read_exception("Error reading " + std::string(row->name) + " entity", groups_.lineCounter());
    for (auto& e : made.entities) {
        if (into) {
            if (row->kind == EntityKind::Insert)
                blockInserts_.push_back({static_cast<Insert_*>(e.get()), into, groups_.lineCounter()});
            into->Add(std::move(e));
        } else {
            layers_[made.layer]->AddEntity(std::move(e));
        }
    }
    return Dispatched::Entity;
}

void DXF_Reader::Warn(const std::string& text, int64_t line) {
    if (quiet_) return;
    if (ShowMessage(DXF_read_exception(text, line).what(), kWarningCaption, plat::kMbOkCancel) == plat::kIdCancel) {
        quiet_ = true;
        cancelled_ = true;
    }
}

void DXF_Reader::DropBlockInsert(BlockInsert& b) {
    b.dropped = true;
    dropped_.emplace_back(b.owner, b.insert);
}

void DXF_Reader::NoteCut(Cuts& cuts, std::string text, int64_t line) {
    if (cuts.count++ == 0) {
        cuts.first = std::move(text);
        cuts.line = line;
    }
}

std::string DXF_Reader::LoopText(const Block_& closed) { return "Block " + closed.name() + " inserts itself"; }

std::string DXF_Reader::TooDeepText(const std::string& blockName) {
    return "INSERT of block " + blockName + " nests inserts deeper than " + std::to_string(kMaxInsertDepth);
}

std::string DXF_Reader::CutsText(const Cuts& cuts, const char* ofWhat) {
    std::string text = cuts.first;
    if (cuts.count > 1) text += " (the first of " + std::to_string(cuts.count) + " " + ofWhat + ")";
    return text;
}

void DXF_Reader::BindBlockInserts(bool report) {
    blocksBound_ = true;
    if (!report) quiet_ = true;
    Entity_List* blocks = BlockList();
    for (BlockInsert& b : blockInserts_) {
        try {
            if (!blocks) throw DXF_exception("no blocks");
            b.insert->BindOnly(blocks);
        } catch (const DXF_exception&) {
            Warn(kUndefinedBlockMessage, b.line);
            DropBlockInsert(b);
        }
    }

    // One walk through the blocks, depth first, each block and each insert
    // met once: an insert that names a block whose walk is still open closes
    // a loop of blocks inserting one another and is cut. A block's depth is
    // worked out when its walk ends, every block its inserts name being done
    // by then; an insert that would nest deeper than the drawing depth is cut.
    struct Edge {
        BlockInsert* insert;
        size_t to;
    };
    struct Node {
        Block_* block;
        std::vector<Edge> inserts;  // the block's own, in file order
        int depth = 0;
        enum : uint8_t { New, Open, Done } state = New;
    };
    std::vector<Node> nodes;
    std::unordered_map<const Block_*, size_t> index;
    if (blocks)
        for (size_t i = 0; i < blocks->size(); ++i)
            if (Block_* b = blocks->entity(i)->AsBlock(); b && index.emplace(b, nodes.size()).second)
                nodes.push_back(Node{b, {}});
    for (BlockInsert& b : blockInserts_) {
        if (b.dropped || !b.insert->block()) continue;
        const auto owner = index.find(b.owner);
        const auto target = index.find(b.insert->block());
        if (owner == index.end() || target == index.end()) continue;
        nodes[owner->second].inserts.push_back({&b, target->second});
    }
    struct Step {
        size_t node;
        size_t next = 0;  // the next of its inserts to follow
    };
    std::vector<Step> walk;
    for (size_t root = 0; root < nodes.size(); ++root) {
        if (nodes[root].state != Node::New) continue;
        nodes[root].state = Node::Open;
        walk.push_back({root});
        while (!walk.empty()) {
            Step& step = walk.back();
            Node& n = nodes[step.node];
            if (step.next < n.inserts.size()) {
                const Edge& e = n.inserts[step.next++];
                Node& to = nodes[e.to];
                if (to.state == Node::Open) {
                    NoteCut(loops_, LoopText(*to.block), e.insert->line);
                    DropBlockInsert(*e.insert);
                } else if (to.state == Node::New) {
                    to.state = Node::Open;
                    walk.push_back({e.to});  // `step` and `n` are not used again
                }
                continue;
            }
            for (const Edge& e : n.inserts) {
                if (e.insert->dropped) continue;
                const int below = nodes[e.to].depth;
                if (below + 1 > kMaxInsertDepth) {
                    NoteCut(tooDeep_, TooDeepText(nodes[e.to].block->name()), e.insert->line);
                    DropBlockInsert(*e.insert);
                } else {
                    n.depth = std::max(n.depth, below + 1);
                }
            }
            n.state = Node::Done;
            walk.pop_back();
        }
    }
    // Each block loses its cut inserts in one pass.
    std::sort(dropped_.begin(), dropped_.end(), [](const auto& a, const auto& b) {
        const std::less<const void*> before;
        return a.first != b.first ? before(a.first, b.first) : before(a.second, b.second);
    });
    std::vector<const DXF_Entity*> gone;
    for (size_t i = 0; i < dropped_.size();) {
        Block_* owner = dropped_[i].first;
        gone.clear();
        for (; i < dropped_.size() && dropped_[i].first == owner; ++i) gone.push_back(dropped_[i].second);
        owner->Remove(gone);
    }
    dropped_.clear();
    for (const Node& n : nodes) blockDepth_[n.block] = n.depth;
    if (loops_.count > 0) Warn(CutsText(loops_, "loops of blocks, each cut at the insert that closes it"), loops_.line);
    blockInserts_.clear();
    if (cancelled_) {
        report_.outcome = ReadOutcome::Aborted;
        throw DXF_read_exception("User aborted", -1);
    }
}

void DXF_Reader::ReportTooDeep() {
    if (tooDeep_.count == 0 || quiet_) return;
    ShowMessage(DXF_read_exception(CutsText(tooDeep_, "inserts cut at that depth"), tooDeep_.line).what(),
                kWarningCaption, plat::kMbOk);
}

// ---- Drawing object ----------------------------------------------------------------------

std::unique_ptr<DXF_Object> ReadDrawingFrom(std::unique_ptr<ByteSource> source, const std::string& name,
                                            std::vector<std::string>* skippedNames, ReadReport* report) {
    DXF_Reader reader(std::move(source));
    reader.SetSkippedList(skippedNames);
    reader.ReadDrawing();
    if (report) *report = reader.report();
    const Point3D extMax = reader.GetExtMax();
    const Point3D extMin = reader.GetExtMin();
    return std::make_unique<DXF_Object>(baseName(name), reader.TakeLayers(), extMax, extMin);
}

std::unique_ptr<DXF_Object> DXF_Object::ReadFile(const std::string& path, std::vector<std::string>* skippedNames,
                                                 ReadReport* report) {
    return ReadDrawingFrom(OpenFileSource(path), path, skippedNames, report);
}

std::unique_ptr<DXF_Object> DXF_Object::ReadBuffer(std::string_view bytes, const std::string& name,
                                                   std::vector<std::string>* skippedNames, ReadReport* report) {
    return ReadDrawingFrom(MemorySource(bytes), name, skippedNames, report);
}

}  // namespace dxf
