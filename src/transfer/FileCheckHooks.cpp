#include "transfer/FileCheckHooks.h"

#include "net/EngineHooks.h"
#include "transfer/FileCheck.h"
#include "transfer/Kakuchoshi.h"

#include <memory>

namespace transfer {

namespace {

// One FileCheck per check, kept alive by its slot until it has reported or is
// cancelled, whichever comes first; the other then finds the slot empty.
EngineHooks::ChecksumCancel startCheck(const rt::FolderItem& file, const std::string& expected,
                                       EngineHooks::ChecksumReport report) {
    auto slot = std::make_shared<std::unique_ptr<FileCheck>>(std::make_unique<FileCheck>());
    FileCheck& check = **slot;
    check.Checked = [slot, report = std::move(report)](FileCheck::Verdict verdict) {
        // Released once this handler returns; FileCheck raises the event as
        // its last act.
        const std::unique_ptr<FileCheck> done = std::move(*slot);
        if (done && report)
            report(verdict);
    };
    check.MP_CheckStart(file, expected);
    return [slot] {
        if (const std::unique_ptr<FileCheck> check = std::move(*slot))
            check->MP_Initialize();
    };
}

} // namespace

void InstallEngineHooks() {
    EngineHooks::SetFileTypeDetector(
        [](std::string_view head) { return Kakuchoshi::MG_KakuchoshiHanbetu(head); });
    EngineHooks::SetChecksumChecker(startCheck);
}

} // namespace transfer
