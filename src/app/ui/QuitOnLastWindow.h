#pragma once
#include <QtCore/QObject>

class App;

namespace app {

// Quits the program through App::Quit once its last window has closed. The
// old program lived on without windows in the Mac menu bar; a Linux program
// without a window has no menu left to quit from, and would run on unseen.
// Hidden windows count as open: only the close of a shown window ends the
// program, and not while the first-run start-up timer is still to ask which
// windows to open.
class QuitOnLastWindow : public QObject {
public:
    explicit QuitOnLastWindow(App& app);
    ~QuitOnLastWindow() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void check();

    App& app_;
    bool pending_ = false;
};

} // namespace app
