#pragma once
#include <QtCore/QProcess>
#include <QtCore/QStandardPaths>
#include <QtCore/QStringList>

#include <cerrno>
#include <chrono>
#include <cstdio>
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
        : folder_(folder), mountPoint_(std::move(mountPoint)), options_(options),
          faults_(mountPoint_ + ".faults") {
        if (!std::filesystem::exists("/dev/fuse")) {
            why_ = "there is no /dev/fuse";
            return;
        }
        std::error_code ec;
        std::filesystem::create_directories(folder_, ec);
        std::filesystem::remove(faults_, ec);
        std::filesystem::remove(faults_ + ".refused", ec);
        mount();
    }
    ~FuseFolder() { unmount(); }
    FuseFolder(const FuseFolder&) = delete;
    FuseFolder& operator=(const FuseFolder&) = delete;

    bool ok() const { return mounted_; }
    const std::string& why() const { return why_; }
    const std::string& mountPoint() const { return mountPoint_; }

    // The share's faults, as its server or its stick has them: from now on
    // the calls of `scope` fail with `error` (an errno), for `lasting` or,
    // when it is zero, until heal() or the next fail(). Every call but the
    // unmount's (Scope::All: a server gone away), or only the calls that add
    // bytes or names (Scope::Grow: a full volume).
    enum class Scope { All, Grow };
    void fail(int error, Scope scope,
              std::chrono::milliseconds lasting = std::chrono::milliseconds(0)) {
        long long until = 0;
        if (lasting.count() > 0)
            until = std::chrono::duration_cast<std::chrono::milliseconds>(
                        std::chrono::system_clock::now().time_since_epoch() + lasting)
                        .count();
        writeFaults(std::to_string(error) + (scope == Scope::All ? " all " : " grow ") +
                    std::to_string(until) + " -1");
    }
    void heal() { writeFaults("0 none 0 -1"); }
    // A full volume that has `room` bytes left: writes take them, the one
    // that passes them cut short (as a disk gives the last of its blocks),
    // and from then on the calls that add bytes or names fail with `error`,
    // until heal() or the next fault.
    void fill(std::size_t room, int error = ENOSPC) {
        writeFaults(std::to_string(error) + " grow 0 " + std::to_string(room));
    }
    // How many calls the faults have failed since they were last set or
    // healed: a test waits for the program to have met the fault.
    int refused() const {
        long long serial = -1;
        int count = 0;
        if (FILE* f = std::fopen((faults_ + ".refused").c_str(), "r")) {
            if (std::fscanf(f, "%lld %d", &serial, &count) != 2)
                serial = -1;
            std::fclose(f);
        }
        return serial == serial_ ? count : 0;
    }

    // The share taken away (as an sshfs whose connection dropped or a stick
    // pulled out): the mount point is an empty folder of the disk beneath
    // until mount() brings the share back. mount() fails, with why(), where
    // the mount point is no longer empty, as FUSE refuses to mount there.
    void unmount() {
        if (mounted_)
            QProcess::execute(fusermount(), {"-u", "-z", QString::fromStdString(mountPoint_)});
        mounted_ = false;
        if (process_.state() != QProcess::NotRunning) {
            process_.terminate();
            if (!process_.waitForFinished(30000))
                process_.kill();
            process_.waitForFinished();
        }
    }
    bool mount() {
        if (mounted_)
            return true;
        why_.clear();
        std::error_code ec;
        std::filesystem::create_directories(mountPoint_, ec);
        QStringList args{QString::fromStdString(folder_), QString::fromStdString(mountPoint_)};
        if (options_.noAttributes)
            args << "--no-attributes";
        if (options_.attributesLostOnRename)
            args << "--attributes-lost-on-rename";
        if (options_.timeGrain > 0)
            args << QString("--time-grain=%1").arg(options_.timeGrain);
        args << QString::fromStdString("--faults=" + faults_);
        args << "-o" << QString("entry_timeout=%1").arg(options_.nameCacheSeconds);
        process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process_.start(BM_FUSE_FOLDER_PROGRAM, args);
        if (!process_.waitForStarted(30000)) {
            why_ = "the FUSE folder program did not start";
            return false;
        }
        // The program mounts, then serves in the foreground: mounted once the
        // mount table names the mount point.
        for (int look = 0; look < 600; ++look) {
            if (process_.state() == QProcess::NotRunning) {
                why_ = "the folder could not be mounted";
                return false;
            }
            if (QProcess::execute("mountpoint", {"-q", QString::fromStdString(mountPoint_)}) == 0) {
                mounted_ = true;
                return true;
            }
            process_.waitForFinished(50);
        }
        why_ = "the folder was not mounted in time";
        return false;
    }

private:
    static QString fusermount() {
        const QString found = QStandardPaths::findExecutable("fusermount");
        return found.isEmpty() ? QStandardPaths::findExecutable("fusermount", {"/bin", "/usr/bin"})
                               : found;
    }
    // Written aside and renamed, so the program never reads half a line;
    // each schedule has a serial of its own, which the count of its refused
    // calls names.
    void writeFaults(const std::string& schedule) {
        const std::string text = schedule + " " + std::to_string(++serial_) + "\n";
        const std::string aside = faults_ + ".new";
        if (FILE* f = std::fopen(aside.c_str(), "w")) {
            std::fputs(text.c_str(), f);
            std::fclose(f);
            std::rename(aside.c_str(), faults_.c_str());
        }
    }

    std::string folder_;
    std::string mountPoint_;
    FuseOptions options_;
    std::string faults_;
    QProcess process_;
    std::string why_;
    bool mounted_ = false;
    long long serial_ = 0;
};

} // namespace bm::test
