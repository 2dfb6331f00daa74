// Registration of listed URLs into the download windows, with the
// registration filter script, and the list refresh ("更新") with the reload
// filter script.

#include "extract/ui/MainWindow.h"

#include "base/myglobal.h"
#include "common/LogModule.h"
#include "common/myNTFCF.h"
#include "extract/FilterModule.h"
#include "extract/LinkStore.h"
#include "extract/ListIntake.h"
#include "extract/Registration.h"
#include "runtime/Text.h"
#include "runtime/Thread.h"
#include "runtime/ui/Dialogs.h"
#include "runtime/ui/Keyboard.h"
#include "settings/prefa.h"

using myglobal::Pref;

std::function<std::unique_ptr<TourokuWindows>(bool multi)> MainWindow::RegistrationWindows;

namespace {

// The name of a loaded script: its first line's text after the comment
// character, up to the first ";".
std::string scriptName(const std::string& script) {
    const std::string first = myNTFCF::MG_nthField(script, ";", 1);
    return first.empty() ? std::string() : first.substr(1);
}

std::string findScript(const std::vector<std::string>& scripts, const std::string& name) {
    for (const std::string& s : scripts) {
        if (rt::EqualsCI(rt::Trim(scriptName(s)), rt::Trim(name)))
            return s;
        rt::yieldToLoop();
    }
    return {};
}

} // namespace

void MainWindow::MP_Download() {
    SelListBox& list = ListBox1();
    const int count = list.ListCount();
    if (count > 0) {
        const bool all = list.Text().empty();
        for (int r = 0; r < list.ListCount(); ++r)
            if (all || list.Selected(r))
                p_TourokuURLList.push_back(list.List(r));
    }
    // A registration filter run under way takes the rows in their turn, also
    // while it hands its rows over.
    if (FilterRunning())
        return;
    if (count > 0)
        registerPending();
    else
        MP_DLURLTouroku();
}

void MainWindow::registerPending() {
    if (Pref && Pref->ScriptDLtourokuCheck == 1) {
        const std::string script = findScript(Pref->ScriptDLtouroku, Pref->ScriptSelDLtouroku);
        if (!script.empty()) {
            runTourokuFilter(script);
            return;
        }
        // The chosen script is not loaded: the rows are registered as they
        // are rather than kept for a later request.
    }
    MP_DLURLTouroku();
}

void MainWindow::MP_DLURLTouroku() {
    if (!RegistrationWindows)
        return;
    const std::unique_ptr<TourokuWindows> single = RegistrationWindows(false);
    const std::unique_ptr<TourokuWindows> multi = RegistrationWindows(true);
    try {
        Registration::MP_DLURLTouroku(p_TourokuURLList, p_TourokuURLList2,
                                      URLALL::Links().g_zenlink, p_Label,
                                      rt::Keyboard::AsyncCommandKey(), *single, *multi);
    } catch (const std::exception&) {
        p_TourokuURLList.clear();
        p_TourokuURLList2.clear();
        rt::Dialogs::MsgBox("登録エラー", content());
    }
}

bool MainWindow::FilterRunning() const {
    return scriptThreadTouroku_ && scriptThreadTouroku_->State() != rt::Thread::NotRunning;
}

bool MainWindow::ReloadFilterRunning() const {
    return scriptThreadReload_ && scriptThreadReload_->State() != rt::Thread::NotRunning;
}

void MainWindow::runFilter(const std::string& script, std::vector<std::string>& queue,
                           const std::string& status, const std::string& errorLabel,
                           std::unique_ptr<rt::Thread>& thread,
                           std::unique_ptr<rt::ScriptHost>& host,
                           std::function<void(const std::string&)> print,
                           std::function<void()> finish) {
    waitwindow& wait = Wait();
    wait.ShowWithin(*this);
    wait.PushButton1().SetVisible(false);
    wait.StaticText1().SetText(status);
    wait.StaticText3().SetText("");
    wait.StaticText5().SetText("");
    wait.ProgressBar1().SetMaximum(static_cast<int>(queue.size()));
    host = std::make_unique<rt::ScriptHost>();
    host->Input = [&queue](const std::string& prompt) {
        // The head of the queue; a queue emptied meanwhile answers "".
        return prompt == "GetURL" && !queue.empty() ? queue.front() : std::string();
    };
    host->Print = [print](const std::string& text) {
        if (!text.empty())
            print(text);
    };
    host->CompilerError = [errorLabel](int line, int number, const std::string& message) {
        LogModule::MG_ErrorLogPrint("   " + std::to_string(line) + errorLabel +
                                    std::to_string(number) + "," + message);
    };
    host->RuntimeError = [errorLabel](int line, const std::string& message) {
        LogModule::MG_ErrorLogPrint("   " + std::to_string(line) + errorLabel +
                                    std::to_string(rt::ScriptHost::OtherError) + "," + message);
    };
    std::erase_if(retiredThreads_, [](const std::unique_ptr<rt::Thread>& t) {
        return t->State() == rt::Thread::NotRunning;
    });
    if (thread && thread->State() != rt::Thread::NotRunning)
        retiredThreads_.push_back(std::move(thread));
    thread = std::make_unique<rt::Thread>();
    thread->OnRun = [this, script, &queue, &host, finish] {
        // Every path ends here: the sheet closes and the window is usable
        // again, whatever the script did.
        struct Closing {
            MainWindow& w;
            ~Closing() {
                if (waitwindow* wait = w.WaitIfOpen()) {
                    wait->ProgressBar1().SetMaximum(0);
                    wait->PushButton1().SetVisible(true);
                    wait->Close();
                }
            }
        };
        {
            Closing closing{*this};
            // Until the queue is empty: rows a request appends while the
            // run goes on (from outside the covered window) wait their turn
            // here rather than being dropped by the run's end.
            for (std::size_t k = 0; !queue.empty(); ++k) {
                host->Source = script;
                host->Run();
                if (!queue.empty())
                    queue.erase(queue.begin());
                if (waitwindow* wait = WaitIfOpen()) {
                    wait->ProgressBar1().SetMaximum(static_cast<int>(k + 1 + queue.size()));
                    wait->ProgressBar1().SetValue(static_cast<int>(k + 1));
                }
                rt::yieldToLoop();
            }
        }
        finish();
    };
    thread->Run();
}

void MainWindow::runTourokuFilter(const std::string& script) {
    runFilter(
        script, p_TourokuURLList, "登録フィルタスクリプト処理中",
        ":   DLAddFiltter ErrorNo:", scriptThreadTouroku_, rbScript2_,
        [this](const std::string& text) { p_TourokuURLList2.push_back(text); },
        [this] {
            p_TourokuURLList.clear();
            MP_DLURLTouroku();
            p_TourokuURLList2.clear();
            // Requests made while the rows went over (the sheet is closed by
            // then) come next, through the filter as any other.
            if (!p_TourokuURLList.empty())
                registerPending();
        });
}

void MainWindow::runReloadFilter(const std::string& script) {
    // The printed texts are the list: they bypass the intake and the link
    // dictionary.
    SelListBox& list = ListBox1();
    list.SetVisible(false);
    list.DeleteAllRows();
    runFilter(
        script, p_URLList, "フィルタスクリプト処理中",
        ":   ReloadFillter ErrorNo:", scriptThreadReload_, rbScript1_,
        [this](const std::string& text) { ListBox1().AddRow(text); },
        [this] {
            SelListBox& list = ListBox1();
            list.SetVisible(true);
            StaticText2().SetText(ExtractorList::CountLabel(list.ListCount()));
            p_URLList.clear();
        });
}

void MainWindow::MP_ReloadScript() {
    try {
        SelListBox& list = ListBox1();
        list.SetVisible(false);
        list.DeleteAllRows();
        std::string script;
        if (Pref && Pref->ScriptReloadCheck == 1 && !ReloadFilterRunning())
            script = findScript(Pref->ScriptReload, Pref->ScriptSelReload);
        // The keys are taken first: the intake's script may yield, and the
        // dictionary may change meanwhile.
        const std::vector<std::string> keys = URLALL::Links().g_zenlink.Keys();
        for (const std::string& key : keys) {
            myglobal::mesog_addlist(key, *this);
            rt::yieldToLoop();
        }
        if (!script.empty()) {
            // The filter script runs over the rows the intake let through,
            // and what it prints replaces them; its run shows the list and
            // writes the count when it ends.
            p_URLList = Rows();
            runReloadFilter(script);
            return;
        }
        list.SetVisible(true);
        StaticText2().SetText(ExtractorList::CountLabel(list.ListCount()));
    } catch (const std::exception&) {
        rt::Dialogs::MsgBox("Error<MP_ReloadScript>", content());
    }
}

void MainWindow::BevelButton5_Action() {
    MP_QuickFilters();
    meso_listkousin();
}
