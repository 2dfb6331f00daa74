#include "transfer/JointModule.h"

#include "common/LogModule.h"
#include "runtime/Thread.h"

#include <filesystem>
#include <memory>
#include <system_error>

namespace JointModule {

namespace {

// Puts `dest` back as it was unless the append completed; also when the
// joiner's thread is killed at one of the yields.
class Restore {
public:
    Restore(std::unique_ptr<rt::BinaryStream>& out, const rt::FolderItem& dest, bool existed,
            std::int64_t length)
        : out_(out), dest_(dest), existed_(existed), length_(length) {}
    ~Restore() {
        if (done)
            return;
        // Bytes the stream still holds would land after the cut.
        out_.reset();
        std::error_code ec;
        if (existed_)
            std::filesystem::resize_file(dest_.Path(), static_cast<std::uintmax_t>(length_), ec);
        else
            std::filesystem::remove(dest_.Path(), ec);
    }
    Restore(const Restore&) = delete;
    Restore& operator=(const Restore&) = delete;

    bool done = false;

private:
    std::unique_ptr<rt::BinaryStream>& out_;
    const rt::FolderItem& dest_;
    bool existed_;
    std::int64_t length_;
};

} // namespace

bool MG_Joint(const rt::FolderItem& source, const rt::FolderItem& dest) {
    if (!source.IsValid() || !dest.IsValid())
        return false;
    const auto in = source.OpenAsBinaryFile(false);
    if (!in)
        return false;
    const bool existed = dest.Exists();
    auto out = existed ? dest.OpenAsBinaryFile(true) : dest.CreateBinaryFile();
    if (!out)
        return false;
    const std::int64_t before = out->Length();
    Restore restore(out, dest, existed, before);
    bool ok = out->SetPosition(before);
    while (ok && !in->EndOfFile()) {
        const std::string chunk = in->Read(kChunkBytes);
        ok = !chunk.empty() && out->Write(chunk);
        rt::yieldToLoop();
    }
    ok = out->Close() && ok;
    if (!ok) {
        LogModule::MG_ErrorLogPrint("Error<MG_Joint>");
        return false;
    }
    restore.done = true;
    return true;
}

} // namespace JointModule
