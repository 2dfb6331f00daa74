/*
 * Runs script stages on a URL or a fetched page and copies what they leave in their context back
 * to the caller. Both runners fill a new context, run the stage text on a new host, then read the
 * printed text and the S_ fields. The first tries the table's rows until a script claims the URL;
 * the second goes to the row and column that the earlier stage chose. What one stage leaves for
 * the next travels through the reference parameters, which the caller must hold between calls.
 */
#include "scripts/URLTranslationRunners.h"

#include "base/myglobal.h"
#include "common/LogModule.h"
#include "common/LogWindowFeed.h"
#include "common/TextCharset.h"
#include "runtime/Text.h"
#include "runtime/Thread.h"
#include "scripts/ScriptClass.h"
#include "scripts/SplitDownloadTarget.h"
#include "scripts/TranslationLoader.h"
#include "scripts/URLTranslationScript.h"
#include "settings/prefa.h"

namespace myglobal {

namespace {

// The loop yields while it walks the store, so the store has to stay unchanged until this returns.
void cookiesIn(const std::vector<std::string>& store, ScriptClass& context) {
    if (store.empty())
        return;
    context.S_WindowCookie.clear();
    for (const std::string& entry : store) {
        if (!entry.empty())
            context.S_WindowCookie.push_back(entry);
        rt::yieldToLoop();
    }
}

// The store is cleared first, so an empty context list empties it. A caller that wants to keep its
// cookies in that case has to test beforehand.
void cookiesOut(const ScriptClass& context, std::vector<std::string>& store) {
    store.clear();
    for (const std::string& entry : context.S_WindowCookie) {
        if (!entry.empty())
            store.push_back(entry);
        rt::yieldToLoop();
    }
}

void splitDownload(const ScriptClass& context, SplitDownloadTarget* window) {
    if (!window)
        return;
    if (context.S_SplitDownload == 1)
        window->SetItijiBunkatsuDLStop();
    else if (context.S_SplitDownload == 2)
        window->TickSplitDownload();
}

// The callers read outS and the context as soon as this returns, so the run has to be complete by
// then.
void runStage(URLTranslationScript& script, const std::string& stageText) {
    script.Source = stageText;
    script.Run();
}

void printDebugSource(const std::string& scriptName, const std::string& url,
                      const std::string& source) {
    // The block opens the log window when it is closed, as the debug switch
    // of a script asks for.
    if (!LogModule::LogWindow())
        LogModule::OpenLogWindow();
    // The window is looked up again because the opening above may not have produced one.
    if (LogWindowFeed* w = LogModule::LogWindow())
        w->MP_print("---DebugSource---------------------------------------" + CL + scriptName + CL +
                    "URL: " + url + CL + source);
}

} // namespace

std::string MG_ScriptURLTranslation(const std::string& url, bool& sourceGetCheck,
                                    std::string& downloadFileName, std::string& scriptName,
                                    int& splitNo, std::string& container, bool& headerCheck,
                                    std::string& formText, SplitDownloadTarget* window,
                                    std::string& referer, std::vector<std::string>& windowCookies) {
    const TranslationLoader::Table table = Pref->ScriptURLTranslation;
    for (const auto& row : table) {
        if (row[1].empty())
            continue;
        // Host and context are made anew for each row, so nothing that a declining script wrote
        // reaches the next one.
        URLTranslationScript script;
        ScriptClass context;
        context.S_OriginalURL = url;
        cookiesIn(windowCookies, context);
        script.Context = &context;
        runStage(script, row[1]);
        if (!context.S_ScriptCheck) {
            rt::yieldToLoop();
            continue;
        }

        const std::string result = script.outS;
        // The name is set even when the script printed nothing; that lets TranslationChain tell a
        // failed claim from a URL nobody claimed.
        scriptName = row[0];
        if (result.empty())
            LogModule::MG_ErrorLogPrint("URL Translation Error - " + MG_textconUni(url));
        else
            Pref->DebugHTTPLog = context.S_DebugHTTPLog;
        // Without this test an empty list would wipe the window's store.
        if (!context.S_WindowCookie.empty())
            cookiesOut(context, windowCookies);
        sourceGetCheck = context.S_SourceGetCheck;
        downloadFileName = context.S_DownloadFileName;
        splitNo = context.S_SplitNo;
        container = context.S_Container;
        headerCheck = context.S_HeaderCheck;
        formText = context.S_FormText;
        referer = context.S_Referer;
        if (context.S_DownloadInterval > 0)
            Pref->DownloadInterval = context.S_DownloadInterval;
        splitDownload(context, window);
        return result;
    }
    // scriptName is not written on this path, so the caller must clear it beforehand to recognise
    // an unclaimed URL.
    return url;
}

std::string MG_ScriptGetSource(const std::string& source, const std::string& url,
                               std::string& downloadFileName, const std::string& scriptName,
                               bool& sourceGetCheck, int& splitNo, const std::string& originalURL,
                               std::string& container, const std::string& redirectURL,
                               bool& headerCheck, std::string& formText,
                               std::vector<std::string>& windowCookies, std::string& cookie,
                               std::string& referer, SplitDownloadTarget* window) {
    // Column 0 holds the file name and column 10 the last stage, so 0 would run the name as script
    // text and 11 would read past the row. A stage that asks for another fetch without setting
    // S_SplitNo comes back here with 0, and the empty answer makes TranslationChain fail the walk.
    if (splitNo < 1 || splitNo > TranslationLoader::kMaxStages) {
        LogModule::MG_ErrorLogPrint("Error <MG_ScriptGetSource> stage " + std::to_string(splitNo) +
                                    " of " + scriptName);
        return {};
    }
    URLTranslationScript script;
    ScriptClass context;
    context.S_SourceURL = url;
    context.S_SourceRedirectURL = redirectURL;
    context.S_OriginalURL = originalURL;
    context.S_Container = container;
    context.S_HeaderCheck = headerCheck;
    context.S_Source = source;
    context.S_Cookie = cookie;
    context.S_Referer = referer;
    cookiesIn(windowCookies, context);
    script.Context = &context;

    std::string result = url;
    const TranslationLoader::Table table = Pref->ScriptURLTranslation;
    for (const auto& row : table) {
        if (!rt::EqualsCI(row[0], scriptName)) {
            rt::yieldToLoop();
            continue;
        }
        script.inURL = url;
        // The number needs no offset, as stage 1 sits in column 1. The reference points into the
        // local copy and so holds while the script runs.
        const std::string& stageText = row[static_cast<std::size_t>(splitNo)];
        if (!stageText.empty()) {
            runStage(script, stageText);
            // A stage that ran but printed nothing answers "", unlike a stage that is absent,
            // which leaves url as the answer.
            result = script.outS;
            if (context.S_DebugSource)
                printDebugSource(scriptName, url, source);
        }
        break;
    }

    if (!context.S_DownloadFileName.empty())
        downloadFileName = context.S_DownloadFileName;
    sourceGetCheck = context.S_SourceGetCheck;
    splitNo = context.S_SplitNo;
    container = context.S_Container;
    headerCheck = context.S_HeaderCheck;
    // The incoming form text was not put in the context, so this takes what the context holds
    // after the stage.
    formText = context.S_FormText;
    cookie = context.S_Cookie;
    referer = context.S_Referer;
    // Unlike stage 1, an empty list is copied too, so a stage can delete the cookies it was
    // handed.
    cookiesOut(context, windowCookies);
    splitDownload(context, window);
    return result;
}

} // namespace myglobal
