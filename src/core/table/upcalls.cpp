// The tables of the libraries above core, filled as the program starts.
#include "coreupcalls.h"

#include <cstdlib>
#include <string>

#include "korel.h"

namespace {

// Holds one pointer for each library table that core calls upward through, so core needs no link
// to those libraries. A library hands its table over through its core_register function, which
// stores the pointer. The matching accessor in core_up passes that pointer to registered_or_none
// and returns a reference. All pointers start null, so a library must register before its table
// can be reached.
const CoreAuditCalls *g_audit = nullptr;
const CoreTaxCalls *g_tax = nullptr;
const CoreCurrencyCalls *g_currency = nullptr;
const CoreGentablesCalls *g_gentables = nullptr;
const CoreStockCalls *g_stock = nullptr;
const CorePostingCalls *g_posting = nullptr;
const CoreRslCalls *g_rsl = nullptr;
const CoreSordersCalls *g_sorders = nullptr;
const CoreLettersCalls *g_letters = nullptr;
const CoreVoteCalls *g_vote = nullptr;

} // namespace

// Only the address is stored, so the table must outlive every later use. A second registration
// replaces the first.
void core_register_audit_calls(const CoreAuditCalls *calls) { g_audit = calls; }
void core_register_tax_calls(const CoreTaxCalls *calls) { g_tax = calls; }
void core_register_currency_calls(const CoreCurrencyCalls *calls) { g_currency = calls; }
void core_register_gentables_calls(const CoreGentablesCalls *calls) { g_gentables = calls; }
void core_register_stock_calls(const CoreStockCalls *calls) { g_stock = calls; }
void core_register_posting_calls(const CorePostingCalls *calls) { g_posting = calls; }
void core_register_rsl_calls(const CoreRslCalls *calls) { g_rsl = calls; }
void core_register_sorders_calls(const CoreSordersCalls *calls) { g_sorders = calls; }
void core_register_letters_calls(const CoreLettersCalls *calls) { g_letters = calls; }
void core_register_vote_calls(const CoreVoteCalls *calls) { g_vote = calls; }

namespace core_up {

// The pointer is read afresh on each call, so a table registered later is seen by the next call.
const CoreAuditCalls &audit() { return registered_or_none(g_audit); }
const CoreTaxCalls &tax() { return registered_or_none(g_tax); }
const CoreCurrencyCalls &currency() { return registered_or_none(g_currency); }
const CoreGentablesCalls &gentables() { return registered_or_none(g_gentables); }
const CoreStockCalls &stock() { return registered_or_none(g_stock); }
const CorePostingCalls &posting() { return registered_or_none(g_posting); }
const CoreRslCalls &rsl() { return registered_or_none(g_rsl); }
const CoreSordersCalls &sorders() { return registered_or_none(g_sorders); }
const CoreLettersCalls &letters() { return registered_or_none(g_letters); }
const CoreVoteCalls &vote() { return registered_or_none(g_vote); }

// For example, missing("tax", "rate") reports "tax service rate is not registered in this
// program".
void missing(const char *library, const char *name)
{
    aborterr((std::string(library) + " service " + name + " is not registered in this program").c_str());
    // Makes sure control does not return to the caller, even if aborterr does.
    std::abort();
}

} // namespace core_up
