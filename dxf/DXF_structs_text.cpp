// Texts, attributes, attribute definitions, blocks and inserts.
#include <algorithm>
#include <cmath>
#include <functional>
#include <numbers>
#include <optional>

#include "dxf/DXF_structs.h"
#include "dxf/DXF_structs_internal.h"
#include "platform/numeric.h"

namespace dxf {

using detail::appendGroup;
using detail::appendReal;

namespace {
constexpr double kDegreesToRadians = std::numbers::pi / 180.0;
constexpr double kRadiansToDegrees = 180.0 / std::numbers::pi;
// Pixels a text's font cell is taller than its height (and some rounding).
constexpr double kTextCellExtraPixels = 3.0;

// Windows-1252 code points of the bytes 0x80..0x9F (the rest of the upper
// half equals Latin-1). Bytes the code page leaves undefined keep their
// number, as the system's own conversion does.
constexpr char16_t kCp1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

// True where the code page gives the byte a character to draw: not a
// control code, and not one of the five bytes Windows-1252 leaves undefined.
bool drawableByte(unsigned char b) {
    if (b < 0x20 || b == 0x7F) return false;
    return b < 0x80 || b >= 0xA0 || kCp1252High[b - 0x80] > 0xFF;
}

// The special characters DXF texts write as "%%" and a letter, as the
// drawing means them: diameter, degree and plus-minus sign, and the per cent
// sign itself, each one byte of the code page. The letters are read
// whatever their case.
constexpr struct {
    char letter;
    char byte;
} kSpecialCharacters[] = {{'c', '\xD8'}, {'d', '\xB0'}, {'p', '\xB1'}, {'%', '%'}};

char asciiLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// What the "%%" code at the start of `s` draws: `length` bytes of `s` stand
// for `drawn` (none for the overline and underline toggles). A length of 0:
// `s` starts no code this text draws as meant.
struct Code {
    size_t length = 0;
    std::optional<char> drawn;
};

Code readCode(std::string_view s) {
    if (s.size() < 3 || s[0] != '%' || s[1] != '%') return {};
    const char letter = asciiLower(s[2]);
    for (const auto& special : kSpecialCharacters)
        if (letter == special.letter) return {3, special.byte};
    // Overline and underline switch on and off: the lines are not drawn.
    if (letter == 'o' || letter == 'u') return {3, std::nullopt};
    // "%%nnn": the character of that number in the code page.
    if (s.size() < 5 || !std::all_of(s.begin() + 2, s.begin() + 5, [](char c) { return c >= '0' && c <= '9'; }))
        return {};
    const int number = (s[2] - '0') * 100 + (s[3] - '0') * 10 + (s[4] - '0');
    if (number > 0xFF || !drawableByte(static_cast<unsigned char>(number))) return {};
    return {5, static_cast<char>(number)};
}

void appendUtf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

// The linear part of m applied to a direction.
Point3D transformDirection(const Matrix4& m, const Point3D& v) {
    return SubPoints(TransformPoint(m, v), TransformPoint(m, Origin));
}
}  // namespace

std::string drawnText(std::string_view bytes) {
    bytes = bytes.substr(0, bytes.find('\0'));  // the text ends at a NUL, as a drawn string does
    std::string out;
    size_t i = 0;
    while (i < bytes.size() && out.size() < kTextBufferLength) {
        const Code code = readCode(bytes.substr(i));
        if (code.length == 0) {
            out += bytes[i++];  // not a code: drawn as written
            continue;
        }
        if (code.drawn) out += *code.drawn;
        i += code.length;
    }
    return out;
}

std::string TextToUtf8(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    for (char ch : bytes) {
        const auto b = static_cast<unsigned char>(ch);
        if (b == 0) break;  // the text ends at a NUL, as a drawn string does
        if (b < 0x80) out += ch;
        else if (b < 0xA0) appendUtf8(out, kCp1252High[b - 0x80]);
        else appendUtf8(out, b);
    }
    return out;
}

// ---- Text_ --------------------------------------------------------------------

Text_::Text_(const Point3D& extrusion, const Point3D& point, const Point3D& alignPoint, std::string text, double height,
             int32_t colourNumber, int32_t horizontalJustification, double rotationDegrees)
    : Point_(extrusion, point, colourNumber),
      height_(height),
      text_(std::move(text)),
      alignPoint_(PointsEqual(alignPoint, Origin) ? point : alignPoint),
      hJustify_(horizontalJustification),
      rotation_(rotationDegrees) {}

void Text_::DrawText(const DrawContext& dc, const std::string& s, const Matrix4* inherited) const {
    Matrix4 product;
    const Matrix4* m = CombineMatrices(ocs_.get(), inherited, product);
    double height = height_;
    double rotation = rotation_;
    if (inherited) {
        // Inside an insert the text turns and scales with it: its baseline
        // and its up direction go through the same matrix as its point.
        const double r = rotation_ * kDegreesToRadians;
        const Point3D base = transformDirection(*m, {std::cos(r), std::sin(r), 0.0});
        const Point3D up = transformDirection(*m, {-std::sin(r), std::cos(r), 0.0});
        height = height_ * std::hypot(up.x, up.y);
        if (base.x != 0.0 || base.y != 0.0) rotation = std::atan2(base.y, base.x) * kRadiansToDegrees;
    }
    // A text whose size, direction or place the chain cannot give (it
    // overflowed) is drawn nowhere.
    if (!std::isfinite(height) || !std::isfinite(rotation)) return;
    // The height in pixels, measured without the overlay's rotation.
    const Pixel p0 = dc.pixelUnrotated(Origin, nullptr);
    const Pixel p1 = dc.pixelUnrotated({0.0, height, 0.0}, nullptr);
    const int64_t h = static_cast<int64_t>(p0.y) - p1.y + 2;
    if (h <= 2) return;  // the height maps to no pixel
    const detail::PlacedPoint q = detail::placePoint(dc, alignPoint_, m);
    if (!q.finite) return;

    CanvasScope keep(dc.canvas);
    switch (hJustify_) {
        case 0: dc.canvas.setTextAlign(TextAlign::Left); break;
        case 1: dc.canvas.setTextAlign(TextAlign::Centre); break;
        case 2: dc.canvas.setTextAlign(TextAlign::Right); break;
        default: break;  // other justifications keep the canvas's alignment
    }
    dc.canvas.setPen(colour_, 1);
    dc.canvas.setTextColour(colour_);
    FontSpec font;
    font.height = detail::clampToInt32(h);
    font.escapement = plat::roundToInt(
        (rotation + static_cast<double>(dc.angles.centre) + static_cast<double>(dc.angles.border)) * 10.0);
    dc.canvas.setFont(font);
    dc.canvas.setTransparentBackground();
    dc.canvas.text(q.pixel, TextToUtf8(drawnText(s)));
}

void Text_::Draw(const DrawContext& dc, const Matrix4* inherited) { DrawText(dc, text_, inherited); }

DrawBounds Text_::TextBounds(const std::string& s, const Matrix4* inherited) const {
    Matrix4 product;
    const Matrix4* m = CombineMatrices(ocs_.get(), inherited, product);
    double height = height_;
    if (inherited) {
        // As DrawText measures it, the up direction through the matrix; its
        // whole length, so a matrix carrying this one on stretches it no further.
        const double r = rotation_ * kDegreesToRadians;
        const Point3D up = transformDirection(*m, {-std::sin(r), std::cos(r), 0.0});
        height = height_ * std::sqrt(up.x * up.x + up.y * up.y + up.z * up.z);
    }
    // A character is narrower than the font's cell is high; two more stand
    // for what the cell, the alignment and the glyphs' overhang add. The
    // cell is two pixels taller than the height at any scale. Characters as
    // drawn: a code of the file stands for one or none.
    const double reach = static_cast<double>(drawnText(s).size() + 2);
    DrawBounds b;
    b.box.widen(m ? TransformPoint(*m, alignPoint_) : alignPoint_);
    b.pad = reach * std::fabs(height);
    b.pixelPad = reach * kTextCellExtraPixels;
    b.check();
    return b;
}

DrawBounds Text_::Bounds(const Matrix4* inherited) const { return TextBounds(text_, inherited); }

void Text_::WriteTextGroups(std::string& out, const std::string& layer, const std::string& value) const {
    WriteCommonGroups(out, layer);
    WritePoint(out, 10, point_);
    appendReal(out, 40, height_);
    appendGroup(out, 1, value);
    if (hJustify_ != 0) {
        WritePoint(out, 11, alignPoint_);
        appendGroup(out, 72, hJustify_);
    }
}

void Text_::WriteDxf(std::string& out, const std::string& layer) const { WriteTextGroups(out, layer, text_); }

void Text_::DumpText(std::string& out, const std::string& value) const {
    Point_::DumpTo(out, 0);
    out += "\r\nText \t" + value;
    out += "\r\nTextHeight = " + DoubleToText(height_);
}

void Text_::DumpTo(std::string& out, int) const { DumpText(out, text_); }

void Text_::WidenExtents(Point3D& extMax, Point3D& extMin) const { Point_::WidenExtents(extMax, extMin); }

// ---- Attrib_, Attdef_ -----------------------------------------------------------

Attrib_::Attrib_(const Point3D& extrusion, const Point3D& point, const Point3D& alignPoint, std::string tag,
                 std::string value, int32_t flags, int32_t horizontalJustification, double height,
                 int32_t colourNumber, double rotationDegrees)
    : Text_(extrusion, point, alignPoint, std::move(tag), height, colourNumber, horizontalJustification,
            rotationDegrees),
      value_(std::move(value)),
      visible_((flags & 1) == 0) {}

void Attrib_::Draw(const DrawContext& dc, const Matrix4*) {
    if (visible_) DrawText(dc, value_, nullptr);
}

DrawBounds Attrib_::Bounds(const Matrix4*) const {
    DrawBounds b;
    if (!visible_) return b;
    // At its own place, whatever insert holds it.
    const DrawBounds own = TextBounds(value_, nullptr);
    b.fixedBox = own.box;
    b.fixedPad = own.pad;
    b.pixelPad = own.pixelPad;
    b.unbounded = own.unbounded;
    return b;
}

void Attrib_::WriteAttribGroups(std::string& out, const std::string& layer) const {
    WriteTextGroups(out, layer, value_);
    appendGroup(out, 2, text_);
    appendGroup(out, 70, visible_ ? 0 : 1);
}

void Attrib_::WriteDxf(std::string& out, const std::string& layer) const { WriteAttribGroups(out, layer); }

void Attrib_::DumpTo(std::string& out, int) const {
    DumpText(out, value_);
    out += "\r\nTag \t" + text_;
    out += visible_ ? "\r\nVisible" : "\r\nInvisible";
}

Attdef_::Attdef_(const Point3D& extrusion, const Point3D& point, const Point3D& alignPoint, std::string tag,
                 std::string value, std::string prompt, int32_t flags, int32_t horizontalJustification, double height,
                 int32_t colourNumber, double rotationDegrees)
    : Attrib_(extrusion, point, alignPoint, std::move(tag), std::move(value), flags, horizontalJustification, height,
              colourNumber, rotationDegrees),
      prompt_(std::move(prompt)) {}

void Attdef_::WriteDxf(std::string& out, const std::string& layer) const {
    WriteAttribGroups(out, layer);
    appendGroup(out, 3, prompt_);
}

// ---- Block_ -------------------------------------------------------------------

Block_::Block_(std::string name, const Point3D& basePoint) : name_(std::move(name)), basePoint_(basePoint) {
    SetColourIndex(0);
    // Block entities are placed relative to the base point.
    if (!PointsEqual(basePoint, Origin)) ocs_ = std::make_unique<Matrix4>(TranslationMatrix(SubPoints(Origin, basePoint)));
}

Block_::~Block_() = default;

void Block_::Add(std::unique_ptr<DXF_Entity> e) {
    entities_.push_back(std::move(e));
    boundList_ = nullptr;  // the new entity has not been bound yet
    forget();
}

void Block_::Remove(std::span<const DXF_Entity* const> gone) {
    std::erase_if(entities_, [&](const std::unique_ptr<DXF_Entity>& e) {
        return std::binary_search(gone.begin(), gone.end(), e.get(), std::less<const DXF_Entity*>());
    });
    forget();
}

const Block_::Kept& Block_::kept() const {
    if (kept_.known) return kept_;
    if (kept_.working) {
        // Met again while its own are worked out: the block inserts itself.
        static const Kept cycle = [] {
            Kept k;
            k.known = true;
            k.bounds.unbounded = true;
            k.snap = SnapUse::Follows;
            return k;
        }();
        return cycle;
    }
    kept_.working = true;
    Kept k;
    bool follows = false;
    for (size_t i = 0; i < entities_.size(); ++i) {
        const DXF_Entity& e = *entities_[i];
        k.bounds.widen(e.Bounds(ocs_.get()));
        switch (e.Snap()) {
            case SnapUse::None: break;
            case SnapUse::Sets:
                k.followFrom = i;
                follows = false;
                k.snap = SnapUse::Sets;
                break;
            case SnapUse::Follows: follows = true; break;
        }
    }
    if (follows) k.snap = SnapUse::Follows;
    k.known = true;
    kept_ = k;
    return kept_;
}

void Block_::SetBlockList(Entity_List* blocks) { BindInserts(blocks, 0); }

void Block_::BindInserts(Entity_List* blocks, int depth) {
    if (binding_) throw DXF_exception("Block " + name_ + " inserts itself");
    if (boundList_ == blocks) return;  // bound to this list already: nothing new below
    binding_ = true;
    try {
        for (auto& e : entities_)
            if (auto* insert = dynamic_cast<Insert_*>(e.get())) insert->BindTo(blocks, depth);
    } catch (...) {
        binding_ = false;
        throw;
    }
    binding_ = false;
    boundList_ = blocks;
}

void Block_::SetTempColour(Colour c) {
    DXF_Entity::SetTempColour(c);
    for (auto& e : entities_) e->SetTempColour(c);
}

void Block_::RestoreColour() {
    DXF_Entity::RestoreColour();
    for (auto& e : entities_) e->RestoreColour();
}

void Block_::Draw(const DrawContext& dc, const Matrix4* inherited) {
    Matrix4 product;
    const Matrix4* m = CombineMatrices(ocs_.get(), inherited, product);
    for (auto& e : entities_) {
        if (dc.canvas.stopped()) return;
        e->Draw(dc, m);
    }
}

DrawBounds Block_::Bounds(const Matrix4* inherited) const {
    const DrawBounds& own = kept().bounds;
    return inherited ? own.through(*inherited) : own;
}

SnapUse Block_::Snap() const { return kept().snap; }

SnapStep Block_::SnapStepAt(const DrawContext&, const Matrix4*) const {
    return {Snap() == SnapUse::None ? SnapStep::Kind::Leaves : SnapStep::Kind::Depends, {}};
}

bool Block_::SetsSnapAt(const DrawContext&, const Matrix4*) const { return Snap() == SnapUse::Sets; }

void Block_::FollowSnap(const DrawContext& dc, const Matrix4* inherited) const {
    const Kept& k = kept();
    if (k.snap == SnapUse::None) return;
    Matrix4 product;
    const Matrix4* m = CombineMatrices(ocs_.get(), inherited, product);
    // What the entities before the last that sets the snap point leave is overwritten.
    for (size_t i = k.followFrom; i < entities_.size() && !dc.canvas.stopped(); ++i) entities_[i]->FollowSnap(dc, m);
}

void Block_::DrawMarkers(const DrawContext& dc, const Matrix4* inherited) {
    for (auto& e : entities_) e->DrawMarkers(dc, inherited);
}

void Block_::WriteDxf(std::string& out, const std::string& layer) const {
    appendGroup(out, 0, "BLOCK");
    appendGroup(out, 8, layer);
    appendGroup(out, 2, name_);
    appendGroup(out, 70, 0);
    WritePoint(out, 10, basePoint_);
    for (const auto& e : entities_) e->WriteDxf(out, layer);
    appendGroup(out, 0, "ENDBLK");
}

void Block_::DumpTo(std::string& out, int depth) const {
    out += "Name :\t" + name_;
    out += "\r\nBase :\t" + PointToText(basePoint_);
    for (const auto& e : entities_) {
        out += "\r\n\r\n";
        e->DumpTo(out, depth);
    }
}

// ---- Insert_ ------------------------------------------------------------------

Insert_::Insert_(const Point3D& extrusion, const Point3D& point, const Point3D& scale, double rotationDegrees,
                 int32_t colourNumber, std::vector<std::unique_ptr<Attrib_>> attributes, std::string blockName)
    : Point_(extrusion, point, colourNumber),
      blockName_(std::move(blockName)),
      scale_(scale),
      rotation_(rotationDegrees * kDegreesToRadians) {
    if (attributes.size() > static_cast<size_t>(kMaxInsertAttributes))
        throw DXF_exception("This version only handles " + std::to_string(kMaxInsertAttributes) + " ATTRIBs");
    attributes_ = std::move(attributes);
    Insert_::SetExtrusion(extrusion);
}

Insert_::~Insert_() = default;

void Insert_::SetExtrusion(const Point3D& n) {
    const bool nearZ = std::fabs(n.x) < 1.0 / 64.0 && std::fabs(n.y) < 1.0 / 64.0;
    const Point3D ax = Normalise(CrossProduct(nearZ ? WorldYAxis : WorldZAxis, n));
    const Point3D ay = Normalise(CrossProduct(n, ax));
    // Points are row vectors, so the factors act from left to right: a block
    // point is scaled, then turned counter-clockwise, then moved to the
    // insertion point, then carried into the insert's coordinate system.
    Matrix4 m = ScaleMatrix(scale_);
    m = MatrixMultiply(m, RotationMatrixZ(std::cos(-rotation_), std::sin(-rotation_)));
    m = MatrixMultiply(m, TranslationMatrix(point_));
    m = MatrixMultiply(m, AxesMatrix(ax, ay, n));
    ocs_ = std::make_unique<Matrix4>(m);
    extrusion_ = n;
}

Block_* Insert_::FindBlock() {
    if (block_) return block_;
    Block_* found = blockList_ ? blockList_->FindBlockByName(blockName_) : nullptr;
    if (!found) throw DXF_exception("Block reference " + blockName_ + " not found");
    block_ = found;
    return block_;
}

void Insert_::SetBlockList(Entity_List* blocks) { BindTo(blocks, 0); }

void Insert_::BindOnly(Entity_List* blocks) {
    blockList_ = blocks;
    block_ = nullptr;
    if (!blockName_.empty()) FindBlock();
}

void Insert_::BindTo(Entity_List* blocks, int depth) {
    blockList_ = blocks;
    if (blockName_.empty()) return;
    Block_* b = FindBlock();
    // Below the drawing depth nothing is drawn; the inserts there keep the
    // blocks they found.
    if (depth < kMaxInsertDepth) b->BindInserts(blocks, depth + 1);
}

void Insert_::Draw(const DrawContext& dc, const Matrix4* inherited) {
    if (dc.insertDepth >= kMaxInsertDepth) return;
    Matrix4 product;
    const Matrix4* m = CombineMatrices(ocs_.get(), inherited, product);
    for (auto& a : attributes_) a->Draw(dc, m);
    if (blockName_.empty()) return;
    Block_* b = FindBlock();
    DrawContext inner = dc;
    ++inner.insertDepth;
    b->Draw(inner, m);
}

DrawBounds Insert_::Bounds(const Matrix4* inherited) const {
    Matrix4 product;
    const Matrix4* m = CombineMatrices(ocs_.get(), inherited, product);
    DrawBounds b;
    for (const auto& a : attributes_) b.widen(a->Bounds(m));
    if (block_) b.widen(block_->Bounds(m));
    else if (!blockName_.empty()) b.unbounded = true;  // not bound yet: where it draws is not known
    return b;
}

SnapUse Insert_::Snap() const {
    if (blockName_.empty()) return SnapUse::None;
    if (block_ && block_->Snap() == SnapUse::None) return SnapUse::None;
    // Below the drawing depth an insert draws nothing: what it sets depends on where it stands.
    return SnapUse::Follows;
}

SnapStep Insert_::SnapStepAt(const DrawContext&, const Matrix4*) const {
    return {Snap() == SnapUse::None ? SnapStep::Kind::Leaves : SnapStep::Kind::Depends, {}};
}

void Insert_::FollowSnap(const DrawContext& dc, const Matrix4* inherited) const {
    if (dc.insertDepth >= kMaxInsertDepth || !block_) return;
    Matrix4 product;
    const Matrix4* m = CombineMatrices(ocs_.get(), inherited, product);
    DrawContext inner = dc;
    ++inner.insertDepth;
    block_->FollowSnap(inner, m);
}

bool Insert_::SetsSnapAt(const DrawContext& dc, const Matrix4* inherited) const {
    return dc.insertDepth < kMaxInsertDepth && block_ && block_->Snap() == SnapUse::Sets;
}

void Insert_::WriteDxf(std::string& out, const std::string& layer) const {
    WriteCommonGroups(out, layer);
    WritePoint(out, 10, point_);
    if (!blockName_.empty()) appendGroup(out, 2, blockName_);
    if (scale_.x != 1.0 || scale_.y != 1.0 || scale_.z != 1.0) {
        appendReal(out, 41, scale_.x);
        appendReal(out, 42, scale_.y);
        appendReal(out, 43, scale_.z);
    }
    if (rotation_ != 0.0) appendReal(out, 50, rotation_ * kRadiansToDegrees);
    if (attributes_.empty()) {
        appendGroup(out, 66, 0);
        return;
    }
    appendGroup(out, 66, 1);
    for (const auto& a : attributes_) a->WriteDxf(out, layer);
    appendGroup(out, 0, "SEQEND");
}

void Insert_::DumpTo(std::string& out, int depth) const {
    Point_::DumpTo(out, depth);
    out += "\r\nBlock \t" + blockName_;
    out += "\r\nScaling\t" + PointToText(scale_);
    out += "\r\nRotation\t" + DoubleToText(rotation_ * kRadiansToDegrees);
    out += "\r\nAttribs \t" + std::to_string(attributes_.size());
    for (size_t i = 0; i < attributes_.size(); ++i) {
        out += "\r\n\r\n" + std::to_string(i + 1) + " : ";
        attributes_[i]->DumpTo(out, depth);
    }
    if (blockName_.empty() || depth >= kMaxInsertDepth) return;
    Block_* b = const_cast<Insert_*>(this)->FindBlock();
    out += "\r\n\r\n----BLOCK-----\r\n";
    b->DumpTo(out, depth + 1);
    out += "\r\n---ENDBLOCK---";
}

void Insert_::WidenExtents(Point3D& extMax, Point3D& extMin) const { Point_::WidenExtents(extMax, extMin); }

}  // namespace dxf
