#pragma once
#include "common/ui/allEditfield.h"

#include <string>

// The program's field for a URL that may carry a password
// ("http://bob:hunter2@host/"). A URL the program puts there with SetURL is
// shown with its password masked (URLPassword::Masked); URL gives it back as
// it was given, the password in place while the mask stands, and whatever
// the user typed instead. What the user types is shown as typed.
//
// A copy or cut of a selection that holds the whole mask hands the password
// to the clipboard in its place, whether by the field's menu, the Edit
// menu's commands or the field's own keys; a selection made with the mouse
// or the shift keys gives the window system's primary selection the same.
class URLField : public allEditfield {
public:
    URLField(rt::Container& parent, int left, int top, int width, int height);
    ~URLField() override;

    void SetURL(const std::string& url);
    std::string URL() const;

    std::string CopiedText() const override;

private:
    class Keys;

    // The URL last given by SetURL.
    std::string given_;
    std::unique_ptr<Keys> keys_;
};
