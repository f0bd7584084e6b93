// The three controls as a host drives them: the components library's
// classes registered into the test's settings directory, ZVK_KX created by
// ProgID, its widget embedded in a shown host form (so its first window
// creation starts the library on the simulated camera), and late-bound
// calls by DISPID. The station is the timers' one (gain 0, two pictures per
// flush), so that the LED test succeeds on a bright field.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QPointer>
#include <QTest>
#include <QTimer>

#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "components/campic.h"
#include "components/led.h"
#include "components/ocx_controls.h"
#include "components/ocx_typelib.h"
#include "components/overview.h"
#include "platform/dispatch.h"
#include "platform/profile.h"
#include "tests/components/campic_fixture.h"

namespace zvktest {

// One event a sink received, with its arguments' values.
struct Received {
    disp::DispId id;
    std::vector<disp::Variant> values;
};

class OcxHostTest : public CamPicStationTest {
protected:
    void settingsBeforeStart() override {
        plat::profileWrite("SYSTEM", "BUFFERS", "2");
        plat::profileWrite("BEL", "os", "63");
    }

    void SetUp() override {
        CamPicStationTest::SetUp();
        if (HasFatalFailure()) return;
        ASSERT_EQ(DllRegisterServer(), disp::kOk);
        kx = create("ZVK_KX_OCX.ZVK_KX");
        ASSERT_NE(kx, nullptr);
        pic = qobject_cast<kxocx::TKamPic*>(kxocx::ocx::controlWidget(kx.get()));
        ASSERT_NE(pic, nullptr);
        pic->setParent(host.get());
        pic->show();
        host->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(host.get()));
        ASSERT_TRUE(pic->ready());
        KXB_INITISOURCE(63, 0);
    }

    void TearDown() override {
        kxocx::ocx::setInfoBoxHook({});
        objects.clear();
        kx.reset();
        CamPicStationTest::TearDown();
    }

    std::shared_ptr<disp::Dispatch> create(const char* progId) {
        std::shared_ptr<disp::Dispatch> made;
        disp::CallError error;
        EXPECT_EQ(disp::createObject(progId, &made, &error), disp::kOk) << progId << ": " << error.description;
        return made;
    }

    // Late-bound calls that are expected to succeed.
    static disp::Variant get(disp::Dispatch& o, disp::DispId id) {
        disp::Variant v;
        disp::CallError error;
        EXPECT_EQ(o.get(id, &v, &error), disp::kOk) << std::hex << id << ": " << error.description;
        return v;
    }
    static void put(disp::Dispatch& o, disp::DispId id, disp::Variant v) {
        disp::CallError error;
        EXPECT_EQ(o.put(id, std::move(v), &error), disp::kOk) << std::hex << id << ": " << error.description;
    }
    static disp::Variant call(disp::Dispatch& o, disp::DispId id, std::vector<disp::Variant> args = {}) {
        disp::Variant result;
        disp::CallError error;
        EXPECT_EQ(o.call(id, args, &result, &error), disp::kOk) << std::hex << id << ": " << error.description;
        return result;
    }
    disp::Variant get(disp::DispId id) { return get(*kx, id); }
    void put(disp::DispId id, disp::Variant v) { put(*kx, id, std::move(v)); }
    disp::Variant call(disp::DispId id, std::vector<disp::Variant> args = {}) { return call(*kx, id, std::move(args)); }

    // A sink that records every event and then runs `react` on its arguments.
    std::shared_ptr<disp::Dispatch> recordingSink(std::vector<Received>& into,
                                                  std::function<void(disp::DispId, std::span<disp::Variant>)> react = {}) {
        return std::make_shared<disp::FunctionSink>([&into, react](disp::DispId id, std::span<disp::Variant> args) {
            Received r{id, {}};
            for (const disp::Variant& a : args) r.values.push_back(a.value());
            into.push_back(std::move(r));
            if (react) react(id, args);
        });
    }

    // Runs `script` on the modal dialog that opens next (from inside its loop).
    static void onNextModalDialog(const std::function<void(QDialog&)>& script) {
        auto* timer = new QTimer(QCoreApplication::instance());
        QObject::connect(timer, &QTimer::timeout, [timer, script] {
            QPointer<QDialog> dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            if (!dialog) return;  // not open yet
            timer->deleteLater();
            timer->stop();
            script(*dialog);
            if (dialog && dialog->isVisible()) {
                ADD_FAILURE() << "the script left the dialog open";
                dialog->reject();
            }
        });
        timer->start(10);
    }

    std::shared_ptr<disp::Dispatch> kx;
    std::vector<std::shared_ptr<disp::Dispatch>> objects;  // further controls of a test
    kxocx::TKamPic* pic = nullptr;                           // ZVK_KX's widget, on the host form
};

}  // namespace zvktest
