// Row and table locks between processes: open-file-description byte-range
// locks on the lock file beside the database. The kernel drops them when the
// process ends, so a crashed process never leaves a lock behind. All handles
// of a process share one description, so a process never conflicts with itself.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "db_internal.h"

namespace rtdb {

namespace {

uint64_t fnv1a(const std::string &s, uint64_t h = 1469598103934665603ULL)
{
    for (unsigned char ch : s) {
        h ^= ch;
        h *= 1099511628211ULL;
    }
    return h;
}

std::string trimmed(const std::string &k)
{
    size_t n = k.size();
    while (n > 0 && (k[n - 1] == ' ' || k[n - 1] == '\0')) n--;
    return k.substr(0, n);
}

// Rows lie below 2^61, tables in their own range above 2^62.
uint64_t row_offset(const std::string &table, const std::string &pkey)
{
    return (fnv1a(table + '\0' + trimmed(pkey)) & ((1ULL << 61) - 1)) + 1;
}

uint64_t table_offset(const std::string &table)
{
    return (1ULL << 62) + (fnv1a(table) & ((1ULL << 40) - 1));
}

int set_lock(int fd, uint64_t off, short type)
{
    struct flock fl {};
    fl.l_type = type;
    fl.l_whence = SEEK_SET;
    fl.l_start = (off_t)off;
    fl.l_len = 1;
    fl.l_pid = 0;
    if (fcntl(fd, F_OFD_SETLK, &fl) == 0) return 0;
    return (errno == EAGAIN || errno == EACCES) ? 1 : -1;
}

}  // namespace

int LockManager::lock_row(const std::string &table, const std::string &pkey, int handle, bool in_txn)
{
    uint64_t off = row_offset(table, pkey);
    auto it = rows_.find(off);
    if (it == rows_.end()) {
        int r = set_lock(fd_, off, F_WRLCK);
        if (r == 1) return LOCKED;
        if (r < 0) return ERROR;
        it = rows_.emplace(off, Row{}).first;
    }
    it->second.handles.insert(handle);
    if (in_txn) it->second.txn = true;
    return NOERROR;
}

bool LockManager::holds_row(const std::string &table, const std::string &pkey) const
{
    return rows_.count(row_offset(table, pkey)) != 0;
}

bool LockManager::row_locked_elsewhere(const std::string &table, const std::string &pkey)
{
    uint64_t off = row_offset(table, pkey);
    if (rows_.count(off)) return false;
    struct flock fl {};
    fl.l_type = F_WRLCK;
    fl.l_whence = SEEK_SET;
    fl.l_start = (off_t)off;
    fl.l_len = 1;
    if (fcntl(fd_, F_OFD_GETLK, &fl) != 0) return false;
    return fl.l_type != F_UNLCK;
}

// A row locked inside a transaction stays locked until the transaction ends,
// whatever unlock is asked for meanwhile: its changes are not yet visible, so
// another process taking it now would work on the old image and overwrite
// them.
void LockManager::drop_handle(std::map<uint64_t, Row>::iterator it, int handle)
{
    it->second.handles.erase(handle);
    if (!it->second.handles.empty() || it->second.txn) return;
    set_lock(fd_, it->first, F_UNLCK);
    rows_.erase(it);
}

void LockManager::unlock_handle(int handle)
{
    for (auto it = rows_.begin(); it != rows_.end();) {
        auto current = it++;
        drop_handle(current, handle);
    }
}

void LockManager::unlock_row_for(int handle, const std::string &table, const std::string &pkey)
{
    auto it = rows_.find(row_offset(table, pkey));
    if (it != rows_.end()) drop_handle(it, handle);
}

void LockManager::hold_until_txn_end(const std::string &table, const std::string &pkey)
{
    auto it = rows_.find(row_offset(table, pkey));
    if (it != rows_.end()) it->second.txn = true;
}

void LockManager::unlock_txn_locks()
{
    for (auto it = rows_.begin(); it != rows_.end();) {
        if (it->second.txn) {
            set_lock(fd_, it->first, F_UNLCK);
            it = rows_.erase(it);
        } else {
            ++it;
        }
    }
}

int LockManager::apply_table(uint64_t off, const Table &t)
{
    short type = t.exclusive > 0 ? F_WRLCK : (t.shared > 0 ? F_RDLCK : F_UNLCK);
    return set_lock(fd_, off, type);
}

int LockManager::open_table(const std::string &table, bool exclusive)
{
    uint64_t off = table_offset(table);
    Table t = tables_[off];
    (exclusive ? t.exclusive : t.shared)++;
    int r = apply_table(off, t);
    if (r != 0) {
        if (tables_[off].shared == 0 && tables_[off].exclusive == 0) tables_.erase(off);
        return r == 1 ? FLOCKED : ERROR;
    }
    tables_[off] = t;
    return NOERROR;
}

void LockManager::close_table(const std::string &table, bool exclusive)
{
    uint64_t off = table_offset(table);
    auto it = tables_.find(off);
    if (it == tables_.end()) return;
    int &n = exclusive ? it->second.exclusive : it->second.shared;
    if (n > 0) n--;
    apply_table(off, it->second);
    if (it->second.shared == 0 && it->second.exclusive == 0) tables_.erase(it);
}

}  // namespace rtdb
