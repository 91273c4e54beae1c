#include "platform/messages/message_receiver.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <exception>

#include <QPointer>
#include <QSocketNotifier>

#include <sys/socket.h>
#include <unistd.h>

#include "platform/messages/window_messages.h"

namespace tabulon::messages {

namespace {

// More connections at once than any sender needs; further ones are closed at once.
constexpr std::size_t kMaxConnections = 32;

std::atomic<int> nextSerial{1};

}  // namespace

struct MessageReceiver::Connection {
    int fd = -1;
    QSocketNotifier* notifier = nullptr;
    std::string buffer;
    bool handling = false;
};

MessageReceiver::MessageReceiver(const std::string& folder, Handlers handlers, QObject* parent)
    : QObject(parent), handlers_(std::move(handlers)) {
    PeerUidSource = [](int fd) { return PeerUid(fd); };
    if (folder.empty()) {
        error_ = "no folder for the message socket";
        return;
    }
    path_ = SocketPathFor(folder, nextSerial++);
    listenFd_ = ListenOn(path_, &error_);
    if (listenFd_ < 0) {
        path_.clear();
        return;
    }
    listenNotifier_ = new QSocketNotifier(listenFd_, QSocketNotifier::Read, this);
    connect(listenNotifier_, &QSocketNotifier::activated, this, [this] { acceptPending(); });
}

MessageReceiver::~MessageReceiver() {
    // The notifiers are children and go after this; they are only switched off here.
    for (auto& connection : connections_) {
        connection->notifier->setEnabled(false);
        ::close(connection->fd);
    }
    if (listenNotifier_) listenNotifier_->setEnabled(false);
    if (listenFd_ >= 0) {
        ::close(listenFd_);
        ::unlink(path_.c_str());
    }
}

void MessageReceiver::acceptPending() {
    for (;;) {
        const int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0) {
            if (errno == EINTR) continue;
            return;
        }
        const std::optional<uid_t> peer = PeerUidSource(fd);
        if (!peer || *peer != ::geteuid() || connections_.size() >= kMaxConnections) {
            ::close(fd);
            continue;
        }
        auto connection = std::make_unique<Connection>();
        connection->fd = fd;
        connection->notifier = new QSocketNotifier(fd, QSocketNotifier::Read, this);
        Connection* raw = connection.get();
        connect(raw->notifier, &QSocketNotifier::activated, this, [this, raw] { readFrom(raw); });
        connections_.push_back(std::move(connection));
    }
}

void MessageReceiver::readFrom(Connection* connection) {
    if (connection->handling) return;
    char chunk[65536];
    for (;;) {
        const ssize_t n = ::recv(connection->fd, chunk, sizeof chunk, 0);
        if (n > 0) {
            connection->buffer.append(chunk, std::size_t(n));
            // Never more than one request and the next header waiting.
            if (connection->buffer.size() > kRequestHeaderBytes * 2 + kMaxBlockBytes) break;
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
        // The sender hung up (or the connection failed): whatever is complete is still answered
        // in vain, so it is dropped.
        close(connection);
        return;
    }
    if (!handleBuffered(connection)) close(connection);
}

bool MessageReceiver::handleBuffered(Connection* connection) {
    QPointer<MessageReceiver> self(this);
    while (connection->buffer.size() >= kRequestHeaderBytes) {
        const std::optional<RequestHeader> header = DecodeRequestHeader(connection->buffer);
        if (!header) return false;
        if (connection->buffer.size() < kRequestHeaderBytes + header->length) return true;
        const std::string_view block = std::string_view(connection->buffer).substr(kRequestHeaderBytes, header->length);
        std::int64_t result = 0;
        std::string payload;
        // A handler may run the event loop; this connection waits meanwhile.
        connection->handling = true;
        connection->notifier->setEnabled(false);
        try {
            switch (header->kind) {
            case RequestKind::Title:
                if (handlers_.title) payload = handlers_.title();
                break;
            case RequestKind::CopyData:
                result = handlers_.copyData ? handlers_.copyData(header->data, block) : 0;
                break;
            case RequestKind::Activate:
                if (handlers_.activate) handlers_.activate();
                break;
            }
        } catch (const std::exception&) {
            // Nothing may escape into the event loop; the sender learns that the request failed.
            result = -1;
            payload.clear();
        }
        if (!self) return true;  // the receiver went with its window; its destructor closed the socket
        connection->handling = false;
        connection->notifier->setEnabled(true);
        connection->buffer.erase(0, kRequestHeaderBytes + header->length);
        const std::string reply = EncodeReply(result, payload);
        const ssize_t sent = ::send(connection->fd, reply.data(), reply.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
        if (sent != ssize_t(reply.size())) return false;
    }
    return true;
}

void MessageReceiver::close(Connection* connection) {
    auto it = std::find_if(connections_.begin(), connections_.end(),
                           [connection](const auto& c) { return c.get() == connection; });
    if (it == connections_.end()) return;
    // The notifier may be the one whose signal is being delivered.
    connection->notifier->setEnabled(false);
    connection->notifier->deleteLater();
    ::close(connection->fd);
    connections_.erase(it);
}

}  // namespace tabulon::messages
