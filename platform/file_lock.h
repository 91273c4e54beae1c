#pragma once

#include <QString>

namespace tabulon {

// The lock the program keeps on the open document: an open-file-description lock
// (F_OFD_SETLK) over the whole file, taken through a read-only descriptor. Such locks
// belong to the descriptor, not the process, so a second program, or a second descriptor
// of this one, sees the holder.
class FileLock {
public:
    FileLock() = default;
    ~FileLock() { Unlock(); }
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;

    // Releases any lock held, then locks the file; false (and no lock) when the file cannot
    // be opened or another holder has it locked for writing.
    bool Lock(const QString& fileName);
    // Releases any lock held, then locks the file open as `handle` and names it `fileName`:
    // for a file written under a temporary name, locked before it replaces `fileName`, so
    // that the new file is held from the moment it has the name. The caller keeps `handle`.
    // false (and no lock) when it cannot be locked.
    bool Adopt(int handle, const QString& fileName);
    void Unlock();
    // True while the lock is on the file `fileName` names now, not on one it has replaced.
    bool Holds(const QString& fileName) const;
    void swap(FileLock& other) noexcept;
    bool Locked() const { return fd_ >= 0; }
    // The locked file's size in bytes, or -1 without a lock.
    qint64 Size() const { return size_; }
    const QString& FileName() const { return fileName_; }

private:
    friend bool FileHeldByOther(const QString& fileName, FileLock* own);
    bool takeReadLock();

    int fd_ = -1;
    qint64 size_ = -1;
    QString fileName_;
};

// True when another descriptor holds a lock on the file. False for a missing file or one
// that cannot be opened for reading. Neither the file nor its permissions are changed.
bool FileInUse(const QString& fileName);

// The check before a file is written over: true when a holder other than `own` has the
// file locked (another program, or another lock of this one). When `own` holds that very
// file, its lock is set aside for the test and taken again. False for a missing file.
bool FileHeldByOther(const QString& fileName, FileLock* own = nullptr);

}  // namespace tabulon
