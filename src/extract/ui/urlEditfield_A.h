#pragma once
#include "common/ui/ContextTextArea.h"
#include "runtime/Event.h"

#include <functional>
#include <memory>
#include <string>

class QObject;

// The extractor's text area: a click that leaves the caret inside an http,
// https or ftp URL selects that URL and opens it (ClickableURL::Find). Only a
// click of the mouse does: arrow keys, typing and selections made by the
// program never open anything, so typing inside a URL neither replaces it
// nor opens the browser again and again. A contextual click shows the edit
// menu of ContextTextArea as it is.
class urlEditfield_A : public ContextTextArea {
public:
    urlEditfield_A(rt::Container& parent, int left, int top, int width, int height);
    ~urlEditfield_A() override;

    // While true a click opens nothing.
    bool URL_OFF = false;

    // A click at the caret position `caret` (characters): finds the URL,
    // selects it, opens it and raises URLClick. False when nothing was found.
    bool ClickAt(int caret);

    // The opener (the window's ShowURL).
    std::function<bool(const std::string&)> Opener;
    rt::Event<void()> URLClick;

private:
    std::unique_ptr<QObject> filter_;
};
