#pragma once
#include "support/ScriptedServer.h"
#include "support/SessionPlan.h"

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

// The scripted server of a session: every item's paths answered as its plan
// says, and two gates a session lets each item through at a moment it
// chooses, so that what happens does not depend on which connection the
// system happens to serve first: every request of an item waits for its
// first answer until the session lets the item go (LetGo, for one try: Hold
// closes the gate again), and a slow item's
// downloads send half their body and hold the rest until the session
// releases it (ReleaseSlow). Nothing waits on a clock.
namespace bm::test {

// The least a slow answer sends before it holds the rest.
inline constexpr std::size_t kSlowFirstPart = 4096;

class SessionServer {
public:
    explicit SessionServer(const SessionPlan& plan);
    SessionServer(const SessionServer&) = delete;
    SessionServer& operator=(const SessionServer&) = delete;

    int port() const { return server_.port(); }
    std::string Url(const SessionItem& item) const;

    void LetGo(int id);
    // The item's try has ended: its next request waits for its first answer
    // again, and a changed file or a cut answer counts it.
    void Hold(int id);
    void ReleaseSlow(int id);
    // Every gate open, for good.
    void LetEverythingGo();

    // A download held part way through its body: from which byte of the
    // file its answer began (0 for a whole file, also where a range was
    // asked for), how many body bytes went before the hold, and
    // the split download's segment it is (-1 for a download of the file
    // over one connection).
    struct PartWay {
        std::size_t from = 0;
        std::size_t sent = 0;
        int segment = -1;
        // A look at bytes the client holds already (a range that ends
        // neither where a segment ends nor, unbounded, at the file's end:
        // the curl engine's request for a part's last bytes, read into
        // memory to be compared), which writes nothing to any file.
        bool look = false;
    };
    // What the server holds now, by item.
    struct HeldItem {
        // Requests waiting for the item's first answer.
        int waiting = 0;
        // Downloads held half way through their body.
        int partWay = 0;
        std::vector<PartWay> parts;
        // Some held download asks for a range with an end where a segment
        // ends: a segment of a split download.
        bool segment = false;
    };
    struct Now {
        // Connections open, and whether every one of them is held.
        int open = 0;
        bool allHeld = false;
        std::map<int, HeldItem> items;
        // Held requests for no item's path.
        int strangers = 0;
    };
    Now Look() const;

    // The item a request or URL path is for; 0 for none.
    int ItemOfRequest(const std::string& request) const;

    std::vector<std::string> Requests() const { return server_.requests(); }

private:
    struct Gates;
    ServerCase caseFor(const SessionItem& item);

    const SessionPlan& plan_;
    std::shared_ptr<Gates> gates_;
    ScriptedServer server_;
};

} // namespace bm::test
