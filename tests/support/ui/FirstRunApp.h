#pragma once
#include "app/App.h"
#include "app/AppFakes.h"
#include "app/IsolatedHome.h"
#include "app/ui/AppMenuBar.h"
#include "app/ui/AppWindowFactory.h"
#include "base/myglobal.h"
#include "common/InterfaceTexts.h"
#include "common/ui/LogWindow.h"
#include "runtime/Timer.h"
#include "runtime/ui/Window.h"
#include "support/Spin.h"
#include "support/ui/QuietChatPeer.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QEvent>
#include <gtest/gtest.h>

#include <memory>

namespace bm::test {

// The application with its real windows on a first run, as a new user
// opens it: a home of its own (a settings folder nothing has written yet),
// the interface texts of the table the build puts beside the program, read
// as the program reads them under the user's language, and a chat program
// of the test's own for the chat-link window to link to. `Base` is the
// fixture it stands on: ::testing::Test, or X11WindowTest for a display of
// its own (skipped, with nothing opened, where there is none).
//
// At the end every window closes (one that refused the quit's close is
// closed again as a user closes it), the log window is gone and the
// application with it, and the texts and error log are as before, so that
// nothing of one test is seen by the next.
template <class Base> class FirstRunApp : public Base {
public:
    app_test::IsolatedHome home;
    // The chat-link window links to it, never to this machine's chat ports.
    QuietChatPeer chatPeer;
    app_test::Log log;
    app::AppMenuBar menus;
    app::AppWindowFactory factory;
    app_test::RecordingHooks hooks{log};
    std::unique_ptr<App> app;

protected:
    void SetUp() override {
        Base::SetUp();
        if (this->IsSkipped())
            return;
        InterfaceTexts::LoadTable("", BM_BINARY_DIR "/src/translations",
                                  InterfaceTexts::UserLanguages());
        myglobal::g_LogwindowCheck = false;
        app = std::make_unique<App>(factory, hooks, menus);
        menus.Attach(*app);
        app->Terminate = [](int) {
        };
        ASSERT_TRUE(app->Event_Open());
        app->StartupTimer().SetMode(rt::Timer::ModeOff);
    }
    void TearDown() override {
        if (app) {
            factory.CloseAllWindows();
            while (rt::WindowCount() > 0)
                rt::WindowAt(0)->Close();
            spinUntil([] { return LogWindow::Current() == nullptr; }, 2000);
            myglobal::g_ErrorLog.clear();
            InterfaceTexts::Reset();
            app.reset();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
        Base::TearDown();
    }
};

} // namespace bm::test
