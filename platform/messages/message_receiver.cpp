#include "platform/messages/message_receiver.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <exception>

#include <QPointer>
#include <QSocketNotifier>
#include <QTimer>

#include <sys/socket.h>
#include <unistd.h>

#include "platform/messages/window_messages.h"

namespace tabulon::messages {

namespace {

// More connections at once than any sender needs; a further one takes the place of the oldest.
constexpr std::size_t kMaxConnections = 32;

std::atomic<int> nextSerial{1};

}  // namespace

struct MessageReceiver::Connection {
    int fd = -1;
    QSocketNotifier* notifier = nullptr;
    QTimer* deadline = nullptr;  // runs while the connection owes a request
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
        connection->deadline->stop();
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
        if (!peer || *peer != ::geteuid()) {
            ::close(fd);
            continue;
        }
        if (connections_.size() >= kMaxConnections) {
            // Connections that hold their place without a request must not lock senders out: the
            // one waited for longest goes (not one being answered, whose handler is still running).
            auto oldest = std::find_if(connections_.begin(), connections_.end(),
                                       [](const auto& c) { return !c->handling; });
            if (oldest == connections_.end()) {
                ::close(fd);
                continue;
            }
            close(oldest->get());
        }
        auto connection = std::make_unique<Connection>();
        connection->fd = fd;
        connection->notifier = new QSocketNotifier(fd, QSocketNotifier::Read, this);
        connection->deadline = new QTimer(this);
        connection->deadline->setSingleShot(true);
        connection->deadline->setInterval(RequestTimeout);
        Connection* raw = connection.get();
        connect(raw->notifier, &QSocketNotifier::activated, this, [this, raw] { readFrom(raw); });
        connect(raw->deadline, &QTimer::timeout, this, [this, raw] { requestOverdue(raw); });
        raw->deadline->start();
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

void MessageReceiver::requestOverdue(Connection* connection) {
    // The event loop may have been busy while the request arrived: what is there is read first,
    // and the connection goes unless that answered a request (which starts a new wait).
    QPointer<MessageReceiver> self(this);
    readFrom(connection);
    if (!self || !isOpen(connection)) return;
    if (!connection->handling && !connection->deadline->isActive()) close(connection);
}

bool MessageReceiver::isOpen(const Connection* connection) const {
    return std::any_of(connections_.begin(), connections_.end(),
                       [connection](const auto& c) { return c.get() == connection; });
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
        connection->deadline->stop();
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
            result = kHandlerFailedReply;
            payload.clear();
        }
        if (!self) return true;  // the receiver went with its window; its destructor closed the socket
        connection->handling = false;
        connection->notifier->setEnabled(true);
        connection->buffer.erase(0, kRequestHeaderBytes + header->length);
        const std::string reply = EncodeReply(result, payload);
        const ssize_t sent = ::send(connection->fd, reply.data(), reply.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
        if (sent != ssize_t(reply.size())) return false;
        connection->deadline->start();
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
    connection->deadline->stop();
    connection->deadline->deleteLater();
    ::close(connection->fd);
    connections_.erase(it);
}

}  // namespace tabulon::messages
