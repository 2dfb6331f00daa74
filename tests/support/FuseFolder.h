#pragma once
#include <QtCore/QProcess>
#include <QtCore/QStandardPaths>
#include <QtCore/QStringList>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

// A folder seen through FUSE as a share or a stick shows it
// (support/fuse/FuseFolder.cpp), mounted at `mountPoint()` over `folder`
// while this lives: extended attributes refused, or lost on a rename, and
// the times of a stat in whole multiples of `timeGrain` seconds. Two of them
// over one folder are two views of it, as two machines see one share.
// `ok()` is false, with `why()`, where it cannot be had: no /dev/fuse, no
// right to mount.
namespace bm::test {

struct FuseOptions {
    bool noAttributes = false;
    bool attributesLostOnRename = false;
    // 0: the times as the folder beneath has them.
    int timeGrain = 0;
    // How long the kernel keeps a name it found: 0 where another view
    // renames or removes files while this one reads them.
    int nameCacheSeconds = 1;
};

class FuseFolder {
public:
    FuseFolder(const std::string& folder, std::string mountPoint, const FuseOptions& options)
        : mountPoint_(std::move(mountPoint)) {
        if (!std::filesystem::exists("/dev/fuse")) {
            why_ = "there is no /dev/fuse";
            return;
        }
        std::error_code ec;
        std::filesystem::create_directories(folder, ec);
        std::filesystem::create_directories(mountPoint_, ec);
        QStringList args{QString::fromStdString(folder), QString::fromStdString(mountPoint_)};
        if (options.noAttributes)
            args << "--no-attributes";
        if (options.attributesLostOnRename)
            args << "--attributes-lost-on-rename";
        if (options.timeGrain > 0)
            args << QString("--time-grain=%1").arg(options.timeGrain);
        args << "-o" << QString("entry_timeout=%1").arg(options.nameCacheSeconds);
        process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process_.start(BM_FUSE_FOLDER_PROGRAM, args);
        if (!process_.waitForStarted(30000)) {
            why_ = "the FUSE folder program did not start";
            return;
        }
        // The program mounts, then serves in the foreground: mounted once the
        // mount table names the mount point.
        for (int look = 0; look < 600; ++look) {
            if (process_.state() == QProcess::NotRunning) {
                why_ = "the folder could not be mounted";
                return;
            }
            if (QProcess::execute("mountpoint", {"-q", QString::fromStdString(mountPoint_)}) == 0) {
                mounted_ = true;
                return;
            }
            process_.waitForFinished(50);
        }
        why_ = "the folder was not mounted in time";
    }
    ~FuseFolder() {
        if (mounted_)
            QProcess::execute(fusermount(), {"-u", "-z", QString::fromStdString(mountPoint_)});
        if (process_.state() != QProcess::NotRunning) {
            process_.terminate();
            if (!process_.waitForFinished(30000))
                process_.kill();
            process_.waitForFinished();
        }
    }
    FuseFolder(const FuseFolder&) = delete;
    FuseFolder& operator=(const FuseFolder&) = delete;

    bool ok() const { return mounted_; }
    const std::string& why() const { return why_; }
    const std::string& mountPoint() const { return mountPoint_; }

private:
    static QString fusermount() {
        const QString found = QStandardPaths::findExecutable("fusermount");
        return found.isEmpty() ? QStandardPaths::findExecutable("fusermount", {"/bin", "/usr/bin"})
                               : found;
    }

    std::string mountPoint_;
    QProcess process_;
    std::string why_;
    bool mounted_ = false;
};

} // namespace bm::test
