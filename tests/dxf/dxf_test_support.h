// Shared pieces of the DXF tests: a canvas that records what is drawn, a
// simple view (drawing units to pixels, y up -> y down) as the point
// transformation, and a scripted message box.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <deque>
#include <string>
#include <vector>

#include "dxf/DXF_Canvas.h"
#include "dxf/DXF_structs.h"
#include "platform/hooks.h"
#include "platform/numeric.h"

namespace dxftest {

inline std::string px(dxf::Pixel p) { return "(" + std::to_string(p.x) + "," + std::to_string(p.y) + ")"; }

inline std::string hex(dxf::Colour c) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%06X", static_cast<unsigned>(c));
    return buf;
}

// Records every primitive as a line of text; the pen colour of each is kept
// beside it. save/restore must pair up.
class RecordingCanvas : public dxf::Canvas {
public:
    struct State {
        dxf::Colour pen = 0xFFFFFFFF;
        int penWidth = 0;
        bool hollow = false;
        dxf::FontSpec font;
        dxf::Colour textColour = 0xFFFFFFFF;
        dxf::TextAlign align = dxf::TextAlign::Left;
        bool transparent = false;
    };

    std::vector<std::string> ops;        // what was drawn, in order
    std::vector<dxf::Colour> pens;       // the pen of each op
    std::vector<State> states;           // the whole state of each op
    int depth = 0;
    int maxDepth = 0;

    void save() override {
        stack_.push_back(state_);
        maxDepth = std::max(maxDepth, ++depth);
    }
    void restore() override {
        ASSERT_FALSE(stack_.empty()) << "restore without save";
        state_ = stack_.back();
        stack_.pop_back();
        --depth;
    }
    void setPen(dxf::Colour c, int w) override {
        state_.pen = c;
        state_.penWidth = w;
    }
    void setHollowBrush() override { state_.hollow = true; }
    void setFont(const dxf::FontSpec& f) override { state_.font = f; }
    void setTextColour(dxf::Colour c) override { state_.textColour = c; }
    void setTextAlign(dxf::TextAlign a) override { state_.align = a; }
    void setTransparentBackground() override { state_.transparent = true; }

    void moveTo(dxf::Pixel p) override { record("moveTo " + px(p)); }
    void lineTo(dxf::Pixel p) override { record("lineTo " + px(p)); }
    void polyline(std::span<const dxf::Pixel> pts) override { record("polyline" + list(pts)); }
    void polygon(std::span<const dxf::Pixel> pts) override { record("polygon" + list(pts)); }
    void ellipse(int32_t l, int32_t t, int32_t r, int32_t b) override { record("ellipse " + box(l, t, r, b)); }
    void arc(int32_t l, int32_t t, int32_t r, int32_t b, dxf::Pixel s, dxf::Pixel e) override {
        record("arc " + box(l, t, r, b) + " " + px(s) + " " + px(e));
    }
    void text(dxf::Pixel at, std::string_view utf8) override {
        const char* align = state_.align == dxf::TextAlign::Left ? "left"
                            : state_.align == dxf::TextAlign::Centre ? "centre" : "right";
        record("text " + px(at) + " '" + std::string(utf8) + "' h=" + std::to_string(state_.font.height) +
               " esc=" + std::to_string(state_.font.escapement) + " " + align);
    }

    void clear() {
        ops.clear();
        pens.clear();
        states.clear();
    }

private:
    static std::string list(std::span<const dxf::Pixel> pts) {
        std::string s;
        for (const auto& p : pts) s += " " + px(p);
        return s;
    }
    static std::string box(int32_t l, int32_t t, int32_t r, int32_t b) {
        return "[" + std::to_string(l) + "," + std::to_string(t) + "," + std::to_string(r) + "," + std::to_string(b) + "]";
    }
    void record(std::string op) {
        ops.push_back(std::move(op));
        pens.push_back(state_.pen);
        states.push_back(state_);
    }

    State state_;
    std::vector<State> stack_;
};

// Drawing units to pixels: x -> ox + x * scale, y -> oy - y * scale, after
// the entity's matrix. Both overlay angles turn the point counter-clockwise
// about the drawing origin (a simplified overlay).
struct TestView {
    double scale = 1.0;
    double ox = 0.0;
    double oy = 0.0;
    int calls = 0;
};

inline void testTransform(void* user, const dxf::Point3D& point, const dxf::Matrix4* m,
                          const dxf::OverlayAngles& angles, dxf::Pixel& out) {
    auto* view = static_cast<TestView*>(user);
    ++view->calls;
    dxf::Point3D p = m ? dxf::TransformPoint(*m, point) : point;
    const double a = (static_cast<double>(angles.centre) + angles.border) * 3.14159265358979323846 / 180.0;
    if (a != 0.0) p = {p.x * std::cos(a) - p.y * std::sin(a), p.x * std::sin(a) + p.y * std::cos(a), p.z};
    out = {plat::roundToInt(view->ox + p.x * view->scale), plat::roundToInt(view->oy - p.y * view->scale)};
}

// A canvas, a view and the snap state kept across drawings.
struct Scene {
    RecordingCanvas canvas;
    TestView view;
    dxf::DrawState state;

    dxf::DrawContext context(dxf::OverlayAngles angles = {}) {
        return dxf::DrawContext{canvas, &testTransform, &view, angles, state};
    }
    void draw(dxf::DXF_Entity& e, const dxf::Matrix4* m = nullptr, dxf::OverlayAngles angles = {}) {
        e.Draw(context(angles), m);
        EXPECT_EQ(canvas.depth, 0) << "save and restore must pair up";
    }
};

// Answers message boxes from a script (OK once the script is used up) and
// keeps every box shown.
class MessageScript {
public:
    struct Shown {
        std::string text;
        std::string caption;
        int flags;
    };
    MessageScript() {
        plat::setMessageBoxHook([this](const std::string& text, const std::string& caption, int flags) {
            shown.push_back({text, caption, flags});
            if (answers.empty()) return static_cast<int>(plat::kIdOk);
            const int a = answers.front();
            answers.pop_front();
            return a;
        });
    }
    ~MessageScript() { plat::setMessageBoxHook({}); }
    MessageScript(const MessageScript&) = delete;
    MessageScript& operator=(const MessageScript&) = delete;

    std::vector<Shown> shown;
    std::deque<int> answers;

    std::vector<std::string> captions() const {
        std::vector<std::string> c;
        for (const auto& s : shown) c.push_back(s.caption);
        return c;
    }
};

}  // namespace dxftest
