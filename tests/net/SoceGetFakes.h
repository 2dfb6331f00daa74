/*
 * Windows and page-source sockets that fetch nothing and keep what a page-source thread does with
 * them in public fields. The thread asks its window for sockets by slot, claims a free one and
 * starts it; the socket keeps the thread and its request, and the window writes the calls that
 * follow from a page into `calls` as text, so that a test can compare them as one ordered list.
 * FakeWindow holds what the single and the multi window share, and FakeWindowS and FakeWindowM add
 * the calls in which the two differ. Tests steer the thread by setting fields such as `active`,
 * `running` and `target`.
 */
#pragma once
#include "net/SoceGetSocket.h"
#include "net/SoceGetThread.h"
#include "net/SoceGetWindowM.h"
#include "net/SoceGetWindowS.h"
#include "runtime/Dictionary.h"

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace bm::test {

// A page-source socket that records what the thread does with it.
struct FakeSoceSocket : SoceGetSocket {
    // Counts the question as well as answering it, so that a test can tell how often a waiting
    // thread has looked at this socket. The method is const, hence the mutable counter.
    bool ActiveCheck() const override {
        ++tests;
        return active;
    }
    // Marks the socket taken, which is what the next thread's ActiveCheck sees. Nothing here frees
    // it again: a test does so by clearing `active`.
    void Claim() override {
        ++claims;
        active = true;
    }
    // Returns without fetching and never calls the thread back, so a test that wants a page to
    // arrive calls MP_Soce itself. The pointer kept here holds the thread alive until it is reset
    // or the window goes.
    void StartPageSource(std::shared_ptr<SoceGetThread> t, const Request& r) override {
        thread = std::move(t);
        request = r;
        ++starts;
    }
    std::vector<std::string> CookieEntries() const override { return cookies; }

    bool active = false;
    mutable int tests = 0;
    int claims = 0;
    int starts = 0;
    std::shared_ptr<SoceGetThread> thread;
    Request request;
    std::vector<std::string> cookies;
};

inline std::string joined(std::initializer_list<std::string> parts) {
    std::string out;
    bool first = true;
    for (const std::string& p : parts) {
        out += (first ? "" : "|") + p;
        first = false;
    }
    return out;
}

// The window calls the thread makes that change the queue, as text.
template <typename Base, int Slots> struct FakeWindow : Base {
    int PageSourceSocketCount() const override { return Slots; }
    SoceGetSocket* PageSourceSocket(int slot) override {
        // Noted before the range check, so that a request beyond the last slot shows even though
        // it gets a null pointer.
        highestSlot = std::max(highestSlot, slot);
        return slot >= 0 && slot < Slots ? &sockets[static_cast<std::size_t>(slot)] : nullptr;
    }
    std::vector<std::string>& WindowCookies() override { return cookieList; }
    void MP_CookieAppend(const std::string& entry) override { appended.push_back(entry); }
    void MP_AddDownloadItem(const std::string& url, const std::string& referer,
                            const std::string& saveName, const std::string& cookies) override {
        calls.push_back("MP_AddDownloadItem(" + joined({url, referer, saveName, cookies}) + ")");
    }
    rt::Dictionary& ListInfo() override { return info; }

    // PageSourceSocket hands out pointers into this array, so they are good for as long as the
    // window lives.
    std::array<FakeSoceSocket, Slots> sockets;
    int highestSlot = -1;
    std::vector<std::string> cookieList;
    std::vector<std::string> appended;
    std::vector<std::string> calls;
    rt::Dictionary info;
};

struct FakeWindowS : FakeWindow<SoceGetWindowS, 10> {
    void MP_SourceGetThread(const std::string& url, int splitNo, const std::string& scriptName,
                            const std::string& originalURL, const std::string& container,
                            bool headerCheck, const std::string& formText,
                            const std::string& stepID) override {
        calls.push_back("MP_SourceGetThread(" +
                        joined({url, std::to_string(splitNo), scriptName, originalURL, container,
                                headerCheck ? "head" : "get", formText}) +
                        ")");
        // The step is kept apart from the text in `calls`, so the expected calls of a table don't
        // have to carry it.
        steps.push_back(stepID);
    }
    // Unless told otherwise: the current item while the window runs, else
    // new items.
    StepTarget PageStepTarget(const std::string&) override {
        // A set target wins over `running`; Nobody can be had in this way alone.
        return target ? *target : running ? StepTarget::CurrentItem : StepTarget::NewItems;
    }
    void PageStepEnded(const std::string& stepID) override { ended.push_back(stepID); }
    void MP_TranslationFailed(const std::string& originalURL) override {
        calls.push_back("MP_TranslationFailed(" + originalURL + ")");
    }
    void MP_DownloadSelect2(bool startNow) override {
        calls.push_back(std::string("MP_DownloadSelect2(") + (startNow ? "true" : "false") + ")");
    }
    bool DownloadStartCheck() const override { return running; }
    // The current item's fields are therefore found in `info` under keys that start with "7#".
    std::string StageIndex() const override { return "7"; }
    void SetCurrentURL(const std::string& url) override {
        calls.push_back("SetCurrentURL(" + url + ")");
    }
    void SetBusyIndicator(bool visible) override { busy = visible; }
    void SetWindowTitle(const std::string& t) override { title = t; }

    bool running = false;
    bool busy = false;
    std::string title;
    std::optional<StepTarget> target;
    std::vector<std::string> steps;
    std::vector<std::string> ended;
};

struct FakeWindowM : FakeWindow<SoceGetWindowM, 13> {
    void MP_SourceGetThread(const std::string& url, int splitNo, const std::string& scriptName,
                            const std::string& originalURL, const std::string& container,
                            bool headerCheck, const std::string& formText,
                            const std::string& indexLabel, int slot) override {
        calls.push_back(
            "MP_SourceGetThread(" +
            joined({url, std::to_string(splitNo), scriptName, originalURL, container,
                    headerCheck ? "head" : "get", formText, indexLabel, std::to_string(slot)}) +
            ")");
    }
    void MP_ListStatus() override { calls.push_back("MP_ListStatus()"); }
    void MP_DownloadStart(int slot, const std::string& url, double index) override {
        // The index is cut to a whole number first, as std::to_string would turn 12.0 into
        // "12.000000".
        calls.push_back(
            "MP_DownloadStart(" +
            joined({std::to_string(slot), url, std::to_string(static_cast<int>(index))}) + ")");
    }
};

} // namespace bm::test
