// The URL Generator page: the pattern preview, the generate button's
// enabling and the generation into the list or the text page.

#include "intake/ui/ScrapWindow.h"

#include "extract/Renban.h"
#include "intake/URLGenerator.h"
#include "runtime/Thread.h"

void ScrapWindow::MP_RenbanPreviw() {
    allEditfield1().SetText(URLGenerator::Pattern(allEditfield2().Text(), allEditfield3().Text(),
                                                  allEditfield4().Text(), allEditfield5().Text()));
}

void ScrapWindow::allEditfield1_TextChange() {
    PushButton2().SetEnabled(URLGenerator::CanGenerate(allEditfield1().Text()));
}

bool ScrapWindow::allEditfield1_KeyDown(const std::string& key) {
    if (key != "\r" && key != "\x03")
        return false;
    PushButton2().Push();
    return true;
}

void ScrapWindow::PushButton2_Action() {
    IntakeRun run(*this);
    std::vector<std::string> urls;
    {
        Renban::Capture capture;
        urls = URLGenerator::Generate(allEditfield1().Text(), CheckBox1().Value());
        keepMessages(capture.Messages());
    }
    if (RadioButton1().Value()) {
        if (urls.empty())
            return;
        takeRows(std::move(urls));
        MP_KirikaeURLlist();
        return;
    }
    // Hidden while its text is replaced, so that it is not redrawn meanwhile.
    ContextTextArea& text = EditField2();
    text.SetVisible(false);
    text.SetText(URLGenerator::TextOf(urls));
    text.SetVisible(true);
    MP_KirikaeEditor();
}
