// A measuring scene for the engine's tests and benchmarks: a synthetic
// picture, a flat reference picture and the engine parameters a calibration
// would give for that picture (the grey slope of its edges, the threshold
// halfway between its grey values).
#pragma once

#include <memory>

#include "measure/engine_input.h"
#include "measure/mov_engine.h"
#include "tests/support/synthetic.h"

namespace measuretest {

constexpr double kUmPerPx = 15.0;

class Scene {
public:
    explicit Scene(const synth::Shape& shape, const synth::Render& how = {}, int subpixelMode = 0)
        : picture_(synth::render(shape, how)), reference_(synth::uniform(255)), state_(std::make_unique<mov::EngineState>()) {
        params_.uProPiX = params_.uProPiY = kUmPerPx;
        // A sharp edge changes a pixel by (bright - dark) per pixel of shift.
        params_.gwXProMy = params_.gwYProMy = (how.bright - how.dark) / kUmPerPx;
        params_.grauKanteX = params_.grauKanteY = (how.bright + how.dark) / 2;
        params_.subpixelMode = subpixelMode;
    }

    const mov::MeasureInput& input() {
        input_.picture = picture_.data();
        input_.reference = reference_.data();
        input_.referenceCaptured = referenceCaptured_;
        input_.params = params_;
        return input_;
    }
    mov::EngineParams& params() { return params_; }
    mov::EngineState& state() { return *state_; }
    synth::Picture& picture() { return picture_; }
    synth::Picture& reference() { return reference_; }
    void setReferenceCaptured(bool captured) { referenceCaptured_ = captured; }
    void setDebug(int level, mov::DebugSink* sink) {
        input_.debugLevel = level;
        input_.debug = sink;
    }
    int threshold() const { return params_.grauKanteX; }

private:
    synth::Picture picture_;
    synth::Picture reference_;
    std::unique_ptr<mov::EngineState> state_;
    mov::EngineParams params_;
    mov::MeasureInput input_;
    bool referenceCaptured_ = true;
};

}  // namespace measuretest
