/*
 * Both ends of a local request-and-reply protocol between program instances. Each window listens
 * on a Unix stream socket named "<pid>-<serial>.sock" in a per-user folder that must be private. A
 * request is a 16-byte header (a kind byte, three zero bytes, the block length, a 64-bit tag)
 * followed by the block. A reply is an 8-byte result, a 4-byte payload length and the payload. A
 * client call connects, sends the whole request, reads the reply under one deadline that covers
 * every step, and closes. ListWindows asks every socket in the folder for its title and unlinks
 * socket files that nobody listens on.
 */
#include "platform/messages/window_messages.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace tabulon::messages {

namespace {

using Clock = std::chrono::steady_clock;

// Appends the lowest byte first; `bytes` is at most 8.
void putLE(std::string& out, std::uint64_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) out.push_back(char((value >> (8 * i)) & 0xFF));
}

// The caller keeps offset + bytes within `in`.
std::uint64_t getLE(std::string_view in, std::size_t offset, int bytes) {
    std::uint64_t value = 0;
    for (int i = 0; i < bytes; ++i) value |= std::uint64_t(std::uint8_t(in[offset + i])) << (8 * i);
    return value;
}

// Clamped to 0 so an expired deadline makes poll return at once; a negative timeout would make it
// wait without limit.
int remainingMs(Clock::time_point deadline) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left > 0 ? int(left) : 0;
}

// A signal restarts the wait with the time left. POLLERR or POLLHUP also return true, and the
// following send or recv then reports the failure.
bool waitFor(int fd, short events, Clock::time_point deadline) {
    for (;;) {
        pollfd p{fd, events, 0};
        const int n = ::poll(&p, 1, remainingMs(deadline));
        if (n > 0) return true;
        if (n == 0) return false;
        if (errno != EINTR) return false;
    }
}

bool writeAll(int fd, std::string_view bytes, Clock::time_point deadline) {
    while (!bytes.empty()) {
        // MSG_NOSIGNAL turns a vanished peer into EPIPE instead of SIGPIPE. MSG_DONTWAIT keeps
        // every wait inside poll, bounded by the deadline.
        const ssize_t n = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n > 0) {
            bytes.remove_prefix(std::size_t(n));
        } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            if (!waitFor(fd, POLLOUT, deadline)) return false;
        } else if (!(n < 0 && errno == EINTR)) {
            return false;
        }
    }
    return true;
}

bool readAll(int fd, char* out, std::size_t size, Clock::time_point deadline) {
    while (size > 0) {
        const ssize_t n = ::recv(fd, out, size, MSG_DONTWAIT);
        if (n > 0) {
            out += n;
            size -= std::size_t(n);
        } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            if (!waitFor(fd, POLLIN, deadline)) return false;
        } else if (!(n < 0 && errno == EINTR)) {
            // This is reached when recv returns 0 before `size` bytes came, or on any error except
            // EINTR.
            return false;  // closed by the window, or an error
        }
    }
    return true;
}

bool fillAddress(const std::string& path, sockaddr_un& address) {
    std::memset(&address, 0, sizeof address);
    address.sun_family = AF_UNIX;
    // The path must be shorter than sun_path so the zero left by memset terminates it.
    if (path.empty() || path.size() >= sizeof address.sun_path) return false;
    std::memcpy(address.sun_path, path.data(), path.size());
    return true;
}

// A connected socket, or -1; `stale` when the socket file is there but nobody listens.
int connectTo(const std::string& path, bool* stale) {
    if (stale) *stale = false;
    sockaddr_un address;
    if (!fillAddress(path, address)) return -1;
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    int result;
    do {
        result = ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address);
    } while (result < 0 && errno == EINTR);
    if (result < 0) {
        // On a Unix socket, ECONNREFUSED means the file exists but no process listens on it.
        if (stale && errno == ECONNREFUSED) *stale = true;
        ::close(fd);
        return -1;
    }
    return fd;
}

struct Reply {
    std::int64_t result = 0;
    std::string payload;
};

std::optional<Reply> request(const std::string& path, const RequestHeader& header, std::string_view block,
                             int timeoutMs, bool* stale) {
    const int fd = connectTo(path, stale);
    if (fd < 0) return std::nullopt;
    // A negative timeout counts as 0: only replies that are already there succeed.
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(std::max(timeoutMs, 0));
    std::optional<Reply> reply;
    char head[kReplyHeaderBytes];
    // Header, block and reply header share one deadline, so a slow window cannot stretch the call
    // past timeoutMs.
    if (writeAll(fd, EncodeRequestHeader(header), deadline) && writeAll(fd, block, deadline) &&
        readAll(fd, head, sizeof head, deadline)) {
        const std::string_view view(head, sizeof head);
        const auto length = std::uint32_t(getLE(view, 8, 4));
        // A length over kMaxTitleBytes fails the reply before any payload is allocated.
        if (length <= kMaxTitleBytes) {
            Reply r;
            r.result = std::int64_t(getLE(view, 0, 8));
            r.payload.resize(length);
            if (readAll(fd, r.payload.data(), length, deadline)) reply = std::move(r);
        }
    }
    ::close(fd);
    return reply;
}

// "<pid>-<serial>.sock" as two numbers, for the order of the listing; nullopt for other names.
std::optional<std::pair<unsigned long, unsigned long>> socketOrder(const char* name) {
    char* end = nullptr;
    errno = 0;
    const unsigned long pid = std::strtoul(name, &end, 10);
    // errno catches an out-of-range number. "12-3.sock" gives (12, 3); "x.sock" and "12-.sock"
    // give nullopt.
    if (end == name || *end != '-' || errno != 0) return std::nullopt;
    const char* second = end + 1;
    const unsigned long serial = std::strtoul(second, &end, 10);
    // The name must end exactly at ".sock", so "12-3.sock.tmp" is skipped.
    if (end == second || std::strcmp(end, ".sock") != 0 || errno != 0) return std::nullopt;
    return std::pair{pid, serial};
}

}  // namespace

std::string EncodeRequestHeader(const RequestHeader& header) {
    std::string out;
    out.reserve(kRequestHeaderBytes);
    // Byte 0 is the kind, bytes 1..3 are zero, 4..7 the length and 8..15 the tag: 16 bytes.
    putLE(out, std::uint8_t(header.kind), 1);
    putLE(out, 0, 3);
    putLE(out, header.length, 4);
    putLE(out, header.data, 8);
    return out;
}

std::optional<RequestHeader> DecodeRequestHeader(std::string_view bytes) {
    if (bytes.size() < kRequestHeaderBytes) return std::nullopt;
    RequestHeader header;
    const auto kind = std::uint8_t(bytes[0]);
    // A kind byte outside Title..Activate makes the whole header invalid.
    if (kind < std::uint8_t(RequestKind::Title) || kind > std::uint8_t(RequestKind::Activate)) return std::nullopt;
    header.kind = RequestKind(kind);
    header.length = std::uint32_t(getLE(bytes, 4, 4));
    header.data = getLE(bytes, 8, 8);
    // The length is checked before anyone waits for or allocates that many bytes.
    if (header.length > kMaxBlockBytes) return std::nullopt;
    return header;
}

std::string EncodeReply(std::int64_t result, std::string_view payload) {
    // The payload is cut silently to the same limit that request() accepts.
    payload = payload.substr(0, kMaxTitleBytes);
    std::string out;
    out.reserve(kReplyHeaderBytes + payload.size());
    // A negative result keeps its bits through the unsigned cast, and request() casts it back.
    putLE(out, std::uint64_t(result), 8);
    putLE(out, payload.size(), 4);
    out.append(payload);
    return out;
}

std::uint32_t RegisterWindowMessage(std::string_view name) {
    // FNV-1a of the name, folded into the range of registered message numbers.
    std::uint32_t hash = 2166136261u;
    for (char c : name) {
        hash ^= std::uint8_t(c);
        hash *= 16777619u;
    }
    // hash % 0x4000 is 0..0x3FFF, so the number lies in 0xC000..0xFFFF, and a name gives the same
    // number in every process.
    return 0xC000u + (hash % 0x4000u);
}

bool EnsurePrivateFolder(const std::string& path, std::string* error) {
    auto fail = [&](const std::string& why) {
        if (error) *error = path + ": " + why;
        return false;
    };
    // An existing entry is accepted here and then checked as it stands.
    if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) return fail(std::strerror(errno));
    struct stat info;
    // lstat does not follow a symbolic link, so a link at the path fails as "not a folder".
    if (::lstat(path.c_str(), &info) != 0) return fail(std::strerror(errno));
    if (!S_ISDIR(info.st_mode)) return fail("not a folder");
    if (info.st_uid != ::geteuid()) return fail("belongs to another user");
    // Any group or other permission bit fails, even read only.
    if ((info.st_mode & 077) != 0) return fail("others may enter it");
    return true;
}

std::string MessageFolder(std::string* error) {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    std::string path;
    // Only absolute paths are taken from the environment; otherwise the uid in the name keeps
    // users apart under a shared temporary folder.
    if (runtime && *runtime == '/') {
        path = std::string(runtime) + "/tabulon";
    } else {
        const char* tmp = std::getenv("TMPDIR");
        path = std::string(tmp && *tmp == '/' ? tmp : "/tmp") + "/tabulon-" + std::to_string(::geteuid());
    }
    if (!EnsurePrivateFolder(path, error)) return {};
    return path;
}

std::string SocketPathFor(const std::string& folder, int serial) {
    // The process id plus a serial per receiver keeps names distinct within one process and across
    // processes.
    return folder + '/' + std::to_string(::getpid()) + '-' + std::to_string(serial) + ".sock";
}

std::optional<std::string> AskTitle(const std::string& socketPath, int timeoutMs, bool* stale) {
    std::optional<Reply> reply = request(socketPath, {RequestKind::Title, 0, 0}, {}, timeoutMs, stale);
    if (!reply) return std::nullopt;
    return std::move(reply->payload);
}

std::vector<WindowEntry> ListWindows(const std::string& folder, int timeoutMs) {
    std::vector<std::pair<std::pair<unsigned long, unsigned long>, std::string>> sockets;
    if (DIR* dir = ::opendir(folder.c_str())) {
        while (const dirent* entry = ::readdir(dir)) {
            // Only names socketOrder accepts are asked.
            if (const auto order = socketOrder(entry->d_name)) sockets.push_back({*order, folder + '/' + entry->d_name});
        }
        ::closedir(dir);
    }
    // Sorting by numbers puts "9-1" before "10-1", where text order would not.
    std::sort(sockets.begin(), sockets.end());
    std::vector<WindowEntry> windows;
    for (const auto& [order, path] : sockets) {
        bool stale = false;
        if (std::optional<std::string> title = AskTitle(path, timeoutMs, &stale)) {
            windows.push_back({path, std::move(*title)});
        } else if (stale) {
            struct stat info;
            // Only a socket is unlinked; any other file at that path is left alone.
            if (::lstat(path.c_str(), &info) == 0 && S_ISSOCK(info.st_mode)) ::unlink(path.c_str());
        }
    }
    return windows;
}

std::optional<std::int64_t> SendCopyData(const std::string& socketPath, std::uint64_t data, std::string_view block,
                                         int timeoutMs) {
    // Checked before the size is narrowed to 32 bits in the header.
    if (block.size() > kMaxBlockBytes) return std::nullopt;
    const RequestHeader header{RequestKind::CopyData, std::uint32_t(block.size()), data};
    std::optional<Reply> reply = request(socketPath, header, block, timeoutMs, nullptr);
    if (!reply) return std::nullopt;
    return reply->result;
}

bool ActivateWindow(const std::string& socketPath, int timeoutMs) {
    // Any reply counts as success; its result is ignored.
    return request(socketPath, {RequestKind::Activate, 0, 0}, {}, timeoutMs, nullptr).has_value();
}

int ListenOn(const std::string& path, std::string* error) {
    auto fail = [&](const std::string& why) {
        if (error) *error = path + ": " + why;
        return -1;
    };
    sockaddr_un address;
    if (!fillAddress(path, address)) return fail("the path is too long for a socket");
    // Non-blocking, so the receiver's accept loop ends with EAGAIN instead of blocking.
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) return fail(std::strerror(errno));
    struct stat info;
    // A socket left behind would make bind fail; any other kind of file is kept, and bind then
    // reports the error.
    if (::lstat(path.c_str(), &info) == 0 && S_ISSOCK(info.st_mode)) ::unlink(path.c_str());
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 || ::listen(fd, 64) != 0) {
        // The message is taken before close can change errno.
        const std::string why = std::strerror(errno);
        ::close(fd);
        return fail(why);
    }
    return fd;
}

std::optional<uid_t> PeerUid(int fd) {
    ucred credentials{};
    socklen_t size = sizeof credentials;
    // SO_PEERCRED reports the credentials of the process that connected; a short result counts as
    // unknown.
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &size) != 0 || size != sizeof credentials) {
        return std::nullopt;
    }
    return credentials.uid;
}

}  // namespace tabulon::messages
