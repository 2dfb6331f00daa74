#pragma once
#include "net/NameSafety.h"
#include "net/OwnFile.h"
#include "runtime/FolderItem.h"
#include "single/SegmentPlan.h"
#include "transfer/FileJointThread.h"
#include "transfer/curlShell.h"

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

// The join of a split download's five segment files, as the single-download
// window starts it, for the tests that run the segments' engines themselves.
namespace bm::test {

// The window's side of a join: its download folder and item URL, the label
// the joiner writes last, and the ending it reports.
class SegmentJoinWindow : public FileJointThread::Window {
public:
    SegmentJoinWindow(rt::FolderItem folder, std::string url)
        : folder_(std::move(folder)), url_(std::move(url)) {}
    rt::FolderItem DownloadFolder() const override { return folder_; }
    std::optional<rt::FolderItem::Date> ModifiedDate() const override { return std::nullopt; }
    std::string EditField1Text() const override { return url_; }
    void SetStaticText1Text(const std::string& text) override { label = text; }
    void MP_SegmentJointAllComplete(FileJointThread::Outcome o, const rt::FolderItem&) override {
        outcome = o;
        done = true;
    }

    std::string label;
    FileJointThread::Outcome outcome{};
    bool done = false;

private:
    rt::FolderItem folder_;
    std::string url_;
};

// A joiner of the segments of `saveName` in their folder inside `folder`,
// downloaded from `originalURL` under `plan`, that reports to `window`.
inline std::unique_ptr<FileJointThread>
SegmentJoiner(SegmentJoinWindow& window, const rt::FolderItem& folder, const std::string& saveName,
              const std::string& originalURL, const SegmentPlan& plan) {
    const rt::FolderItem segments = folder.Child(NameSafety::SegmentFolderName(saveName));
    auto j = std::make_unique<FileJointThread>();
    j->p_DownloadWindow = &window;
    j->p_FileName = saveName;
    j->p_OriginalURL = originalURL;
    // The segments' engines work for the URL they were started with.
    j->Owner.key = OwnFile::KeyOf(originalURL);
    j->p_outF = segments.Child("segment0");
    for (std::size_t i = 1; i < SegmentPlan::kSegments; ++i)
        j->p_inF[i] = segments.Child("segment" + std::to_string(i));
    for (std::size_t i = 0; i < SegmentPlan::kSegments; ++i)
        j->p_SegmentLength[i] = static_cast<std::int64_t>(plan.length[i]);
    return j;
}

} // namespace bm::test
