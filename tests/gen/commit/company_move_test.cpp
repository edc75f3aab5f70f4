// A document's commitments moved from the company it passed through to its
// own company's history: only that document's entries (a requisition's
// own, not the order lines raised from it), and nothing when its own
// company already holds some; on both backends.
#include <cstdlib>
#include <string>

#include "backends.h"
#include "company.h"
#include "cwin.h"
#include "dbihdr.h"
#include "history_rows.h"
#include "nlcohis.h"
#include "porecs.h"
#include "table_rows.h"

namespace {

using historyrows::Entry;

// Moves commitment entries between two companies: the working one, which owns the document, and
// beta, which it passed through. SetUp builds beta beside the working company, put_in seeds either
// history straight through a database handle, and keys_in lists what each holds after the move.
// The main keys are compared as whole lists, so an entry lost, left behind or moved by mistake
// shows up. An empty company name stands for the working company throughout.
class CompanyMove : public historyrows::HistoryCompany {
protected:
    std::string beta_schema;

    void SetUp() override
    {
        HistoryCompany::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        const std::string beta = root_.file("beta");
        char err[256] = "";
        if (pg()) {
            // On PostgreSQL the directory has to exist and be tied to a schema of its own before
            // the tables are created below.
            ASSERT_EQ(std::system(("mkdir -p '" + beta + "'").c_str()), 0);
            beta_schema = testco::unique_schema("gcb");
            ASSERT_EQ(dbi_use_server(beta.c_str(), testco::pg_dsn().c_str(), beta_schema.c_str(), err, sizeof err), 0)
                << err;
        }
        ASSERT_EQ(dd_create_company(root_.path().c_str(), beta.c_str(), err, sizeof err), 0) << err;
    }
    void TearDown() override
    {
        HistoryCompany::TearDown();
        // The name stays empty on the other backend and when SetUp stopped early, so there is no
        // schema to drop.
        if (beta_schema.empty()) return;
        const std::string drop = "psql -X -q -d '" + testco::pg_dsn() +
                                 "' -c 'SET client_min_messages = warning; DROP SCHEMA " + beta_schema +
                                 " CASCADE' >/dev/null";
        EXPECT_EQ(std::system(drop.c_str()), 0);
    }
    // Entries written to the history of a company ("" the working one).
    static void put_in(const char *company, std::initializer_list<Entry> entries)
    {
        int h = -1;
        ASSERT_GE(AOpenCompany(company, nullptr, "nlcohis.m", DBI_MODE_UPDATE, &h, 0, 0), 0) << company;
        for (const Entry &e : entries) {
            NlcohisRec r{};
            // The 44 is the key's 43 characters (code 16, kind 1, document 14, split 6, sequence
            // 6) and the terminator; keys_in takes the same 43 back.
            std::snprintf(commitrows::MainKey(r), 44, "%s", main_key(e).c_str());
            std::snprintf(r.order_key, sizeof r.order_key, "%-14.14s%-16.16s%6d%6d", e.document, e.code, e.split,
                          e.sequence);
            // A requisition's entry is indexed under its own document, an order's under the
            // requisition it was raised from, so both can share the start of this key.
            std::snprintf(r.req_code_key, sizeof r.req_code_key, "%-14.14s%-16.16s%6d%6d",
                          e.kind == '1' ? e.document : e.requisition, e.code, e.split, e.sequence);
            r.commit_type[0] = e.type;
            r.amount = e.amount;
            ASSERT_GE(dbi_write(h, &r, sizeof r, 0), 0) << main_key(e);
        }
        dbi_close(h, 0);
    }
    // The main keys held by a company's history, in key order.
    static std::vector<std::string> keys_in(const char *company)
    {
        std::vector<std::string> keys;
        int h = -1;
        // A history that cannot be opened reads as an empty list, not as a failure.
        if (AOpenCompany(company, nullptr, "nlcohis.m", DBI_MODE_ENQUIRY, &h, 0, 0) < 0) return keys;
        for (const NlcohisRec &r : testco::handle_rows<NlcohisRec>(h))
            keys.emplace_back(commitrows::MainKey(r), 43);
        dbi_close(h, 0);
        return keys;
    }
};

// The entries overlap on purpose: this line names the document of kRequisition as its requisition,
// and kOtherOrder has the same code, so neither the code nor the requisition key is enough to pick
// the right entries.
const Entry kOrderLine1{"4000-0100", '2', "ORD123       1", 1, 1, 'C', 50, "REQ123    0001"};
const Entry kOrderLine2{"4000-0200", '2', "ORD123       2", 1, 1, 'C', 30, "REQ123    0002"};
const Entry kOtherOrder{"4000-0100", '2', "ORD999       1", 1, 1, 'C', 70};
const Entry kRequisition{"4000-0100", '1', "REQ123    0001", 1, 1, 'C', 50};

TEST_P(CompanyMove, AnOrdersEntriesMoveToItsOwnCompanyAndTheOthersStay)
{
    ASSERT_NO_FATAL_FAILURE(put_in("beta", {kOrderLine1, kOrderLine2, kOtherOrder, kRequisition}));
    PoheadRec header{};
    std::memcpy(header.order_no, "ORD123    ", 10);
    // The result is 1 although two entries move, so it tells that a move took place and is not a
    // count of entries.
    EXPECT_EQ(PoMoveOrderCommitments(&header, "beta"), 1);
    EXPECT_EQ(keys_in(""), (std::vector<std::string>{main_key(kOrderLine1), main_key(kOrderLine2)}));
    // Keys come in key order, where kind 1 sorts before kind 2 under the same code, so the
    // requisition is listed first.
    EXPECT_EQ(keys_in("beta"), (std::vector<std::string>{main_key(kRequisition), main_key(kOtherOrder)}))
        << "the other order and the requisition stay where they are";
}

TEST_P(CompanyMove, NothingMovesWhenTheOwnCompanyAlreadyHoldsTheDocument)
{
    ASSERT_NO_FATAL_FAILURE(put_in("beta", {kOrderLine1, kOrderLine2}));
    ASSERT_NO_FATAL_FAILURE(put_in("", {kOrderLine2}));
    PoheadRec header{};
    std::memcpy(header.order_no, "ORD123    ", 10);
    scr_log_clear();
    EXPECT_EQ(PoMoveOrderCommitments(&header, "beta"), 0);
    EXPECT_TRUE(fakekeys::popped("ord_in_nlcom_file")) << "the user is told why";
    EXPECT_EQ(keys_in("beta").size(), 2u);
    EXPECT_EQ(keys_in(""), (std::vector<std::string>{main_key(kOrderLine2)}));
}

TEST_P(CompanyMove, ARequisitionTakesOnlyItsOwnEntries)
{
    ASSERT_NO_FATAL_FAILURE(put_in("beta", {kRequisition, kOrderLine1}));
    CommitDocument requisition{};
    requisition.kind = 'R';
    std::snprintf(requisition.number, sizeof requisition.number, "REQ123");
    EXPECT_EQ(PoMoveRequisitionCommitments(&requisition, "beta"), 1);
    EXPECT_EQ(keys_in(""), (std::vector<std::string>{main_key(kRequisition)}));
    EXPECT_EQ(keys_in("beta"), (std::vector<std::string>{main_key(kOrderLine1)}))
        << "the order raised from it is the order's to move";
}

ORDFEED_ON_BOTH_BACKENDS(CompanyMove);

}  // namespace
