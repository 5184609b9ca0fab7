/*
 * Turns SIGTERM and SIGINT into an event-loop quit through a Unix socket pair. The handler writes
 * one byte into one end. A QSocketNotifier on the other end wakes the event loop, which reads the
 * byte and quits. signalPair is the state the handler and the notifier share.
 */
#include "app/EndSignals.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#include <csignal>
#include <sys/socket.h>
#include <unistd.h>

namespace korvel
{

namespace
{
int signalPair[2] = {-1, -1};

void onEndSignal(int)
{
    // Only what is safe in a signal handler: one byte that the event loop reads.
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = ::write(signalPair[1], &byte, 1);
}
} // namespace

void endOnSignals(QCoreApplication &app)
{
    // A second call returns early because signalPair[0] is already set. If socketpair fails, the
    // signals keep their default handling.
    if (signalPair[0] >= 0 || ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, signalPair) != 0)
        return;
    auto *notifier = new QSocketNotifier(signalPair[0], QSocketNotifier::Read, &app);
    QObject::connect(notifier, &QSocketNotifier::activated, &app, [] {
        char byte = 0;
        [[maybe_unused]] const ssize_t read = ::read(signalPair[0], &byte, 1);
        QCoreApplication::quit();
    });
    struct sigaction action = {};
    action.sa_handler = onEndSignal;
    sigemptyset(&action.sa_mask);
    // With SA_RESTART, system calls interrupted by the signal resume instead of failing with
    // EINTR.
    action.sa_flags = SA_RESTART;
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);
}

} // namespace korvel
