// The DXF reader: an ASCII DXF file (untrusted) becomes the layers and
// entities of a drawing. It understands the sections HEADER, TABLES, BLOCKS
// and ENTITIES in this order, the tables LAYER and VPORT and the entities
// POINT, INSERT, TEXT, LINE, POLYLINE (with meshes), 3DFACE, SOLID, CIRCLE,
// ARC, ATTDEF and ATTRIB; everything else is passed over.
//
// Layers of the reader, each knowing nothing of the one above:
//   ByteSource   bytes in blocks of 4096 (a file, or memory)
//   GroupReader  lines (CR dropped, at most 255 characters kept) and groups
//                (code, value, line number), typed conversions, push-back, marks
//   DXF_Reader   sections, tables, the entity dispatcher, messages; the entity
//                readers (DXF_read_entities.cpp) make the model's objects
//
// No count read from the file is trusted: vertices, faces and attributes of
// one entity are bounded, and an entity over a bound is refused with a
// message naming the line. Problems are shown in message boxes
// (plat::messageBox, with the library lock released) and listed in the
// report; the drawing keeps whatever was read before them.
#pragma once

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "dxf/DXF_structs.h"

namespace dxf {

// The reader's error: the text and, for a line number of 0 or more,
// "\r\nError occured at or near line number N".
class DXF_read_exception : public std::runtime_error {
public:
    DXF_read_exception(const std::string& text, int64_t line);
};

// How a read ended.
enum class ReadOutcome {
    Complete,  // the ENTITIES section was read to its end
    Failed,    // the read ended in the "DXF Read Error" box
    Aborted,   // the user cancelled at a warning
};

struct ReaderMessage {
    std::string caption;
    std::string text;
    int answer = 0;  // the button the user chose (plat::MessageBoxAnswer)
};

struct ReadReport {
    ReadOutcome outcome = ReadOutcome::Complete;
    std::vector<ReaderMessage> messages;  // in the order shown
    int64_t lines = 0;                    // lines read
};

// Bytes of a DXF file are read in blocks of this size, never whole.
inline constexpr size_t kReadBlockSize = 4096;
// Characters of a line that are kept; the rest of a longer line is dropped.
inline constexpr size_t kMaxLineLength = 255;
// Attributes one INSERT may bring.
inline constexpr int kMaxReadAttributes = 256;

// The warning for an insert that names a block defined nowhere.
inline constexpr char kUndefinedBlockMessage[] =
    "Cannot reference an undefined BLOCK\r\n\r\n(File may not have been saved with BLOCKs)\r\n";

// ---- Bytes ------------------------------------------------------------------------

// Where the bytes come from (untrusted content).
class ByteSource {
public:
    virtual ~ByteSource() = default;
    // Up to n bytes from the current position; 0 at the end. ioState becomes
    // 0, or the system's error number when the read failed.
    virtual size_t Read(uint8_t* buffer, size_t n, int& ioState) = 0;
    // Moves to an absolute position.
    virtual void Seek(uint64_t position) = 0;
};

std::unique_ptr<ByteSource> OpenFileSource(const std::string& path);
// The bytes are not copied: they must outlive the source.
std::unique_ptr<ByteSource> MemorySource(std::string_view bytes);

// Reads a drawing from any source, as DXF_Object::ReadFile does from a
// file; `name` stands for the file name.
std::unique_ptr<DXF_Object> ReadDrawingFrom(std::unique_ptr<ByteSource> source, const std::string& name,
                                            std::vector<std::string>* skippedNames = nullptr,
                                            ReadReport* report = nullptr);
// The file name of a path without its folders (either kind of separator).
std::string baseName(const std::string& path);

// ---- Lines and groups -------------------------------------------------------------

// A real in the file's syntax: leading blanks, an optional sign, a decimal
// number with a point (an exponent allowed), nothing after; finite. The
// locale plays no part. Plain decimals of up to 15 digits take a fast path
// that gives the same double as the full conversion.
bool parseDxfReal(std::string_view text, double& out);

class GroupReader {
public:
    // What ReadGroup returns when no group could be read.
    static constexpr int kReadFailure = -2;

    explicit GroupReader(std::unique_ptr<ByteSource> source);

    // Reads the next line into the current line (CRs dropped, at most 255
    // characters kept). False when the input ends before a line feed or a
    // read fails. Every call counts one line.
    bool ReadLine();
    // The next group's code (its value is then the current line), or
    // kReadFailure: input ended, or a code line that is not a bare integer
    // (leading blanks allowed, nothing after the digits).
    int ReadGroup() { return NextGroup(nullptr); }
    // As ReadGroup; codeLine receives the code's line as the reader took it
    // (CRs dropped, at most 255 characters; a pushed-back code as digits).
    int ReadGroup(std::string& codeLine) { return NextGroup(&codeLine); }
    // The next ReadGroup returns this code again with the current line.
    void PushBack(int code);

    // The current line as a real or an integer (leading blanks allowed,
    // nothing after the number, a point as decimal separator, within range).
    // A failure throws DXF_read_exception with the line counter and changes
    // nothing else.
    double ToReal() const;
    int32_t ToInteger() const;

    // Remembers the position of the next unread byte and the line counter;
    // ReturnToMark goes back to both, so messages keep naming the file's
    // own line numbers after a section search went back.
    void Mark();
    void ReturnToMark();

    std::string_view line() const { return {linePtr_, lineLength_}; }
    int64_t lineCounter() const { return lineCounter_; }

private:
    int NextGroup(std::string* codeLine);
    bool Refill();
    void AppendToLine(const uint8_t* p, size_t n);
    bool ReadLineSlowly();

    std::unique_ptr<ByteSource> source_;
    uint8_t buffer_[kReadBlockSize];
    size_t count_ = 0;             // bytes in the buffer
    size_t position_ = 0;          // read position in the buffer
    uint64_t bufferStart_ = 0;     // source position of the first buffered byte
    uint64_t sourcePosition_ = 0;  // source position of the next block
    int ioState_ = 0;              // 0, an error number, or -1 when a read gave no bytes
    int64_t lineCounter_ = 0;
    // The current line: in the buffer itself when it lies there whole and
    // plain, else copied into line_ by the general rules.
    const char* linePtr_ = line_;
    size_t lineLength_ = 0;
    char line_[kMaxLineLength + 1];
    int lastCode_ = 0;
    bool pushedBack_ = false;
    uint64_t mark_ = 0;
    int64_t markLine_ = 0;
};

// ---- Sections and entities --------------------------------------------------------

class DXF_Reader {
public:
    explicit DXF_Reader(std::unique_ptr<ByteSource> source);
    ~DXF_Reader();

    // The list that receives every name the reader passes over (or none).
    void SetSkippedList(std::vector<std::string>* skipped) { skipped_ = skipped; }
    // Reads the whole input; problems end in message boxes. Always true.
    // Errors other than the reader's own (out of memory) leave it.
    bool ReadDrawing();

    Point3D GetExtMax() const { return extMax_; }
    Point3D GetExtMin() const { return extMin_; }
    // Hands the layers over; the reader forgets them.
    std::vector<std::unique_ptr<DXF_Layer>> TakeLayers();
    const ReadReport& report() const { return report_; }

    // The group values of one entity while it is read.
    struct abstract_entity {
        Point3D points[4]{};  // groups 10, 11, 12, 13 (with 20.., 30..)
        double radius = 0.0;  // 40: radius or height
        double angle1 = 0.0;  // 50: start angle, rotation (degrees)
        double angle2 = 0.0;  // 51: end angle
        double scaleX = 0.0;  // 41
        double scaleY = 0.0;  // 42: y scale of an insert, bulge of a vertex
        double scaleZ = 0.0;  // 43
        double thickness = 0.0;  // 39
        double elevation = 0.0;  // 38
        int32_t colour = 0;      // 62
        int32_t flags = 0;       // 70
        int32_t ints[4]{};       // 71..74
        int32_t entitiesFollow = 0;  // 66
        std::string name;    // 2: block name, attribute tag
        std::string text;    // 1
        std::string prompt;  // 3
        std::string layer;   // 8
        Point3D extrusion{0.0, 0.0, 1.0};  // 210, 220, 230
    };

    // The arc of a polyline segment from a to b with bulge b (the tangent of
    // a quarter of the included angle, positive counter-clockwise). Angles in
    // degrees, counter-clockwise from start to end; the end is not reduced
    // below 360.
    struct BulgeArc {
        Point3D centre;
        double radius;
        double startAngle;
        double endAngle;
    };
    static BulgeArc BulgeToArc(const Point3D& a, const Point3D& b, double bulge);

private:
    enum class EntityKind { Point, Insert, Text, Line, Polyline, Face3D, Solid, Circle, Arc, Attdef, Attrib };
    // What an entity reader made: the entities (a polyline brings the arcs of
    // its bulges) and the layer its header named.
    struct Made {
        bool ok = false;
        size_t layer = 0;
        std::vector<std::unique_ptr<DXF_Entity>> entities;
    };
    // An insert inside a block, bound when the BLOCKS section has been read
    // (a block may insert one defined after it).
    struct BlockInsert {
        Insert_* insert;
        Block_* owner;
        int64_t line;
        bool dropped = false;
    };
    enum class Dispatched { Entity, Skipped, Terminator };

    // Sections and tables (DXF_read.cpp).
    bool FindSection(std::string_view name);
    bool ReadHeader();
    bool ReadHeaderPoint(Point3D& p);
    bool ReadTables();
    bool ReadLayerTable();
    bool ReadViewportTable();
    bool ReadBlocks();
    bool ReadBlock();
    bool ReadEntities();
    Dispatched Dispatch(std::string_view terminator, Block_* into);
    // Inserts cut for one reason, reported once per read: the first (its
    // text and line) and how many.
    struct Cuts {
        std::string first;
        int64_t line = -1;
        size_t count = 0;
    };

    // Binds the inserts inside blocks by name, then drops those that name no
    // block (a warning each, naming the insert's line), close a loop of
    // blocks inserting one another (one warning for all loops, naming the
    // first), or reach deeper than the drawing depth (reported at the end of
    // the read with the inserts of the ENTITIES section cut at that depth).
    // Time and memory grow with
    // the blocks and inserts, not with the loops. Without `report` problems
    // are dropped silently (the read already ended in an error).
    void BindBlockInserts(bool report);
    void DropBlockInsert(BlockInsert& b);
    static void NoteCut(Cuts& cuts, std::string text, int64_t line);
    static std::string LoopText(const Block_& closed);
    static std::string TooDeepText(const std::string& blockName);
    // The first cut's text, and how many there were when more than one.
    static std::string CutsText(const Cuts& cuts, const char* ofWhat);
    // One warning for every insert cut at the drawing depth, unless the
    // user cancelled or the read is silent.
    void ReportTooDeep();
    // A warning the user may cancel; once cancelled (or not reporting), the
    // rest are passed over silently.
    void Warn(const std::string& text, int64_t line);
    int ShowMessage(const std::string& text, const std::string& caption, int flags);
    void Skip(std::string_view name);
    size_t LayerIndex(const std::string& name);
    Entity_List* BlockList();

    // Entity readers (DXF_read_entities.cpp).
    bool ReadEntityHeader(abstract_entity& e, size_t& layer);
    Made MakeSimpleEntity(EntityKind kind);
    // An insert inside a block is bound later (BindBlockInserts); one of the
    // ENTITIES section at once.
    Made ReadInsert(bool inBlock);
    Made ReadPolyline();
    std::unique_ptr<Attrib_> MakeAttrib(abstract_entity& e);

    GroupReader groups_;
    std::vector<std::string>* skipped_ = nullptr;
    Point3D extMin_{};
    Point3D extMax_{};
    std::vector<std::unique_ptr<DXF_Layer>> layers_;
    std::unordered_map<std::string, size_t> firstLayerByName_;
    std::string lastLayerName_;
    size_t lastLayerIndex_ = SIZE_MAX;
    Entity_List* blockList_ = nullptr;  // where inserts look up their blocks
    bool blockListKnown_ = false;
    std::vector<BlockInsert> blockInserts_;        // inserts inside blocks, in file order
    bool blocksBound_ = false;
    bool quiet_ = false;                            // warnings are passed over
    bool cancelled_ = false;                        // the user cancelled at a warning
    std::unordered_map<const Block_*, int> blockDepth_;  // inserts nested below a block
    std::vector<std::pair<Block_*, const DXF_Entity*>> dropped_;  // cut inserts and their blocks, not yet removed
    Cuts loops_;    // inserts that closed a loop of blocks
    Cuts tooDeep_;  // inserts beyond the drawing depth
    abstract_entity header_;            // reused for every entity and vertex
    abstract_entity vertex_;
    std::vector<Point3D> vertices_;     // working array of one polyline
    ReadReport report_;
};

}  // namespace dxf
