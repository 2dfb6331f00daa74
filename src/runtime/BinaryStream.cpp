#include "runtime/BinaryStream.h"

#include "runtime/ByteBlocks.h"
#include "runtime/WriteAll.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <sys/stat.h>
#include <system_error>
#include <thread>
#include <unistd.h>

namespace rt {

// The writing thread and what it has been handed. Only the file descriptor is
// shared with the stream's stdio side, and never at the same time: every call
// but a write waits until the thread is idle.
struct BinaryStream::Behind {
    int fd = -1;
    std::mutex m;
    std::condition_variable work;
    std::condition_variable room;
    std::deque<std::string> queue;
    // Bytes handed and not yet written, those being written included.
    std::size_t waiting = 0;
    bool failed = false;
    bool stop = false;
    std::thread thread;

    void run() {
        std::unique_lock lock(m);
        for (;;) {
            work.wait(lock, [&] { return stop || !queue.empty(); });
            if (queue.empty())
                return;
            std::string bytes = std::move(queue.front());
            queue.pop_front();
            const std::size_t size = bytes.size();
            lock.unlock();
            const bool ok = WriteAll(fd, bytes.data(), bytes.size());
            // The block's memory serves the socket's next read.
            ByteBlocks::Give(std::move(bytes));
            lock.lock();
            if (ok) {
                waiting -= size;
            } else {
                // Nothing after a failed write is written: the file would
                // have a gap where those bytes belong.
                failed = true;
                queue.clear();
                waiting = 0;
            }
            room.notify_all();
        }
    }
};

BinaryStream::BinaryStream(std::FILE* file, bool writeable) : file_(file), writeable_(writeable) {}

BinaryStream::~BinaryStream() {
    Close();
}

void BinaryStream::switchTo(Last next) {
    settle();
    if (last_ != Last::None && last_ != next)
        fseeko(file_, 0, SEEK_CUR);
    last_ = next;
}

void BinaryStream::WriteBehind() {
    if (!file_ || !writeable_ || behind_)
        return;
    auto behind = std::make_unique<Behind>();
    behind->fd = fileno(file_);
    try {
        behind->thread = std::thread([b = behind.get()] { b->run(); });
    } catch (const std::system_error&) {
        return;
    }
    behind_ = std::move(behind);
}

bool BinaryStream::handOver(std::string bytes) {
    if (last_ != Last::Behind) {
        // The thread writes at the descriptor's offset. A flush empties
        // stdio's buffer either way: bytes written through it go out, and
        // read-ahead is dropped with the descriptor put back at the
        // stream's position (a seek may keep the buffer and the offset).
        if (last_ != Last::None && std::fflush(file_) != 0)
            return false;
        last_ = Last::Behind;
    }
    Behind& b = *behind_;
    std::unique_lock lock(b.m);
    const std::size_t size = bytes.size();
    b.room.wait(lock,
                [&] { return b.failed || b.waiting == 0 || b.waiting + size <= kBehindBytes; });
    if (b.failed)
        return false;
    b.waiting += size;
    b.queue.push_back(std::move(bytes));
    b.work.notify_one();
    return true;
}

bool BinaryStream::settle() const {
    bool failed = false;
    if (behind_) {
        Behind& b = *behind_;
        std::unique_lock lock(b.m);
        b.room.wait(lock, [&] { return b.waiting == 0; });
        failed = b.failed;
    }
    if (last_ == Last::Behind || last_ == Last::Lent) {
        // stdio's idea of the position is older than the descriptor's writes.
        const off_t end = ::lseek(fileno(file_), 0, SEEK_CUR);
        if (end >= 0)
            fseeko(file_, end, SEEK_SET);
        last_ = Last::None;
    }
    return !failed;
}

int BinaryStream::LendDescriptor() {
    if (!file_)
        return -1;
    settle();
    // Written bytes go out, read-ahead is dropped: the descriptor's offset
    // is then the stream's position.
    if (last_ != Last::None)
        std::fflush(file_);
    last_ = Last::Lent;
    return fileno(file_);
}

std::string BinaryStream::Read(std::int64_t count) {
    if (!file_ || count <= 0)
        return {};
    // A count far past the end (the class library's idiom for "the rest")
    // must not allocate that much.
    const std::int64_t left = Length() - Position();
    if (count > left)
        count = left > 0 ? left : 0;
    std::string out(static_cast<std::size_t>(count), '\0');
    switchTo(Last::Reading);
    const std::size_t got = std::fread(out.data(), 1, out.size(), file_);
    out.resize(got);
    return out;
}

bool BinaryStream::Write(std::string_view bytes) {
    if (!file_ || !writeable_)
        return false;
    if (behind_)
        return handOver(std::string(bytes));
    switchTo(Last::Writing);
    return std::fwrite(bytes.data(), 1, bytes.size(), file_) == bytes.size();
}

bool BinaryStream::Write(std::string&& bytes) {
    if (file_ && writeable_ && behind_)
        return handOver(std::move(bytes));
    return Write(std::string_view(bytes));
}

std::int64_t BinaryStream::Position() const {
    if (!file_)
        return 0;
    settle();
    const off_t pos = ftello(file_);
    return pos < 0 ? 0 : pos;
}

bool BinaryStream::SetPosition(std::int64_t position) {
    if (!file_ || position < 0)
        return false;
    settle();
    last_ = Last::None;
    return fseeko(file_, static_cast<off_t>(position), SEEK_SET) == 0;
}

std::int64_t BinaryStream::Length() const {
    if (!file_)
        return 0;
    settle();
    if (last_ == Last::Writing)
        std::fflush(file_);
    struct stat st {};
    if (fstat(fileno(file_), &st) != 0)
        return 0;
    return st.st_size;
}

bool BinaryStream::EndOfFile() const {
    return !file_ || Position() >= Length();
}

bool BinaryStream::Flush() {
    if (!file_)
        return false;
    const bool settled = settle();
    return settled && (last_ != Last::Writing || std::fflush(file_) == 0);
}

bool BinaryStream::Close() {
    if (!file_)
        return false;
    bool ok = settle();
    if (behind_) {
        {
            std::lock_guard lock(behind_->m);
            behind_->stop = true;
        }
        behind_->work.notify_one();
        behind_->thread.join();
        behind_.reset();
    }
    ok = std::fclose(file_) == 0 && ok;
    file_ = nullptr;
    return ok;
}

} // namespace rt
