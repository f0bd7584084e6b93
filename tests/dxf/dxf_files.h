// Small helpers of the reader tests: DXF text built from lines, loading from
// memory or a fixture file with the message boxes scripted, and counting
// what a drawing holds.
#pragma once

#include <gtest/gtest.h>

#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "dxf/DXF_read.h"
#include "tests/dxf/dxf_test_support.h"
#include "tests/support/test_env.h"

namespace dxftest {

// Lines joined with LF, each ended by one.
inline std::string lines(std::initializer_list<std::string> l) {
    std::string s;
    for (const auto& x : l) s += x + "\n";
    return s;
}

// An ENTITIES section of these groups, closed and followed by EOF.
inline std::string entitiesFile(const std::string& body) {
    return lines({"0", "SECTION", "2", "ENTITIES"}) + body + lines({"0", "ENDSEC", "0", "EOF"});
}

inline std::string fixturePath(const std::string& name) {
    return std::string(ZVK_SOURCE_DIR) + "/tests/dxf/fixtures/" + name;
}

struct Loaded {
    std::unique_ptr<dxf::DXF_Object> drawing;
    dxf::ReadReport report;
    std::vector<std::string> skipped;

    // Entities of a class over all layers.
    size_t count(const char* className) const {
        size_t n = 0;
        for (size_t i = 0; i < drawing->layerCount(); ++i)
            if (auto* l = drawing->layer(i)->FindList(className)) n += l->size();
        return n;
    }
    // The entities of a class over all layers, in layer order.
    template <typename T>
    std::vector<T*> all(const char* className) const {
        std::vector<T*> out;
        for (size_t i = 0; i < drawing->layerCount(); ++i)
            if (auto* l = drawing->layer(i)->FindList(className))
                for (size_t k = 0; k < l->size(); ++k) out.push_back(static_cast<T*>(l->entity(k)));
        return out;
    }
    dxf::Block_* block(const std::string& name) const {
        for (size_t i = 0; i < drawing->layerCount(); ++i)
            if (auto* l = drawing->layer(i)->FindList("Block_"))
                if (auto* b = l->FindBlockByName(name)) return b;
        return nullptr;
    }
    // Draws every entity list onto a recording canvas.
    std::vector<std::string> drawAll(double scale = 1.0) const {
        Scene s;
        s.view.scale = scale;
        std::vector<dxf::TreeLine> tree;
        drawing->ListTree(tree);
        for (const auto& t : tree)
            if (t.list) t.list->Draw(s.context(), nullptr);
        EXPECT_EQ(s.canvas.depth, 0);
        return s.canvas.ops;
    }
};

inline Loaded loadBytes(const std::string& bytes) {
    Loaded l;
    l.drawing = dxf::DXF_Object::ReadBuffer(bytes, "memory.dxf", &l.skipped, &l.report);
    return l;
}

inline Loaded loadFile(const std::string& path) {
    Loaded l;
    l.drawing = dxf::DXF_Object::ReadFile(path, &l.skipped, &l.report);
    return l;
}

inline std::string atLine(const std::string& text, int64_t line) {
    return text + "\r\nError occured at or near line number " + std::to_string(line);
}

}  // namespace dxftest
