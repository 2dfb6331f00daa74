// How a split download's five segments best become one file, weighed on the
// volumes users save to. Run by hand as root (it makes and mounts its own
// volumes under a scratch folder): `join_bench [MiB] [rounds]`.
//
// Each round writes the five segment files from five threads in blocks of a
// megabyte, as the segments' pumps do, and then joins them by one of:
//   whole copy   every block also goes at its place into an unnamed file
//                (O_TMPFILE) beside the segments, which the join names; the
//                copy is made only where the volume has room for it
//   worker copy  segments 1 to 4 appended to segment 0 by copy_file_range on
//                a thread of the join's own (extents shared where the file
//                system shares them), the segments removed after the move
//   freed copy   the same, each segment removed as soon as it is appended,
//                as the program's join does
//   window copy  the same appends in steps of 16 MiB on the window's thread,
//                as a cooperative join gives way between steps
// and measures: the bytes that reached the volume's device per byte of the
// file (the bytes written by the program where there is no device), the
// peak room taken beyond the volume's start, the time until the file is
// named and on the device (syncfs), and the longest the window's thread went
// without turning its loop while the join ran. A disk volume is an ext4
// image on a loop device that bypasses the host's page cache, so that its
// writes reach a disk.
#include "BenchSupport.h"
#include "runtime/FolderItem.h"
#include "transfer/JointModule.h"

#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/syscall.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
constexpr std::size_t kBlock = 1 << 20;

double seconds(Clock::duration d) {
    return std::chrono::duration<double>(d).count();
}

struct Volume {
    std::string name;
    std::string mountPoint;
    std::string device; // loopN, or empty
    bool ok = false;
};

// Sectors written to a loop device so far.
std::int64_t deviceBytes(const std::string& device) {
    if (device.empty())
        return -1;
    std::ifstream in("/sys/block/" + device + "/stat");
    std::int64_t f[7] = {};
    for (auto& v : f)
        in >> v;
    return in ? f[6] * 512 : -1;
}

std::int64_t usedBytes(const std::string& at) {
    struct statvfs s {};
    if (::statvfs(at.c_str(), &s) != 0)
        return 0;
    return static_cast<std::int64_t>(s.f_blocks - s.f_bfree) *
           static_cast<std::int64_t>(s.f_frsize);
}

std::int64_t freeBytes(const std::string& at) {
    struct statvfs s {};
    if (::statvfs(at.c_str(), &s) != 0)
        return 0;
    return static_cast<std::int64_t>(s.f_bavail) * static_cast<std::int64_t>(s.f_frsize);
}

enum class Join { WholeCopy, WorkerCopy, FreedCopy, WindowCopy };
const char* nameOf(Join j) {
    return j == Join::WholeCopy    ? "whole copy"
           : j == Join::WorkerCopy ? "worker copy"
           : j == Join::FreedCopy  ? "freed copy"
                                   : "window copy";
}

struct Result {
    bool ok = false;
    bool shadowUsed = false;
    double written = 0;  // per byte of the file
    double peakRoom = 0; // per byte of the file
    double time = 0;
    double longestWait = 0;
};

Result oneRound(const Volume& v, Join join, const std::string& bytes) {
    Result r;
    const auto size = static_cast<std::int64_t>(bytes.size());
    const std::string folder = v.mountPoint + "/~file.bin";
    std::filesystem::remove_all(folder);
    std::filesystem::remove(v.mountPoint + "/file.bin");
    ::sync();
    std::filesystem::create_directory(folder);
    const std::int64_t startUsed = usedBytes(v.mountPoint);
    std::atomic<bool> sampling{true};
    std::atomic<std::int64_t> peak{0};
    std::thread sampler([&] {
        while (sampling) {
            peak = std::max<std::int64_t>(peak, usedBytes(v.mountPoint) - startUsed);
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    });
    const std::int64_t startDevice = deviceBytes(v.device);
    std::atomic<std::int64_t> logical{0};
    const auto start = Clock::now();

    // The whole copy is made only where the volume has room for both.
    int shadow = -1;
    if (join == Join::WholeCopy && freeBytes(v.mountPoint) >= 2 * size + (8 << 20))
        shadow = ::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0666);
    r.shadowUsed = shadow >= 0;
    std::atomic<bool> failed{false};
    const std::int64_t chunk = size / 5;
    std::vector<std::thread> writers;
    for (int i = 0; i < 5; ++i)
        writers.emplace_back([&, i] {
            const std::int64_t first = chunk * i;
            const std::int64_t last = i == 4 ? size : chunk * (i + 1);
            const int fd = ::open((folder + "/segment" + std::to_string(i)).c_str(),
                                  O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
            bool shadowOk = shadow >= 0;
            for (std::int64_t at = first; at < last && !failed;) {
                const auto n = static_cast<std::size_t>(std::min<std::int64_t>(kBlock, last - at));
                if (::write(fd, bytes.data() + at, n) != static_cast<ssize_t>(n))
                    failed = true;
                logical += static_cast<std::int64_t>(n);
                if (shadowOk) {
                    shadowOk =
                        ::pwrite(shadow, bytes.data() + at, n, at) == static_cast<ssize_t>(n);
                    logical += static_cast<std::int64_t>(n);
                }
                at += static_cast<std::int64_t>(n);
            }
            ::close(fd);
        });
    for (auto& t : writers)
        t.join();

    // The join, with the window's thread turning its loop every millisecond
    // where it does not copy itself.
    Clock::duration longest{};
    auto lastTurn = Clock::now();
    auto turn = [&] {
        const auto now = Clock::now();
        longest = std::max(longest, now - lastTurn);
        lastTurn = now;
    };
    bool joined = !failed;
    const std::string zero = folder + "/segment0";
    if (joined && shadow >= 0) {
        const std::string self = "/proc/self/fd/" + std::to_string(shadow);
        joined = ::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, (v.mountPoint + "/file.bin").c_str(),
                          AT_SYMLINK_FOLLOW) == 0;
        turn();
    } else if (joined) {
        // Segments 1 to 4 appended to segment 0 by the program's own append,
        // which asks `more` after each step of its.
        auto appendAll = [&](const std::function<bool()>& more) {
            const rt::FolderItem dest(zero);
            for (int i = 1; i <= 4 && joined; ++i) {
                const std::string seg = folder + "/segment" + std::to_string(i);
                struct stat st {};
                ::stat(seg.c_str(), &st);
                joined =
                    JointModule::Append(rt::FolderItem(seg), dest, JointModule::Copy::Kernel, more);
                logical += st.st_size;
                if (joined && join == Join::FreedCopy)
                    ::unlink(seg.c_str());
            }
        };
        if (join == Join::WorkerCopy || join == Join::FreedCopy) {
            std::atomic<bool> done{false};
            std::thread worker([&] {
                appendAll([] { return true; });
                done = true;
            });
            lastTurn = Clock::now();
            while (!done) {
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
                turn();
            }
            worker.join();
        } else {
            // One step per turn of the loop: the appends' own steps are as
            // long as the window waits.
            lastTurn = Clock::now();
            appendAll([&] {
                turn();
                return true;
            });
        }
        joined = joined && ::rename(zero.c_str(), (v.mountPoint + "/file.bin").c_str()) == 0;
    }
    if (shadow >= 0)
        ::close(shadow);
    const int any = ::open(v.mountPoint.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ::syncfs(any);
    ::close(any);
    r.time = seconds(Clock::now() - start);
    r.longestWait = seconds(longest);
    sampling = false;
    sampler.join();
    const std::int64_t device = deviceBytes(v.device);
    r.written = static_cast<double>(device >= 0 ? device - startDevice : logical.load()) /
                static_cast<double>(size);
    r.peakRoom = static_cast<double>(peak.load()) / static_cast<double>(size);
    r.ok = joined && std::filesystem::file_size(v.mountPoint + "/file.bin") ==
                         static_cast<std::uintmax_t>(size);
    if (r.ok) {
        std::ifstream in(v.mountPoint + "/file.bin", std::ios::binary);
        std::string back((std::istreambuf_iterator<char>(in)), {});
        r.ok = back == bytes;
    }
    std::filesystem::remove_all(folder);
    std::filesystem::remove(v.mountPoint + "/file.bin");
    return r;
}

Volume loopVolume(const std::string& scratch, const std::string& name, const std::string& mkfs,
                  std::int64_t megabytes, const std::string& mounter) {
    Volume v{name, scratch + "/" + name, "", false};
    const std::string image = scratch + "/" + name + ".img";
    std::filesystem::create_directories(v.mountPoint);
    if (!bench::Shell("truncate -s " + std::to_string(megabytes) + "M " + image) ||
        !bench::Shell(mkfs + " " + image))
        return v;
    const std::string loop = bench::ShellOutput("losetup -f --show --direct-io=on " + image);
    if (loop.empty())
        return v;
    v.device = loop.substr(loop.rfind('/') + 1);
    v.ok = bench::Shell(mounter + " " + loop + " " + v.mountPoint);
    return v;
}

void unmount(const Volume& v) {
    bench::Shell("umount " + v.mountPoint);
    if (!v.device.empty())
        bench::Shell("losetup -d /dev/" + v.device);
}

} // namespace

int main(int argc, char** argv) {
    const std::int64_t mib = argc > 1 ? std::atoll(argv[1]) : 256;
    const int rounds = argc > 2 ? std::atoi(argv[2]) : 3;
    const std::int64_t size = mib << 20;
    std::string bytes(static_cast<std::size_t>(size), '\0');
    std::mt19937_64 random(7);
    for (std::size_t i = 0; i + 8 <= bytes.size(); i += 8) {
        const std::uint64_t x = random();
        std::memcpy(bytes.data() + i, &x, 8);
    }
    char scratchName[] = "/tmp/join_bench.XXXXXX";
    const std::string scratch = ::mkdtemp(scratchName);

    std::vector<Volume> volumes;
    volumes.push_back(loopVolume(scratch, "ext4-disk", "mkfs.ext4 -q -F", mib * 4, "mount"));
    {
        Volume t{"tmpfs", scratch + "/tmpfs", "", false};
        std::filesystem::create_directories(t.mountPoint);
        t.ok = bench::Shell("mount -t tmpfs -o size=" + std::to_string(mib * 4) + "M tmpfs " +
                            t.mountPoint);
        volumes.push_back(t);
    }
    volumes.push_back(loopVolume(scratch, "exfat-fuse", "mkfs.exfat", mib * 4, "mount.exfat-fuse"));
    // Room for the segments and nine tenths more, not for a second whole
    // file: what the old join needs and little more.
    volumes.push_back(loopVolume(scratch, "ext4-nearly-full", "mkfs.ext4 -q -F -m 0",
                                 mib * 19 / 10 + 24, "mount"));

    std::printf("%-17s %-12s %5s %9s %9s %8s %10s\n", "volume", "join", "ok", "written",
                "peak room", "time s", "wait ms");
    for (const Volume& v : volumes) {
        if (!v.ok) {
            std::printf("%-17s (could not be had)\n", v.name.c_str());
            continue;
        }
        for (const Join join :
             {Join::WholeCopy, Join::WorkerCopy, Join::FreedCopy, Join::WindowCopy}) {
            std::vector<Result> all;
            for (int round = 0; round < rounds; ++round)
                all.push_back(oneRound(v, join, bytes));
            std::sort(all.begin(), all.end(),
                      [](const Result& a, const Result& b) { return a.time < b.time; });
            const Result& m = all[all.size() / 2];
            const bool allOk = std::all_of(all.begin(), all.end(), [](auto& r) { return r.ok; });
            double wait = 0;
            for (const Result& r : all)
                wait = std::max(wait, r.longestWait);
            std::printf(
                "%-17s %-12s %5s %9.2f %9.2f %8.2f %10.1f%s\n", v.name.c_str(), nameOf(join),
                allOk ? "yes" : "NO", m.written, m.peakRoom, m.time, wait * 1000,
                join == Join::WholeCopy && !m.shadowUsed ? "  (no unnamed file or no room: copied)"
                                                         : "");
            std::fflush(stdout);
        }
    }
    for (const Volume& v : volumes)
        unmount(v);
    std::filesystem::remove_all(scratch);
    return 0;
}
