// Rows a transaction holds locked to its end, kept as read (see KeptRows in
// db_internal.h). Kept per transaction and for a bounded number of rows, so
// a long transaction's memory stays flat.
#include "db_internal.h"

namespace rtdb {

namespace {

constexpr size_t kMaxKeptRows = 256;

}  // namespace

const KeptRow *KeptRows::find(const std::string &table, const std::string &pkey, uint64_t txn) const
{
    if (rows_.empty() || txn != txn_) return nullptr;
    auto it = rows_.find({table, key_without_trailing_blanks(pkey)});
    return it == rows_.end() ? nullptr : &it->second;
}

void KeptRows::keep(const std::string &table, uint64_t txn, KeptRow row)
{
    if (txn != txn_) clear();
    txn_ = txn;
    auto key = std::make_pair(table, key_without_trailing_blanks(row.pkey));
    auto it = rows_.find(key);
    if (it != rows_.end()) {
        it->second = std::move(row);
        return;
    }
    if (rows_.size() < kMaxKeptRows) rows_.emplace(std::move(key), std::move(row));
}

void KeptRows::forget_row(const std::string &table, const std::string &pkey)
{
    if (!rows_.empty()) rows_.erase({table, key_without_trailing_blanks(pkey)});
}

void KeptRows::forget_table(const std::string &table)
{
    if (rows_.empty()) return;
    auto it = rows_.lower_bound({table, std::string()});
    while (it != rows_.end() && it->first.first == table) it = rows_.erase(it);
}

void KeptRows::clear()
{
    rows_.clear();
    txn_ = 0;
}

}  // namespace rtdb
