#pragma once

#include <atomic>
#include <optional>
#include <string>
#include <thread>

#include <QCoreApplication>
#include <QTemporaryDir>

namespace tabulon::test {

// Runs `call` on a thread of its own while this thread's event loop answers it, as a window
// answers another program; returns what the call returned.
template <class Call>
auto CallWhileAnswering(Call call) {
    std::optional<decltype(call())> result;
    std::atomic<bool> done{false};
    std::thread aside([&] {
        result.emplace(call());
        done = true;
    });
    while (!done) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    aside.join();
    return std::move(*result);
}

// A private message folder that goes with the test.
struct MessageFolderFixture {
    QTemporaryDir dir;
    std::string path() const { return (dir.path() + QStringLiteral("/tabulon")).toStdString(); }
};

}  // namespace tabulon::test
