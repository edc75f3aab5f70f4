// The journal page over the wide journal record, and the slot rule every
// journal program follows: which slots of a page hold lines, and the line
// number of each slot.
#include "journalpage.h"

#include <cstddef>
#include <cstdio>
#include <cstring>
#include <string>

#include "cerecs.h"
#include "cwin.h"
#include "dbihdr.h"
#include "fieldtext.h"
#include "keyformats.h"
#include "korel.h"
#include "runstate.h"

static_assert(offsetof(NljrnRec, journal_lines) + sizeof(NljrnRec::journal_lines) == NL_JOURNAL_HEAD, "head block");
static_assert(offsetof(NlJournalPage, account) == 98, "line arrays follow the head block");
static_assert(offsetof(NlJournalPage, txn_amount) == 2680, "amount arrays");
static_assert(offsetof(NlJournalPage, line_seq) == 3447, "line sequences close the record");

namespace {

std::string g_delete_text;
bool g_delete_known = false;

void forget_delete_text()
{
    g_delete_text.clear();
    g_delete_known = false;
}
const int registered = RegisterRunState(forget_delete_text);

// The text that marks a deleted line, as the journal screens write it.
const std::string &delete_text()
{
    if (!g_delete_known) {
        NlJournalMessages messages;
        g_delete_text = fmsg("delete", 0);
        g_delete_known = true;
    }
    return g_delete_text;
}

}  // namespace

extern "C" {

NlJournalSlots NlJournalSlotRange(void)
{
    if (Ansisql()) return NlJournalSlots{0, 9, 10};
    return NlJournalSlots{1, 30, 30};
}

// Rows of an SQL database keep ten lines a page from slot 0, keyed files
// thirty from slot 1; numbering by the page's own line count keeps every
// line's number unique in both.
int NlJournalLineNumber(int page, int slot)
{
    const NlJournalSlots range = NlJournalSlotRange();
    return page * range.count + slot - range.first + 1;
}

void NlJournalSetLineSeq(NlJournalPage *page, int page_number, int slot)
{
    const int entry = slot - NlJournalSlotRange().first;
    if (entry >= 0 && entry < NL_JOURNAL_SEQ_ENTRIES) page->line_seq[entry] = NlJournalLineNumber(page_number, slot);
}

int NlJournalPageKey(char *key, const char *journal_number, int page)
{
    key[0] = '\0';
    if (page < 0 || page > 999) return -1;
    char number[11];
    fieldtext::pad(number, journal_number);
    // Page 0 leaves the page part blank.
    NljrnRecKey1(key, page ? fieldtext::printed("%s/%03d", number, page).c_str() : number);
    return 0;
}

int NlJournalPageOfKey(const char *key)
{
    NlJournalKeyParts parts{};
    NlJournalKeySplit(key, &parts);
    int page = 0;
    for (const char *c = parts.part3; *c; ++c)
        if (*c >= '0' && *c <= '9') page = page * 10 + (*c - '0');
    return page;
}

void NlJournalPagePart(const char *key, char *part)
{
    NlJournalKeyParts parts{};
    NlJournalKeySplit(key, &parts);
    std::snprintf(part, 5, "%s%s", parts.part2, parts.part3);
}

int NlJournalLineSkipped(const NlJournalPage *page, int slot)
{
    const std::string account = fieldtext::trimmed(page->account[slot], sizeof page->account[slot]);
    return account.empty() || account == delete_text() ? 1 : 0;
}

const char *NlJournalDeleteText(void) { return delete_text().c_str(); }

void NlJournalClearPage(NlJournalPage *page) { std::memset(page, 0, sizeof *page); }

void NlJournalTell(const char *id, const char *argument)
{
    if (dbi_holds_write_lock()) printlog(fmsg(id, argument, 0));
    else fpopmsg(id, argument);
}

}  // extern "C"
