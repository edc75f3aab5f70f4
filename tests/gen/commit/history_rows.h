// Commitment entries seeded into either history and read back, for the
// tests of the routines that walk them.
#ifndef TESTS_GEN_COMMIT_HISTORY_ROWS_H
#define TESTS_GEN_COMMIT_HISTORY_ROWS_H

#include <string>

#include "commit_company.h"
#include "commitrows.h"
#include "nlrecs.h"

namespace historyrows {

// Turns a short description of a commitment entry into a full row of the single or gross history,
// and finds that row again by the same description. put derives the main key and the other index
// keys from one Entry, so they agree with one another, while stored and set_outstanding rebuild
// the main key to reach the row. An entry must have been put before set_outstanding can change it.
// put_split adds the nominal-code split that an entry's split number refers to.
struct Entry {
    const char *code;
    char kind;              // '1' requisition, '2' order
    const char *document;   // number 10 + line 4
    int split;
    int sequence;
    char type;
    double amount;
    const char *requisition = "";   // requisition number 10 + line 4 of index 4
    const char *reference = "";     // the releasing document
};

class HistoryCompany : public CommitCompany {
protected:
    static std::string main_key(const Entry &e)
    {
        char key[64];
        // Code 16, kind 1, document 14, split 6 and sequence 6 make 43 characters. The first 37
        // are shared by the entries of one split, which lets a prefix select them.
        std::snprintf(key, sizeof key, "%-16.16s%c%-14.14s%6d%6d", e.code, e.kind, e.document, e.split, e.sequence);
        return key;
    }
    static void put(const Entry &e, int table = TABLE_NLCOHIS)
    {
        NlcohisRec r;
        std::memset(&r, 0, sizeof r);
        std::snprintf(commitrows::MainKey(r), 44, "%s", main_key(e).c_str());
        // A requisition's entry keeps an empty order key, so it is not found under an order.
        if (e.kind == '2')
            std::snprintf(r.order_key, sizeof r.order_key, "%-14.14s%-16.16s%6d%6d", e.document, e.code, e.split,
                          e.sequence);
        std::snprintf(r.req_code_key, sizeof r.req_code_key, "%-14.14s%-16.16s%6d%6d",
                      e.kind == '1' ? e.document : e.requisition, e.code, e.split, e.sequence);
        std::snprintf(r.code_req_key, sizeof r.code_req_key, "%-16.16s%-14.14s%6d%6d", e.code,
                      e.kind == '1' ? e.document : e.requisition, e.split, e.sequence);
        r.commit_type[0] = e.type;
        std::snprintf(r.doc_reference, sizeof r.doc_reference, "%-10.10s", e.reference);
        fieldtext::copy(r.closed, " ");
        r.rate = 1;
        r.amount = e.amount;
        r.base_amount = e.amount / 2;   // base at a rate of 2
        // No amount in these tests comes to -999, so a field still holding it was not written by
        // the routine under test.
        r.outstanding = r.base_outstanding = -999;
        SelectExtensions(table, -1);
        ASSERT_TRUE(FileWrite(table, 2, &r, 0)) << ErrcodeName(*Geterrcode());
    }
    // A nominal-code split of a line (kind letter, document in 22 characters, split number).
    static void put_split(char kind, const char *document, int number, const char *code, double value)
    {
        PonlcodeRec s;
        std::memset(&s, 0, sizeof s);
        // The split number is zero-padded here but blank-padded in the history keys: split 1 is
        // 000001 in this key and five blanks and a 1 in an entry's.
        std::snprintf(s.nl_key, sizeof s.nl_key, "%c%-22.22s%06d", kind, document, number);
        std::snprintf(s.post_code, sizeof s.post_code, "%s", code);
        s.value = value;
        PonlcodeX x;
        std::memset(&x, 0, sizeof x);
        SelectExtensions(TABLE_PONLCODE, -1);
        ASSERT_TRUE(FileWriteX(TABLE_PONLCODE, 2, -1, &s, &x, 0, 0, 0)) << ErrcodeName(*Geterrcode());
    }
    // The stored entry's outstanding amounts set (base at the rate of 2 put gives).
    static void set_outstanding(const Entry &e, double outstanding, int table = TABLE_NLCOHIS)
    {
        char k[FILE_KEY_LEN + 1];
        std::snprintf(k, sizeof k, "%s", main_key(e).c_str());
        NlcohisRec r;
        // The whole row is read first, so that the rewrite changes the two outstandings and keeps
        // the other columns.
        ASSERT_TRUE(FileRead(table, 2, 'D', 1, k, 1, &r, 0)) << ErrcodeName(*Geterrcode());
        r.outstanding = outstanding;
        r.base_outstanding = outstanding / 2;
        ASSERT_TRUE(FileRewrite(table, 2, &r)) << ErrcodeName(*Geterrcode());
        FileUnlock(table, 2);
    }
    static bool stored(const Entry &e, NlcohisRec &r, int table = TABLE_NLCOHIS)
    {
        return row(table, main_key(e), r);
    }
    template <typename Row = NlcohisRec>
    static int count(int table = TABLE_NLCOHIS)
    {
        // Counts the whole table, whatever the document. The first row is read with F and the rest
        // with N, hence the start at 1; on an empty table the first read fails and the count is 0.
        char key[FILE_KEY_LEN + 1] = "";
        FileFindKey(table, 1, 'F', 1, key);
        Row r;
        int n = 0;
        if (FileRead(table, 1, 'F', 1, key, 0, &r, 0))
            for (n = 1; FileRead(table, 1, 'N', 1, key, 0, &r, 0);) ++n;
        return n;
    }
};

}  // namespace historyrows

#endif
