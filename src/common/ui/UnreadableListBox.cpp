#include "common/ui/UnreadableListBox.h"

#include "runtime/ui/Dialogs.h"

namespace UnreadableListBox {

namespace {

void caution(const std::string& text, QWidget* parent) {
    rt::Dialogs::MsgBox(text, rt::Dialogs::Buttons::OK, {}, rt::Dialogs::Icon::Caution, parent);
}

} // namespace

void Opened(const std::vector<std::string>& names, const std::string& window, QWidget* parent) {
    if (names.empty())
        return;
    std::string listed;
    for (const std::string& name : names)
        listed += (listed.empty() ? "" : "、") + name;
    caution("設定ファイルを読み込めませんでした（" + listed + "）。ファイルを直して" + window +
                "を開き直すまで、その一覧への変更は保存しません。",
            parent);
}

void Refused(const std::string& name, const std::string& window, QWidget* parent) {
    caution(name + "を読み込めなかったため、この一覧への変更は保存しません。ファイルを直してから" +
                window + "を開き直してください。",
            parent);
}

} // namespace UnreadableListBox
