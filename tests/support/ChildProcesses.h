#pragma once
#include <QtCore/QDir>
#include <QtCore/QStringList>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

// What /proc says of processes: the tests look for the children a program
// started and whether they still run.
namespace bm::test {

struct ProcessStat {
    std::string comm;
    // R, S, D, Z, ...
    char state = 0;
    int ppid = 0;
};

inline std::optional<ProcessStat> StatOf(int pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(stat, line))
        return std::nullopt;
    // pid (comm) state ppid ...; comm may itself hold ") ".
    const std::size_t open = line.find('(');
    const std::size_t close = line.rfind(')');
    if (open == std::string::npos || close == std::string::npos || close < open)
        return std::nullopt;
    ProcessStat s;
    s.comm = line.substr(open + 1, close - open - 1);
    if (std::sscanf(line.c_str() + close + 1, " %c %d", &s.state, &s.ppid) != 2)
        return std::nullopt;
    return s;
}

// Whether the process runs: neither gone nor a zombie (which nothing may
// reap where the tests run).
inline bool ProcessRuns(int pid) {
    const std::optional<ProcessStat> s = StatOf(pid);
    return s && s->state != 'Z';
}

// /proc/<pid>/cmdline, the arguments every user of the machine can read,
// with their NUL separators; "" when the process is gone.
inline std::string CommandLineOf(int pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/cmdline", std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The running processes named `comm` whose parent is `parent`.
inline std::vector<int> ChildrenNamed(const std::string& comm, int parent) {
    std::vector<int> pids;
    for (const QString& entry : QDir("/proc").entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool isPid = false;
        const int pid = entry.toInt(&isPid);
        if (!isPid)
            continue;
        const std::optional<ProcessStat> s = StatOf(pid);
        if (s && s->comm == comm && s->ppid == parent && s->state != 'Z')
            pids.push_back(pid);
    }
    return pids;
}

} // namespace bm::test
