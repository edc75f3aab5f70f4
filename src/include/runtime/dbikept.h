/* Answers of lookups in one table, kept while the table's data version
 * (dbi_data_version) stays: a lookup repeated on a hot path costs no
 * statement, and every change committed by any process, or written or
 * rolled back by this one, still shows at the next lookup. For tables a run
 * only looks up in: the keys are kept until the table changes. */
#ifndef DBIKEPT_H
#define DBIKEPT_H

#include <cstring>
#include <string>
#include <unordered_map>

#include "dbihdr.h"

template <typename Answer>
class DbiKept {
public:
    /* The answer kept for key in the handle's table, or nullptr. Ask it
     * before reading the table, so that a change committed meanwhile is
     * never kept under the version it does not belong to. */
    const Answer *find(int handle, const std::string &key)
    {
        const unsigned long long version = dbi_data_version(handle);
        const char *table = DBTableNamefd(handle);
        if (handle != handle_ || version != version_ || !table || table_ != table) {
            answers_.clear();
            handle_ = handle;
            version_ = version;
            table_ = table ? table : "";
        }
        auto it = answers_.find(key);
        return it == answers_.end() ? nullptr : &it->second;
    }
    /* Keeps the answer just read for key (after find). */
    void keep(const std::string &key, Answer answer) { answers_.insert_or_assign(key, std::move(answer)); }
    size_t size() const { return answers_.size(); }
    void forget()
    {
        answers_.clear();
        handle_ = -1;
    }

private:
    int handle_ = -1;
    unsigned long long version_ = 0;
    std::string table_;
    std::unordered_map<std::string, Answer> answers_;
};

#endif
