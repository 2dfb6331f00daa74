// The window side of the crawler and of the list-up run: the progress sheet,
// the refresh that follows a crawl or an abort, text sources (dialog, drops,
// opened documents) and the list crawl over listed URLs.

#include "extract/ui/MainWindow.h"

#include "base/myglobal.h"
#include "common/LogModule.h"
#include "extract/ExtractRun.h"
#include "extract/ExtractionStart.h"
#include "extract/FilterModule.h"
#include "extract/LinkStore.h"
#include "runtime/FolderItem.h"
#include "runtime/Text.h"
#include "runtime/TextInputStream.h"
#include "runtime/ui/Dialogs.h"
#include "runtime/ui/DragItem.h"
#include "settings/prefa.h"

using myglobal::Pref;

namespace {

bool hideForRun() {
    return Pref && Pref->Windowhihyouji == 1;
}

// The text of a file for the text area: line ends as they are, converted to
// UTF-8 from whatever Japanese encoding it is in. False when it cannot be
// read.
bool readText(const rt::FolderItem& file, std::string& text) {
    auto in = file.OpenAsTextFile();
    if (!in)
        return false;
    text = in->ReadAll();
    return true;
}

} // namespace

void MainWindow::MP_Initialize() {
    crawler_.Initialize();
    URLALL::Links().Initialize();
    myglobal::g_Cookie.clear();
    EditField1().SetText("");
}

void MainWindow::StartCrawl(std::shared_ptr<URLALL::ExtractRun> run) {
    BeginMessageRun();
    crawler_.Start(std::move(run));
}

void MainWindow::BeginMessageRun() {
    shownMessages_.clear();
    FilterModule::MG_NewMessageRun();
}

void MainWindow::ShowRunMessage(const std::string& text) {
    // A crawl over thousands of URLs through one broken filter says so once.
    if (!shownMessages_.insert(text).second)
        return;
    // Raised on the list-up thread too: the modal box runs on the main stack.
    rt::runOnMainStack([&] { rt::Dialogs::MsgBox(text, content()); });
}

void MainWindow::meso_listkousin() {
    if (myglobal::g_webget) {
        myglobal::g_stop = true;
        if (hideForRun())
            Hide();
        if (p_URLListAllLinkStartCheck)
            MP_URLListLink();
        else
            StartListUp();
        return;
    }
    if (EditField1().Text().empty()) {
        MP_ReloadScript();
        return;
    }
    myglobal::g_stop = true;
    if (hideForRun())
        Hide();
    StartListUp();
}

void MainWindow::StartListUp() {
    BeginMessageRun();
    // One list-up at a time: the run still winding down is stopped first,
    // and the new one begins once it has returned, so that the two never
    // change the list at once (a stopped run completes a rebuild it has
    // begun, lest rows be lost).
    listRun_ = URLALL::ExtractRun::BeginExclusive();
    if (thread1_ && thread1_->State() != rt::Thread::NotRunning)
        windingDown_.push_back(std::move(thread1_));
    std::erase_if(windingDown_, [](const std::unique_ptr<rt::Thread>& t) {
        return t->State() == rt::Thread::NotRunning;
    });
    thread1_ = std::make_unique<rt::Thread>();
    const std::shared_ptr<URLALL::ExtractRun> run = listRun_;
    rt::Thread* const self = thread1_.get();
    thread1_->OnRun = [this, run, self] {
        ListUpRun::Execute(*this, run, URLALL::Links());
        startWaitingListUp(self);
    };
    listUpWaiting_ = true;
    startWaitingListUp(nullptr);
}

void MainWindow::startWaitingListUp(const rt::Thread* ending) {
    if (!listUpWaiting_ || !thread1_)
        return;
    for (const std::unique_ptr<rt::Thread>& t : windingDown_)
        if (t.get() != ending && t->State() != rt::Thread::NotRunning)
            return;
    listUpWaiting_ = false;
    thread1_->Run();
}

void MainWindow::MP_URLListLink() {
    if (p_URLListLink.empty()) {
        p_URLListAllLinkStartCheck = false;
        meso_listkousin();
        return;
    }
    const std::string url = p_URLListLink.front();
    p_URLListLink.erase(p_URLListLink.begin());
    p_URLListAllLinkStartCheck = true;
    if (rt::StartsWithCI(url, "http://") || rt::StartsWithCI(url, "https://")) {
        Pref->URLsave = url;
        myglobal::g_webget = true;
        URLALL::Links().g_hajimeteget = true;
        StartCrawl(URLALL::ExtractRun::BeginExclusive());
    } else {
        p_URLListAllLinkStartCheck = false;
        meso_listkousin();
    }
}

void MainWindow::AbortRun() {
    // The sheet goes first and the follow-up after it, from the event loop:
    // the follow-up starts runs of its own, which the closing must not stop.
    myglobal::g_stop = false;
    Show();
    crawler_.Abort();
    if (listRun_)
        listRun_->Stop();
    if (waitwindow* w = WaitIfOpen()) {
        w->ProgressBar1().SetMaximum(0);
        w->Close();
    }
    ListBox1().SetVisible(true);
    followUp_.SetMode(rt::Timer::ModeSingle);
}

void MainWindow::MP_DropObject(rt::DragItem& item) {
    if (myglobal::g_stop)
        return;
    std::string text;
    if (item.FolderItemAvailable()) {
        // Read first: a file that cannot be read leaves the window as it was.
        if (!readText(item.File(), text)) {
            rt::Dialogs::MsgBox("ファイルを読み込めませんでした", content());
            return;
        }
        SetTitle(item.File().Name());
    } else if (item.TextAvailable()) {
        text = item.Text();
    } else {
        return;
    }
    if (hideForRun()) {
        Hide();
        EditField1().SetVisible(false);
        ListBox1().SetVisible(false);
    }
    EditField1().SetText("");
    mesop_textsyokika();
    EditField1().SetText(text);
    EditField1().SetSelStart(0);
    myglobal::g_stop = true;
    StartListUp();
}

void MainWindow::mesop_yomikomi() {
    const std::optional<rt::FolderItem> file = rt::Dialogs::GetOpenFile(
        {{"テキスト", {"txt", "text", "asc", "ascii"}}, {"すべて", {}}}, content());
    if (!file)
        return;
    std::string text;
    if (!readText(*file, text)) {
        rt::Dialogs::MsgBox("ファイルを読み込めませんでした", content());
        return;
    }
    if (hideForRun())
        Hide();
    EditField1().SetText(text);
    EditField1().SetSelStart(0);
    myglobal::g_stop = true;
    StartListUp();
}

void MainWindow::OpenDocument(const std::string& path) {
    if (myglobal::g_stop)
        return;
    rt::DragItem item;
    item.AddFile(rt::FolderItem(path));
    MP_DropObject(item);
}

void MainWindow::mesop_textsyokika() {
    urlEditfield_A& area = EditField1();
    area.SetSelTextFont("System");
    area.SetSelTextSize(12);
    area.SetSelTextColor(0x000000);
}

// --- CrawlOwner.

void MainWindow::CrawlBegins() {
    EditField1().SetText("");
    waitwindow& wait = Wait();
    // The link extraction of each page writes its counters, statuses and
    // parse bar through the crawl's run.
    if (const auto& run = crawler_.CurrentRun())
        wait.Watch(run);
    if (!wait.Visible())
        wait.ShowWithin(*this);
}

void MainWindow::SetStatus(const std::string& text) {
    Wait().StaticText1().SetText(text);
}

void MainWindow::SetURLLine(const std::string& text) {
    Wait().StaticText6().SetText(text);
}

void MainWindow::SetDepthLine(const std::string& text) {
    waitwindow& w = Wait();
    w.StaticText7().SetVisible(true);
    w.StaticText7().SetText(text);
}

void MainWindow::ShowCaptions() {
    waitwindow& w = Wait();
    w.StaticText5().SetVisible(true);
    w.StaticText3().SetVisible(true);
}

void MainWindow::SetParseBar(std::int64_t maximum) {
    Wait().ProgressBar1().SetMaximum(static_cast<int>(maximum));
}

void MainWindow::SetWalkBar(std::int64_t maximum, std::int64_t value, bool visible) {
    waitwindow& w = Wait();
    w.ProgressBar2().SetMaximum(static_cast<int>(maximum));
    w.ProgressBar2().SetValue(static_cast<int>(value));
    w.ProgressBar2().SetVisible(visible);
}

void MainWindow::CrawlEnded() {
    meso_listkousin();
}

// --- ListUpOwner.

void MainWindow::AddRow(const std::string& url) {
    ListBox1().AddRow(url);
}

int MainWindow::ListCount() const {
    return ListBox1().ListCount();
}

std::string MainWindow::List(int row) const {
    return ListBox1().List(row);
}

void MainWindow::DeleteAllRows() {
    ListBox1().DeleteAllRows();
}

void MainWindow::SetHeadingIndex(int column) {
    ListBox1().SetHeadingIndex(column);
}

void MainWindow::SetListVisible(bool visible) {
    ListBox1().SetVisible(visible);
}

void MainWindow::SetCountLabel(const std::string& text) {
    StaticText2().SetText(text);
}

std::string MainWindow::ListUpText() const {
    return EditField1().Text();
}

void MainWindow::OpenProgress(const std::shared_ptr<URLALL::ExtractRun>& run,
                              const std::string& status) {
    waitwindow& w = Wait();
    w.Watch(run);
    if (!w.Visible())
        w.ShowWithin(*this);
    w.StaticText1().SetText(status);
    w.StaticText7().SetVisible(false);
    w.StaticText5().SetVisible(true);
    w.StaticText3().SetVisible(true);
    w.Refresh();
}

void MainWindow::CloseProgress() {
    // The automatic registration at the list-up's end may have started the
    // registration filter, which now owns the sheet and closes it when it
    // ends; closed here, the window would take new requests meanwhile.
    if (FilterRunning())
        return;
    if (waitwindow* w = WaitIfOpen())
        w->Close();
}

void MainWindow::ShowAfterRun() {
    ListBox1().SetVisible(true);
    Show();
}
