#pragma once
#include <string>
#include <vector>

// The keyed interface texts that the single-download window puts on its
// controls when it opens (MP_WindowText), in the order they are set. Every
// other caption and help tag keeps the text of the window's layout.
class DownloadWindowTexts {
public:
    enum Property { Caption, HelpTag };
    struct Row {
        const char* control;
        Property property;
        std::string (*text)();
    };
    static const std::vector<Row>& Rows();
};
