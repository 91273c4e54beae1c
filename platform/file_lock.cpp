#include "platform/file_lock.h"

#include <cerrno>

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
    const int fd = openForReading(fileName);
    if (fd < 0) return false;
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        return false;
    }
    struct flock lock = wholeFile(F_RDLCK);
    if (::fcntl(fd, F_OFD_SETLK, &lock) != 0) {
        ::close(fd);
        return false;
    }
    fd_ = fd;
    size_ = qint64(info.st_size);
    fileName_ = fileName;
    return true;
}

void FileLock::Unlock() {
    if (fd_ >= 0) {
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

}  // namespace tabulon
