#include "platform/file_lock.h"

#include <cerrno>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>

namespace tabulon {

namespace {

int openForReading(const QString& fileName) {
    const QByteArray path = QFile::encodeName(fileName);
    int fd;
    do {
        fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

struct flock wholeFile(short type) {
    struct flock lock {};
    lock.l_type = type;
    lock.l_whence = SEEK_SET;
    lock.l_start = 0;
    // Length 0 covers the file however it grows.
    lock.l_len = 0;
    lock.l_pid = 0;  // must be 0 for open-file-description locks
    return lock;
}

}  // namespace

bool FileLock::Lock(const QString& fileName) {
    Unlock();
    if (fileName.isEmpty()) return false;
    fd_ = openForReading(fileName);
    fileName_ = fileName;
    if (!takeReadLock()) {
        Unlock();
        return false;
    }
    return true;
}

bool FileLock::Adopt(int handle, const QString& fileName) {
    Unlock();
    if (handle < 0 || fileName.isEmpty()) return false;
    // A descriptor of its own, for reading, on the same file: the writer's may be write-only,
    // and it is closed when the writer finishes.
    fd_ = openForReading(QStringLiteral("/proc/self/fd/%1").arg(handle));
    if (fd_ < 0) fd_ = ::fcntl(handle, F_DUPFD_CLOEXEC, 0);
    fileName_ = fileName;
    if (!takeReadLock()) {
        Unlock();
        return false;
    }
    return true;
}

bool FileLock::takeReadLock() {
    struct stat info {};
    if (fd_ < 0 || ::fstat(fd_, &info) != 0 || !S_ISREG(info.st_mode)) return false;
    struct flock lock = wholeFile(F_RDLCK);
    if (::fcntl(fd_, F_OFD_SETLK, &lock) != 0) return false;
    size_ = qint64(info.st_size);
    return true;
}

bool FileLock::Holds(const QString& fileName) const {
    if (fd_ < 0 || fileName.isEmpty()) return false;
    struct stat held {};
    struct stat named {};
    return ::fstat(fd_, &held) == 0 && ::stat(QFile::encodeName(fileName).constData(), &named) == 0 &&
           held.st_dev == named.st_dev && held.st_ino == named.st_ino;
}

void FileLock::swap(FileLock& other) noexcept {
    std::swap(fd_, other.fd_);
    std::swap(size_, other.size_);
    std::swap(fileName_, other.fileName_);
}

void FileLock::Unlock() {
    if (fd_ >= 0) {
        // Closing the last descriptor of the lock releases it as well.
        struct flock lock = wholeFile(F_UNLCK);
        ::fcntl(fd_, F_OFD_SETLK, &lock);
        ::close(fd_);
    }
    fd_ = -1;
    size_ = -1;
    fileName_.clear();
}

bool FileInUse(const QString& fileName) {
    if (fileName.isEmpty()) return false;
    const int fd = openForReading(fileName);
    if (fd < 0) return false;
    // Asks whether a write lock could be taken: any other holder, reading or writing, is in the way.
    struct flock lock = wholeFile(F_WRLCK);
    const bool inUse = ::fcntl(fd, F_OFD_GETLK, &lock) == 0 && lock.l_type != F_UNLCK;
    ::close(fd);
    return inUse;
}

bool FileHeldByOther(const QString& fileName, FileLock* own) {
    if (!own || !own->Holds(fileName)) return FileInUse(fileName);
    // Our own lock would answer the test: it is lifted for the test only, on the same
    // descriptor, so that the file it is on stays the same.
    struct flock lift = wholeFile(F_UNLCK);
    ::fcntl(own->fd_, F_OFD_SETLK, &lift);
    const bool inUse = FileInUse(fileName);
    if (!own->takeReadLock()) {
        // Someone locked it for writing in between: that holder has it now.
        own->Unlock();
        return true;
    }
    return inUse;
}

}  // namespace tabulon
