// Row and table locks between processes, counted per process over the
// backend's primitive locks (LockPort). A row lock is the process's: the
// handles that asked for it are remembered so that it goes when the last
// of them lets it go, or with the transaction it was taken in.
#include "db_internal.h"

#include <chrono>
#include <cstdlib>
#include <thread>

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

}  // namespace

// How long a wait for another process's lock may take, in milliseconds.
int busy_timeout_ms()
{
    const char *v = getenv("ORDFEED_DB_BUSY_MS");
    return v && *v ? atoi(v) : 5000;
}

int LockPort::wait_row_free(uint64_t key)
{
    using clock = std::chrono::steady_clock;
    const auto end = clock::now() + std::chrono::milliseconds(busy_timeout_ms());
    while (row_held_elsewhere(key)) {
        if (clock::now() >= end) return 1;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return 0;
}

std::string key_without_trailing_blanks(const std::string &k)
{
    size_t n = k.size();
    while (n > 0 && (k[n - 1] == ' ' || k[n - 1] == '\0')) n--;
    return k.substr(0, n);
}

uint64_t LockManager::row_key(const std::string &table, const std::string &pkey) const
{
    // The scope keeps the row space apart from the table space.
    return fnv1a(scope_ + table + '\0' + key_without_trailing_blanks(pkey)) & ((1ULL << 62) - 1);
}

uint64_t LockManager::table_key(const std::string &table) const
{
    return (1ULL << 62) | (fnv1a(scope_ + table) & ((1ULL << 40) - 1));
}

int LockManager::lock_row(const std::string &table, const std::string &pkey, int handle, bool in_txn)
{
    uint64_t key = row_key(table, pkey);
    auto it = rows_.find(key);
    if (it == rows_.end()) {
        int r = port_.take_row(key);
        if (r == 1) return LOCKED;
        if (r < 0) return ERROR;
        it = rows_.emplace(key, Row{}).first;
    }
    claim(key, it->second, handle);
    if (in_txn) it->second.txn = true;
    return NOERROR;
}

int LockManager::lock_row_waiting(const std::string &table, const std::string &pkey, int handle, Query *read,
                                  bool *read_sent)
{
    uint64_t key = row_key(table, pkey);
    if (read_sent) *read_sent = false;
    if (!rows_.count(key)) {
        int r = 0;
        const bool sent = read && port_.take_row_waiting_reading(key, *read, &r);
        if (read_sent) *read_sent = sent;
        if (!sent) r = port_.take_row_waiting(key);
        if (r == 1) return LOCKED;
        if (r < 0) return ERROR;
    }
    Row &row = rows_[key];
    claim(key, row, handle);
    row.txn = true;
    return NOERROR;
}

int LockManager::lock_row_reading(const std::string &table, const std::string &pkey, int handle, Query &read,
                                  const std::string &key_column)
{
    uint64_t key = row_key(table, pkey);
    if (rows_.count(key)) return lock_row(table, pkey, handle, false);
    const LockPort::RowProbe probe{table, key_column, pkey};
    int r = port_.take_row_reading(key, read, &probe);
    if (r == 2) return MISSING;
    if (r == 1) return LOCKED;
    if (r < 0) return ERROR;
    claim(key, rows_[key], handle);
    return NOERROR;
}

void LockManager::note_row_taken(const std::string &table, const std::string &pkey, int handle, bool in_txn)
{
    const uint64_t key = row_key(table, pkey);
    Row &r = rows_[key];
    claim(key, r, handle);
    if (in_txn) r.txn = true;
}

bool LockManager::holds_row(const std::string &table, const std::string &pkey) const
{
    return rows_.count(row_key(table, pkey)) != 0;
}

bool LockManager::holds_row_to_txn_end(const std::string &table, const std::string &pkey) const
{
    auto it = rows_.find(row_key(table, pkey));
    return it != rows_.end() && it->second.txn;
}

bool LockManager::row_locked_elsewhere(const std::string &table, const std::string &pkey)
{
    uint64_t key = row_key(table, pkey);
    if (rows_.count(key)) return false;
    return port_.row_held_elsewhere(key);
}

// A row locked inside a transaction stays locked until the transaction ends,
// whatever unlock is asked for meanwhile: its changes are not yet visible, so
// another process taking it now would work on the old image and overwrite
// them.
void LockManager::claim(uint64_t key, Row &row, int handle)
{
    row.handles.insert(handle);
    claimed_[handle].insert(key);
}

void LockManager::forget_claims(uint64_t key, const Row &row)
{
    for (int handle : row.handles) {
        auto claims = claimed_.find(handle);
        if (claims == claimed_.end()) continue;
        claims->second.erase(key);
        if (claims->second.empty()) claimed_.erase(claims);
    }
}

void LockManager::drop_handle(std::map<uint64_t, Row>::iterator it, int handle)
{
    auto claims = claimed_.find(handle);
    if (claims != claimed_.end()) {
        claims->second.erase(it->first);
        if (claims->second.empty()) claimed_.erase(claims);
    }
    it->second.handles.erase(handle);
    if (!it->second.handles.empty() || it->second.txn) return;
    port_.give_row(it->first);
    rows_.erase(it);
}

void LockManager::unlock_handle(int handle)
{
    auto claims = claimed_.find(handle);
    if (claims == claimed_.end()) return;
    std::vector<uint64_t> gone;
    for (uint64_t key : claims->second) {
        auto it = rows_.find(key);
        if (it == rows_.end()) continue;
        it->second.handles.erase(handle);
        if (it->second.handles.empty() && !it->second.txn) {
            gone.push_back(key);
            rows_.erase(it);
        }
    }
    claimed_.erase(claims);
    if (!gone.empty()) port_.give_rows(gone);
}

void LockManager::unlock_row_for(int handle, const std::string &table, const std::string &pkey)
{
    auto it = rows_.find(row_key(table, pkey));
    if (it != rows_.end()) drop_handle(it, handle);
}

void LockManager::hold_until_txn_end(const std::string &table, const std::string &pkey)
{
    auto it = rows_.find(row_key(table, pkey));
    if (it != rows_.end()) it->second.txn = true;
}

std::vector<uint64_t> LockManager::take_txn_locks()
{
    std::vector<uint64_t> gone;
    for (auto it = rows_.begin(); it != rows_.end();) {
        if (it->second.txn) {
            gone.push_back(it->first);
            forget_claims(it->first, it->second);
            it = rows_.erase(it);
        } else {
            ++it;
        }
    }
    return gone;
}

void LockManager::unlock_txn_locks()
{
    const std::vector<uint64_t> gone = take_txn_locks();
    if (!gone.empty()) port_.give_rows(gone);
}

int LockManager::open_table(const std::string &table, bool exclusive)
{
    uint64_t key = table_key(table);
    Table before = tables_[key];
    Table t = before;
    (exclusive ? t.exclusive : t.shared)++;
    int r = port_.set_table(key, before.shared, before.exclusive, t.shared, t.exclusive);
    if (r != 0) {
        if (before.shared == 0 && before.exclusive == 0) tables_.erase(key);
        return r == 1 ? FLOCKED : ERROR;
    }
    tables_[key] = t;
    return NOERROR;
}

void LockManager::close_table(const std::string &table, bool exclusive)
{
    uint64_t key = table_key(table);
    auto it = tables_.find(key);
    if (it == tables_.end()) return;
    Table before = it->second;
    int &n = exclusive ? it->second.exclusive : it->second.shared;
    if (n > 0) n--;
    port_.set_table(key, before.shared, before.exclusive, it->second.shared, it->second.exclusive);
    if (it->second.shared == 0 && it->second.exclusive == 0) tables_.erase(it);
}

}  // namespace rtdb
