#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <QObject>

#include <sys/types.h>

class QSocketNotifier;

namespace tabulon::messages {

// The window's end of the messages: listens on a socket of its own in the message folder and
// answers each request on the thread of the event loop, like a window message. Connections from
// another user are closed unanswered.
class MessageReceiver : public QObject {
public:
    struct Handlers {
        std::function<std::string()> title;
        // The reply to a block with its tag.
        std::function<std::int64_t(std::uint64_t data, std::string_view block)> copyData;
        std::function<void()> activate;
    };

    MessageReceiver(const std::string& folder, Handlers handlers, QObject* parent = nullptr);
    ~MessageReceiver() override;

    bool Listening() const { return listenFd_ >= 0; }
    const std::string& SocketPath() const { return path_; }
    const std::string& Error() const { return error_; }

    // Who is at the other end of a new connection; SO_PEERCRED unless a test says otherwise.
    std::function<std::optional<uid_t>(int fd)> PeerUidSource;
    // How long a connection may take to bring a whole request (from its start, or from the last
    // reply); a connection idle or slower than that is closed. Senders write theirs at once.
    std::chrono::milliseconds RequestTimeout{2000};

private:
    struct Connection;
    void acceptPending();
    void readFrom(Connection* connection);
    // Handles the complete requests in the buffer; false when the connection is to be closed.
    bool handleBuffered(Connection* connection);
    void close(Connection* connection);
    // The connection's time for a request ran out.
    void requestOverdue(Connection* connection);
    bool isOpen(const Connection* connection) const;

    Handlers handlers_;
    std::string path_;
    std::string error_;
    int listenFd_ = -1;
    QSocketNotifier* listenNotifier_ = nullptr;
    std::vector<std::unique_ptr<Connection>> connections_;
};

}  // namespace tabulon::messages
