/*
 * Moves quit signals out of signal context into the event loop. The handler writes one byte to a
 * non-blocking socket pair, the notifier wakes on the other end, and readSignals raises Received
 * for each byte. The write end is published in g_writeFd before the handlers are installed, and
 * teardown restores the default handlers before withdrawing it.
 */
#include "app/QuitSignals.h"

#include <QtCore/QSocketNotifier>

#include <cerrno>
#include <csignal>

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace app {

namespace {

constexpr int kSignals[] = {SIGTERM, SIGINT, SIGHUP};

volatile std::sig_atomic_t g_writeFd = -1;

extern "C" void onQuitSignal(int signal) {
    // The write may change errno, which the interrupted code could be about to read.
    const int saved = errno;
    const int fd = g_writeFd;
    if (fd >= 0) {
        const unsigned char byte = static_cast<unsigned char>(signal);
        // A full pair means a quit is already on its way.
        [[maybe_unused]] const ssize_t n = ::write(fd, &byte, 1);
    }
    errno = saved;
}

} // namespace

QuitSignals::QuitSignals() {
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0, fds_) != 0) {
        fds_[0] = fds_[1] = -1;
        return;
    }
    g_writeFd = fds_[1];
    struct sigaction sa {};
    sa.sa_handler = onQuitSignal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    for (int s : kSignals)
        ::sigaction(s, &sa, nullptr);
    notifier_ = std::make_unique<QSocketNotifier>(fds_[0], QSocketNotifier::Read);
    QObject::connect(notifier_.get(), &QSocketNotifier::activated, notifier_.get(),
                     [this] { readSignals(); });
}

QuitSignals::~QuitSignals() {
    struct sigaction sa {};
    sa.sa_handler = SIG_DFL;
    sigemptyset(&sa.sa_mask);
    for (int s : kSignals)
        ::sigaction(s, &sa, nullptr);
    g_writeFd = -1;
    // The notifier goes before its descriptor is closed, so it never watches a closed one.
    notifier_.reset();
    for (int& fd : fds_)
        if (fd >= 0) {
            ::close(fd);
            fd = -1;
        }
}

void QuitSignals::readSignals() {
    unsigned char bytes[16];
    // Reads until the pair is empty: 20 waiting bytes arrive as 16, then 4, and the next read
    // fails without blocking.
    for (;;) {
        const ssize_t n = ::read(fds_[0], bytes, sizeof bytes);
        if (n <= 0)
            return;
        for (ssize_t i = 0; i < n; ++i)
            Received(bytes[i]);
    }
}

} // namespace app
