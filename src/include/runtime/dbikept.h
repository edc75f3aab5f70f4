/* Answers of lookups in one table, kept while the table's data version
 * (dbi_data_version) stays: a lookup repeated on a hot path costs no
 * statement, and every change committed by any process, or written or
 * rolled back by this one, still shows at the next lookup. For tables a run
 * only looks up in: the keys are kept until the table changes. */
#ifndef DBIKEPT_H
#define DBIKEPT_H

#include <cstring>
#include <iterator>
#include <string>
#include <unordered_map>

#include "dbihdr.h"

template <typename Answer>
class DbiKept {
public:
    /* The answer kept for key in the handle's table, or nullptr. Ask it
     * before reading the table, so that a change committed meanwhile is
     * never kept under the version it does not belong to. */
    const Answer *find(int handle, const std::string &key) { return find_after(handle, key, false); }
    /* find, for answers kept under their row's primary key (trailing blanks
     * aside): this process's own rewrites of single rows drop only the
     * answers of those rows. */
    const Answer *find_row(int handle, const std::string &key) { return find_after(handle, key, true); }
    /* Keeps the answer just read for key (after find). */
    void keep(const std::string &key, Answer answer) { answers_.insert_or_assign(key, std::move(answer)); }
    size_t size() const { return answers_.size(); }
    void forget()
    {
        answers_.clear();
        handle_ = -1;
    }

private:
    static std::string unpadded(std::string key)
    {
        key.erase(key.find_last_not_of(' ') + 1);
        return key;
    }
    static void drop_row(void *context, const char *key)
    {
        auto &answers = *static_cast<std::unordered_map<std::string, Answer> *>(context);
        const std::string row = unpadded(key);
        for (auto it = answers.begin(); it != answers.end();)
            it = unpadded(it->first) == row ? answers.erase(it) : std::next(it);
    }
    // Brings the answers up to the table's version: all dropped, or by_row
    // those of the rows this process alone rewrote meanwhile.
    const Answer *find_after(int handle, const std::string &key, bool by_row)
    {
        const unsigned long long version = dbi_data_version(handle);
        const char *table = DBTableNamefd(handle);
        if (handle != handle_ || version != version_ || !table || table_ != table) {
            const bool same_table = handle == handle_ && table && table_ == table;
            if (!(by_row && same_table && dbi_own_rewrites_since(handle, version_, drop_row, &answers_) >= 0))
                answers_.clear();
            handle_ = handle;
            version_ = version;
            table_ = table ? table : "";
        }
        auto it = answers_.find(key);
        return it == answers_.end() ? nullptr : &it->second;
    }

    int handle_ = -1;
    unsigned long long version_ = 0;
    std::string table_;
    std::unordered_map<std::string, Answer> answers_;
};

#endif
