#pragma once
#include <QtCore/QProcess>
#include <QtCore/QStandardPaths>
#include <QtCore/QStringList>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

// A memory stick's file system mounted for a test: an exFAT image, made by
// mkfs.exfat, on a loop device and mounted through FUSE (exfat-fuse, which
// needs no exFAT or FAT in the kernel), at `mountPoint()` while this lives.
// Like FAT it keeps no extended attributes and finds a file by any case of
// its name. (fusefat, the FUSE driver for FAT itself, refuses a write
// through a descriptor that truncated the file while another descriptor is
// open, and was seen to hang: no program that locks its files could be
// tested over it.) `ok()` is false, with `why()`, where it cannot be had: no
// tools, no /dev/fuse, no loop device, no right to mount.
namespace bm::test {

class FatImage {
public:
    explicit FatImage(const std::string& folder, int megabytes = 64)
        : image_(folder + "/stick.img"), mountPoint_(folder + "/stick") {
        for (const char* tool : {"mkfs.exfat", "mount.exfat-fuse", "losetup", "fusermount"})
            if (find(tool).isEmpty()) {
                why_ = std::string(tool) + " is not installed";
                return;
            }
        if (!std::filesystem::exists("/dev/fuse")) {
            why_ = "there is no /dev/fuse";
            return;
        }
        std::error_code ec;
        std::filesystem::create_directories(mountPoint_, ec);
        std::filesystem::resize_file(image_, 0, ec);
        if (std::FILE* f = std::fopen(image_.c_str(), "wb"))
            std::fclose(f);
        std::filesystem::resize_file(image_, static_cast<std::uintmax_t>(megabytes) << 20, ec);
        if (ec || QProcess::execute(find("mkfs.exfat"), {QString::fromStdString(image_)}) != 0) {
            why_ = "the image could not be made";
            return;
        }
        QProcess attach;
        attach.start(find("losetup"), {"-f", "--show", QString::fromStdString(image_)});
        if (!attach.waitForFinished(30000) || attach.exitCode() != 0) {
            why_ = "no loop device could be had";
            return;
        }
        device_ = attach.readAllStandardOutput().trimmed();
        if (QProcess::execute(find("mount.exfat-fuse"),
                              {device_, QString::fromStdString(mountPoint_)}) != 0 ||
            QProcess::execute("mountpoint", {"-q", QString::fromStdString(mountPoint_)}) != 0) {
            why_ = "the image could not be mounted";
            return;
        }
        mounted_ = true;
    }
    ~FatImage() {
        if (mounted_)
            QProcess::execute(find("fusermount"), {"-u", "-z", QString::fromStdString(mountPoint_)});
        if (!device_.isEmpty())
            QProcess::execute(find("losetup"), {"-d", device_});
    }
    FatImage(const FatImage&) = delete;
    FatImage& operator=(const FatImage&) = delete;

    // The stick taken out (its file system unmounted, its image kept) and
    // plugged in again at the same place. False when it could not be.
    bool Unmount() {
        if (!mounted_)
            return false;
        if (QProcess::execute(find("fusermount"), {"-u", QString::fromStdString(mountPoint_)}) != 0)
            return false;
        mounted_ = false;
        return true;
    }
    bool Mount() {
        if (mounted_ || device_.isEmpty())
            return mounted_;
        // The driver of the last mount lets go of the device only once it
        // has ended, a moment after the unmount.
        for (int attempt = 0; attempt < 100 && !mounted_; ++attempt) {
            mounted_ =
                QProcess::execute(find("mount.exfat-fuse"),
                                  {device_, QString::fromStdString(mountPoint_)}) == 0 &&
                QProcess::execute("mountpoint", {"-q", QString::fromStdString(mountPoint_)}) == 0;
            if (!mounted_)
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return mounted_;
    }

    bool ok() const { return mounted_; }
    const std::string& why() const { return why_; }
    const std::string& mountPoint() const { return mountPoint_; }

private:
    static QString find(const char* tool) {
        const QString found = QStandardPaths::findExecutable(tool);
        return found.isEmpty() ? QStandardPaths::findExecutable(tool, {"/sbin", "/usr/sbin"})
                               : found;
    }

    std::string image_;
    std::string mountPoint_;
    QString device_;
    std::string why_;
    bool mounted_ = false;
};

} // namespace bm::test
