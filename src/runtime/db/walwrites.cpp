// The write-ahead log's writes of one transaction, gathered into one.
// SQLite writes each frame of a commit with two calls (its header, then its
// page); an order changes some twenty pages, and on a journalling file system
// every call costs its own trip through the kernel. The frames of a
// transaction lie one after another in the log, so they are kept in memory
// while they follow on, and written with one call no later than the page of
// the commit frame: SQLite makes a commit visible to other connections only
// after that write has returned, so they never see a frame that is not in
// the file. Whatever else is asked of the log file (a read, a sync, its size,
// a truncation, its close) writes what is kept first, and a failed write is
// reported to the call that made it, so SQLite rolls the transaction back.
// At synchronous=NORMAL the log is not synced at a commit either way; a
// process that dies before the write leaves no part of the transaction.
#include <sqlite3.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "db_internal.h"

namespace rtdb {

namespace {

constexpr int kFrameHeader = 24;            // a frame: this header, then the page
constexpr int kMaxKept = 1024 * 1024;       // a larger transaction writes in pieces
constexpr int kMaxWrite = 124 * 1024;       // SQLite's own write takes less than 128K at once
constexpr const char *kVfsName = "ordfeed-wal";

sqlite3_vfs g_vfs;
sqlite3_vfs *g_real = nullptr;

struct LogFile {
    sqlite3_file base;            // our methods
    sqlite3_file *real;           // the file as the real VFS opened it, after this struct
    char *kept;                   // bytes not written yet, from file offset start
    int used;
    sqlite3_int64 start;
    sqlite3_int64 commit_page_at; // where the page of the last commit frame seen goes; -1 none
    sqlite3_int64 committed_end;  // where the frames of the last commit written end
};

sqlite3_io_methods g_methods;

int write_kept(LogFile *f)
{
    int rc = SQLITE_OK;
    for (int done = 0; rc == SQLITE_OK && done < f->used; done += kMaxWrite)
        rc = f->real->pMethods->xWrite(f->real, f->kept + done, std::min(kMaxWrite, f->used - done), f->start + done);
    f->used = 0;
    return rc;
}

bool is_commit_frame_header(const void *data, int amount)
{
    if (amount != kFrameHeader) return false;
    const unsigned char *p = static_cast<const unsigned char *>(data);
    return (p[4] | p[5] | p[6] | p[7]) != 0;   // the database size after a commit; 0 in other frames
}

int log_write(sqlite3_file *file, const void *data, int amount, sqlite3_int64 offset)
{
    LogFile *f = reinterpret_cast<LogFile *>(file);
    if (offset == 0) f->committed_end = 0;   // the log starts again from its header
    // A commit that changed a page twice has its frames' checksums written
    // again after the commit frame, before SQLite publishes it: those go to
    // the file at once, or a process that ends without closing leaves a
    // commit frame whose checksum breaks the chain, and the next connection
    // to recover the log drops a transaction others have already read.
    if (offset < f->committed_end) {
        if (int rc = write_kept(f)) return rc;
        return f->real->pMethods->xWrite(f->real, data, amount, offset);
    }
    const bool follows = f->used > 0 && offset == f->start + f->used;
    if (!follows || f->used + amount > kMaxKept) {
        if (int rc = write_kept(f)) return rc;
    }
    if (is_commit_frame_header(data, amount)) f->commit_page_at = offset + kFrameHeader;
    if (amount > kMaxWrite) return f->real->pMethods->xWrite(f->real, data, amount, offset);
    if (f->used == 0) f->start = offset;
    std::memcpy(f->kept + f->used, data, amount);
    f->used += amount;
    if (offset != f->commit_page_at) return SQLITE_OK;
    f->commit_page_at = -1;
    f->committed_end = offset + amount;
    return write_kept(f);
}

int log_close(sqlite3_file *file)
{
    LogFile *f = reinterpret_cast<LogFile *>(file);
    int rc = write_kept(f);
    int closed = f->real->pMethods->xClose(f->real);
    std::free(f->kept);
    f->kept = nullptr;
    return rc ? rc : closed;
}

int log_read(sqlite3_file *file, void *data, int amount, sqlite3_int64 offset)
{
    LogFile *f = reinterpret_cast<LogFile *>(file);
    if (int rc = write_kept(f)) return rc;
    return f->real->pMethods->xRead(f->real, data, amount, offset);
}

int log_truncate(sqlite3_file *file, sqlite3_int64 size)
{
    LogFile *f = reinterpret_cast<LogFile *>(file);
    if (int rc = write_kept(f)) return rc;
    return f->real->pMethods->xTruncate(f->real, size);
}

int log_sync(sqlite3_file *file, int flags)
{
    LogFile *f = reinterpret_cast<LogFile *>(file);
    if (int rc = write_kept(f)) return rc;
    return f->real->pMethods->xSync(f->real, flags);
}

int log_size(sqlite3_file *file, sqlite3_int64 *size)
{
    LogFile *f = reinterpret_cast<LogFile *>(file);
    if (int rc = write_kept(f)) return rc;
    return f->real->pMethods->xFileSize(f->real, size);
}

int log_file_control(sqlite3_file *file, int op, void *arg)
{
    LogFile *f = reinterpret_cast<LogFile *>(file);
    if (int rc = write_kept(f)) return rc;
    return f->real->pMethods->xFileControl(f->real, op, arg);
}

// The rest go straight to the real file.
sqlite3_file *real_of(sqlite3_file *file) { return reinterpret_cast<LogFile *>(file)->real; }
int log_lock(sqlite3_file *f, int l) { return real_of(f)->pMethods->xLock(real_of(f), l); }
int log_unlock(sqlite3_file *f, int l) { return real_of(f)->pMethods->xUnlock(real_of(f), l); }
int log_check_lock(sqlite3_file *f, int *out) { return real_of(f)->pMethods->xCheckReservedLock(real_of(f), out); }
int log_sector_size(sqlite3_file *f) { return real_of(f)->pMethods->xSectorSize(real_of(f)); }
int log_device(sqlite3_file *f) { return real_of(f)->pMethods->xDeviceCharacteristics(real_of(f)); }
int log_shm_map(sqlite3_file *f, int page, int size, int extend, void volatile **out)
{
    return real_of(f)->pMethods->xShmMap(real_of(f), page, size, extend, out);
}
int log_shm_lock(sqlite3_file *f, int offset, int n, int flags)
{
    return real_of(f)->pMethods->xShmLock(real_of(f), offset, n, flags);
}
void log_shm_barrier(sqlite3_file *f) { real_of(f)->pMethods->xShmBarrier(real_of(f)); }
int log_shm_unmap(sqlite3_file *f, int del) { return real_of(f)->pMethods->xShmUnmap(real_of(f), del); }
int log_fetch(sqlite3_file *f, sqlite3_int64 offset, int amount, void **out)
{
    return real_of(f)->pMethods->xFetch(real_of(f), offset, amount, out);
}
int log_unfetch(sqlite3_file *f, sqlite3_int64 offset, void *p)
{
    return real_of(f)->pMethods->xUnfetch(real_of(f), offset, p);
}

constexpr int kRealAt = (int)((sizeof(LogFile) + 7) & ~size_t(7));

// Only the log is wrapped; every other file is the real VFS's own.
int open_file(sqlite3_vfs *, const char *name, sqlite3_file *file, int flags, int *out_flags)
{
    if (!(flags & SQLITE_OPEN_WAL)) return g_real->xOpen(g_real, name, file, flags, out_flags);
    LogFile *f = reinterpret_cast<LogFile *>(file);
    std::memset(f, 0, sizeof *f);
    f->real = reinterpret_cast<sqlite3_file *>(reinterpret_cast<char *>(file) + kRealAt);
    f->commit_page_at = -1;
    f->kept = static_cast<char *>(std::malloc(kMaxKept));
    if (!f->kept) return SQLITE_NOMEM;
    int rc = g_real->xOpen(g_real, name, f->real, flags, out_flags);
    if (rc != SQLITE_OK || !f->real->pMethods) {
        std::free(f->kept);
        f->kept = nullptr;
        return rc != SQLITE_OK ? rc : SQLITE_CANTOPEN;
    }
    g_methods.iVersion = f->real->pMethods->iVersion;
    f->base.pMethods = &g_methods;
    return SQLITE_OK;
}

void register_vfs()
{
    g_real = sqlite3_vfs_find(nullptr);
    if (!g_real) return;
    g_vfs = *g_real;
    g_vfs.zName = kVfsName;
    g_vfs.pNext = nullptr;
    g_vfs.szOsFile = kRealAt + g_real->szOsFile;
    g_vfs.xOpen = open_file;
    g_methods = sqlite3_io_methods{};
    g_methods.xClose = log_close;
    g_methods.xRead = log_read;
    g_methods.xWrite = log_write;
    g_methods.xTruncate = log_truncate;
    g_methods.xSync = log_sync;
    g_methods.xFileSize = log_size;
    g_methods.xLock = log_lock;
    g_methods.xUnlock = log_unlock;
    g_methods.xCheckReservedLock = log_check_lock;
    g_methods.xFileControl = log_file_control;
    g_methods.xSectorSize = log_sector_size;
    g_methods.xDeviceCharacteristics = log_device;
    g_methods.xShmMap = log_shm_map;
    g_methods.xShmLock = log_shm_lock;
    g_methods.xShmBarrier = log_shm_barrier;
    g_methods.xShmUnmap = log_shm_unmap;
    g_methods.xFetch = log_fetch;
    g_methods.xUnfetch = log_unfetch;
    if (sqlite3_vfs_register(&g_vfs, 0) != SQLITE_OK) g_real = nullptr;
}

}  // namespace

const char *sqlite_log_vfs()
{
    static std::once_flag once;
    std::call_once(once, register_vfs);
    return g_real ? kVfsName : nullptr;
}

}  // namespace rtdb
