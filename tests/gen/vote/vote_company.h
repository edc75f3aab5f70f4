// A company per test on each backend whose vote-ledger company is itself
// (VLFILESDD names its own directory): the ledger's keys, the
// votes and the bank's vote as nominal masters, and entries of "vlbatch.m".
#ifndef VOTE_COMPANY_H
#define VOTE_COMPANY_H

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <map>
#include <string>
#include <vector>

#include "child_process.h"
#include "../nominal/nominal_company.h"
#include "gcrecs.h"
#include "nlrecs.h"
#include "numbered.h"
#include "runstate.h"
#include "table_rows.h"
#include "vlledger.h"
#include "vlrecs.h"
#include "vltransfer.h"

namespace vote_test {

using namespace nominal_test;

inline std::string batch_path() { return std::string(FilePrefix(TABLE_NLTRAN)) + "vlbatch.m"; }

// The vote map of plan P1, code C1, company CO1 (VLMAPPLAN, VLMAPCODE,
// VLMAPCOMP): each nominal code's vote.
inline void put_vote_map(std::initializer_list<std::pair<const char *, const char *>> votes)
{
    testco::set_key("GCFILESDD", FilePrefix(TABLE_GCLIST));
    for (auto [code, vote] : votes) {
        GclistRec m{};
        std::snprintf(m.map_key, sizeof m.map_key, "%-4.4s%-4.4s%-8.8s%-16.16s", "P1", "C1", "CO1", code);
        std::snprintf(m.mapped_account, sizeof m.mapped_account, "%s", vote);
        testco::put_row(testco::table_path(TABLE_GCLIST), &m, sizeof m, m.map_key);
    }
}

// One entry of a batch: type and batch, its sequence and reference, votes
// with their amounts. A key laid out by hand (a cash-book entry's) stands
// in whole_key.
struct Entry {
    std::string type = "SR", batch = "B1", sequence = "0001", reference = "REF00001";
    std::vector<std::pair<std::string, double>> votes;
    std::string currency = "GBP", period = "05", year_flag = "", posted = "";
    double rate = 1.0;
    std::string whole_key = "";

    std::string key() const
    {
        if (!whole_key.empty()) return whole_key;
        char k[64];
        std::snprintf(k, sizeof k, "%-2.2s%-10.10s%-4.4s%-8.8s", type.c_str(), batch.c_str(), sequence.c_str(),
                      reference.c_str());
        return k;
    }
};

inline void put_entry(const Entry &e)
{
    VlBatchRec r;
    std::memset(&r, 0, sizeof r);
    std::snprintf(r.entry_key, sizeof r.entry_key, "%s", e.key().c_str());
    std::snprintf(r.tran_date, sizeof r.tran_date, "%s", "10/03/26");
    for (size_t i = 0; i < e.votes.size() && i < 10; ++i) {
        std::snprintf(numbered::text(r, &VlBatchRec::vote_code_0, (int)i), 18, "%-16.16s", e.votes[i].first.c_str());
        numbered::set_number(r, &VlBatchRec::amount_0, (int)i, e.votes[i].second);
    }
    std::snprintf(r.posted, sizeof r.posted, "%s", e.posted.c_str());
    std::snprintf(r.currency, sizeof r.currency, "%s", e.currency.c_str());
    std::snprintf(r.entry_text, sizeof r.entry_text, "entry %s", e.reference.c_str());
    std::snprintf(r.period, sizeof r.period, "%s", e.period.c_str());
    std::snprintf(r.year_flag, sizeof r.year_flag, "%s", e.year_flag.c_str());
    r.rate = e.rate;
    testco::put_row(batch_path(), &r, sizeof r, r.entry_key);
}

inline std::vector<VlBatchRec> entries() { return testco::stored_rows<VlBatchRec>(batch_path()); }

inline std::map<std::string, std::string> posted_flags()
{
    std::map<std::string, std::string> flags;
    for (const VlBatchRec &r : entries()) {
        std::string key(r.entry_key, strnlen(r.entry_key, sizeof r.entry_key));
        while (!key.empty() && key.back() == ' ') key.pop_back();
        std::string flag(r.posted, strnlen(r.posted, 1));
        if (flag == " ") flag.clear();
        flags[key] = flag;
    }
    return flags;
}

struct Tran {
    std::string code, period, reference, description, currency;
    double base;
};

inline std::vector<Tran> transactions()
{
    std::vector<Tran> out;
    for (const NltranRec &t : testco::stored_rows<NltranRec>(TABLE_NLTRAN)) {
        auto field = [](const char *f, size_t n) {
            std::string s(f, strnlen(f, n));
            while (!s.empty() && s.back() == ' ') s.pop_back();
            return s;
        };
        out.push_back({field(t.posting_code, 16), field(t.tran_period, 2), field(t.transaction, 10),
                       field(t.description, 20), field(t.currency_code, 3), t.base_amount});
    }
    return out;
}

// A vote posting of source and batch killed part way (after 5, 30, then 120
// ms) until one run got through, then run again when none did: each time
// nothing or all of its lines (whole) are posted, and at the end all of them
// once, the balance of vote being balance.
inline void kill_part_way_then_rerun(const char *source, const char *batch, size_t whole, const char *vote,
                                     double balance)
{
    for (int delay_ms : {5, 30, 120}) {
        FileCloseAllSlots();
        testco::status_killed_after(delay_ms, [&] {
            ResetRunState();
            VlPostFromLedger(source, batch, "05");
        });
        ResetRunState();
        const size_t count = transactions().size();
        EXPECT_TRUE(count == 0 || count == whole) << "all or nothing: " << count;
        if (count == whole) {
            EXPECT_DOUBLE_EQ(master(vote).current_balance, balance);
            return;
        }
    }
    VlPostFromLedger(source, batch, "05");
    EXPECT_EQ(transactions().size(), whole);
    EXPECT_DOUBLE_EQ(master(vote).current_balance, balance);
}

// A detail line of a vote file in period of the vote ledger's own.
inline VlTransferLine vote_line(const char *vote, double amount, const char *ledger, const char *period)
{
    VlTransferLine line;
    line.vote = vote;
    line.reference = "REF1";
    line.date = "10/03/26";
    line.text = "a vote posting";
    line.amount = amount;
    line.ledger = ledger;
    line.period = period;
    line.period_from = period;
    line.currency_amount = amount;
    line.tran_date = "10/03/26";
    line.currency = "GBP";
    line.currency_type = "01";
    return line;
}

// The ledger's keys with the vote ledger installed in this company, its
// bank "01" on vote 8000-100; the votes and the bank's vote on file.
class VoteCompany : public NominalCompany {
protected:
    std::string vl_dir_;   // the company's own vote-ledger directory, where "vlvat.m" is

    void SetUp() override
    {
        NominalCompany::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        testco::seed_rows(ledger_keys("NLYDETBAL,YES\nNLPDETBAL,YES\nNLADJOPEN,NO\nVL_INSTAL,YES\nVLBANK01,8000-100\n") +
                          testco::kPoundEuroMaster);
        vl_dir_ = key("VLFILESDD");
        testco::set_key("VLFILESDD", Get_wdname());
        testco::set_key("WORKDD", (root_.path() + "/").c_str());
        ResetRunState();
        for (const char *code : {"4000", "4000-100", "4000-200", "5000", "5000-100", "8000", "8000-100", "9999",
                                 "9999-999"})
            put_master(code);
    }
};

}  // namespace vote_test

#endif
