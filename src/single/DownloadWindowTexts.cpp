/*
 * Supplies a fixed table that pairs control names with the functions giving their caption or help
 * text. The rows hold function pointers, so a text is produced when the caller invokes the
 * pointer, not when the table is built. A control name alone is not a unique key: CheckBox1 and
 * BevelButton3 each have a caption row and a help tag row.
 */
#include "single/DownloadWindowTexts.h"

#include "common/InterfaceTexts.h"

const std::vector<DownloadWindowTexts::Row>& DownloadWindowTexts::Rows() {
    using namespace S_WindowText;
    // Built once on the first call and kept, so the returned reference stays valid afterwards.
    static const std::vector<Row> rows = {
        {"PushButton1", Caption, DownloadWindow_PushButton},
        {"StaticText2", Caption, DownloadWindow_FileName},
        {"StaticText3", Caption, DownloadWindow_Status},
        {"BevelButton3", Caption, DownloadWindow_AddURL},
        {"CheckBox1", Caption, DownloadWindow_SplitDL},
        {"BevelButton1", HelpTag, DownloadWindow_Help_DownloadInfo},
        {"BevelButton2", HelpTag, DownloadWindow_Help_Preference},
        {"BevelButton7", HelpTag, DownloadWindow_Help_QuickMenu},
        {"EditField1", HelpTag, DownloadWindow_Help_EnterURL},
        {"PopupMenu1", HelpTag, DownloadWindow_Help_URLHistory},
        {"BevelButton6", HelpTag, DownloadWindow_Help_DownloadFolderOpen},
        {"DisclosureTriangle2", HelpTag, DownloadWindow_Help_ScriptPanel},
        {"CheckBox1", HelpTag, DownloadWindow_Help_Split},
        {"ListBox1", HelpTag, DownloadWindow_Help_DownloadList},
        {"EditField2", HelpTag, DownloadWindow_Help_AddURLField},
        {"BevelButton3", HelpTag, DownloadWindow_Help_AddURLButton},
    };
    return rows;
}
