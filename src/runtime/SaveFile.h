#pragma once
#include "runtime/FolderItem.h"

#include <functional>
#include <string>
#include <string_view>

namespace rt {

// A file rewritten whole: the bytes go to a temporary file beside the target,
// which replaces the target by rename only when Commit succeeds, after the
// data has reached the disk. A crash, a kill or a failed write at any moment
// leaves the old file as it was; destroying a SaveFile without Commit throws
// the new bytes away.
//
// The temporary file is named "." + name + "." + pid + "." + random + ".tmp",
// hidden and with an ending no reader of the folder takes for the target's.
// One left behind by a killed process is removed by the next SaveFile of the
// same target once that process is gone.
//
// ownerOnly gives the new file mode 0600 (the files of the settings folder);
// otherwise an existing target keeps its mode and a new one gets the usual
// mode under the umask.
class SaveFile {
public:
    explicit SaveFile(const FolderItem& target, bool ownerOnly = false);
    ~SaveFile();
    SaveFile(const SaveFile&) = delete;
    SaveFile& operator=(const SaveFile&) = delete;

    // False when the temporary file could not be made; every later call fails.
    bool IsOpen() const { return fd_ >= 0; }
    bool Write(std::string_view bytes);
    // Hands the bytes held back to the file (not to the disk).
    bool Flush();
    // Syncs and renames over the target. False when any step failed; the old
    // file is then untouched and the temporary file gone.
    bool Commit();

    // For tests: while set, the SaveFiles of each target for which `fault`
    // answers true fail at that stage as a full disk (Write: the bytes are
    // not taken) or a refused rename (Commit) would, the old file untouched.
    // So a test makes one step of a multi-file save fail and sees what the
    // steps before and after it leave. An empty function removes the fault.
    enum class Stage { Write, Commit };
    using Fault = std::function<bool(const FolderItem& target, Stage stage)>;
    static void SetFault(Fault fault);

private:
    void discard();

    FolderItem target_;
    std::string tempPath_;
    std::string buffer_;
    int fd_ = -1;
    bool failed_ = false;
};

// Removes from `folder` the temporary files SaveFile left there in
// processes that no longer run (killed while they wrote): only files named
// as SaveFile names them, never one of a process still running. The program
// runs it at its start over the folders it writes its settings and lists to.
void RemoveLeftTemporaries(const FolderItem& folder);

// The whole file in one call, through SaveFile.
bool WriteWholeFile(const FolderItem& file, std::string_view bytes, bool ownerOnly = false);

// Appends `bytes` (a record: a log's line with its line end) to the end of
// `file`, made when missing, whole or not at all: a write the volume cuts
// short or refuses (a full disk, a share gone) is taken back, the file cut
// to the length it had, so that a record is never left cut short, nor the
// next one glued onto its piece. ownerOnly makes a new file 0600 and closes
// an existing one to others. True when every byte is there; false leaves
// the file as it was, unless another writer appended meanwhile, whose
// record is never cut.
bool AppendWhole(const FolderItem& file, std::string_view bytes, bool ownerOnly = false);

} // namespace rt
