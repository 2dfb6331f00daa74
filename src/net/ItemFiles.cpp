#include "net/ItemFiles.h"

#include "net/WriteAside.h"

ItemFiles::Start ItemFiles::Starting(const std::string& index, const rt::FolderItem& folder,
                                     int rule, int policy, bool goesOn) {
    Start start;
    start.policy = policy;
    Record& record = items_[index];
    if (record.begun && (goesOn || record.stopped) && record.folder == folder &&
        record.rule == rule) {
        record.stopped = false;
        start.own = true;
        start.saveName = record.name;
        start.replaces = record.replaces;
        start.policy = 0;
        return start;
    }
    record = Record{};
    record.folder = folder;
    record.rule = rule;
    return start;
}

bool ItemFiles::Own(const std::string& index, const rt::FolderItem& folder, int rule) const {
    const auto it = items_.find(index);
    return it != items_.end() && it->second.begun && it->second.folder == folder &&
           it->second.rule == rule;
}

void ItemFiles::Began(const std::string& index, const rt::FolderItem& savedIn,
                      const std::string& name, const std::string& replaces) {
    Record& record = items_[index];
    record.begun = true;
    record.savedIn = savedIn;
    record.name = name;
    record.replaces = replaces;
}

void ItemFiles::JoinReplacing(const std::string& index, const rt::FolderItem& old) {
    items_[index].joinReplaces = old;
}

rt::FolderItem ItemFiles::JoinReplaces(const std::string& index) const {
    const auto it = items_.find(index);
    return it == items_.end() ? rt::FolderItem() : it->second.joinReplaces;
}

void ItemFiles::Ended(const std::string& index, bool failed) {
    const auto it = items_.find(index);
    if (it == items_.end())
        return;
    const Record& record = it->second;
    if (failed && record.begun && !record.replaces.empty())
        WriteAside::DropPart(record.savedIn, record.name);
    items_.erase(it);
}

void ItemFiles::Stopped(const std::string& index) {
    if (const auto it = items_.find(index); it != items_.end() && it->second.begun)
        it->second.stopped = true;
}

void ItemFiles::SegmentsBegun(const std::string& index, const rt::FolderItem& folder,
                              const std::string& name) {
    Record& record = items_[index];
    record.segmentsBegun = true;
    record.segmentsFolder = folder;
    record.segmentsOf = name;
}

bool ItemFiles::SegmentsOwn(const std::string& index, const rt::FolderItem& folder,
                            const std::string& name) const {
    const auto it = items_.find(index);
    return it != items_.end() && it->second.segmentsBegun && it->second.segmentsFolder == folder &&
           it->second.segmentsOf == name;
}

void ItemFiles::NewRun() {
    std::erase_if(items_, [](const auto& item) { return !item.second.stopped; });
}
