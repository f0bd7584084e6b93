// The object operations' tests use StartedCamPicTest (campic_fixture.h).
// TKamPicObjectsProbe reaches the control's mouse-interaction state and
// colour memory, which the object operations read and which the mouse
// interaction sets.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <QWidget>

#include <cstddef>
#include <cstdint>
#include <memory>

#include "ZVK_KXBd.h"
#include "camera/fgsim.h"
#include "components/campic.h"
#include "measure/scro.h"
#include "picture/fgio.h"
#include "picture/liblock.h"
#include "station/kxb_live.h"
#include "tests/components/campic_fixture.h"
#include "tests/support/acquisition_fixture.h"
#include "tests/support/test_env.h"

namespace kxocx {

struct TKamPicObjectsProbe {
    static uint8_t& interactionFlag(TKamPic& pic) { return pic.interactionFlag_; }
    static int32_t& moveCounter(TKamPic& pic) { return pic.moveCounter_; }
    static int32_t& dragColour(TKamPic& pic) { return pic.dragColour_; }
    static int32_t& colourMemory(TKamPic& pic, int32_t nr) { return pic.colourMemory_.at(static_cast<size_t>(nr)); }
};

}  // namespace kxocx
