// A nominal company with ledger documents in use: document headers written
// and read back, and the journal settings their creators need.
#ifndef DOCUMENT_COMPANY_H
#define DOCUMENT_COMPANY_H

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "../nominal/journal_company.h"
#include "docheader.h"
#include "filea.h"
#include "filex.h"
#include "syskeys_fake.h"
#include "tables.h"
#include "xstructs.h"

namespace document_test {

using namespace journal_test;

inline std::string number_of(int n) { return fieldtext::printed("%015d", n); }

struct Header {
    NldochRec row;
    NldochX x;
};

// The header of company's document number: true when it is on file.
inline bool read_header(const std::string &company, const std::string &number, Header *h)
{
    std::memset(h, 0, sizeof *h);
    char key[FILE_KEY_LEN + 1];
    std::snprintf(key, sizeof key, "%s", NlDocKey(company.c_str(), number.c_str()));
    SelectExtensions(TABLE_NLDOCH, -1);
    return FileReadX(TABLE_NLDOCH, 3, -1, 'D', 1, key, 0, &h->row, &h->x, 1, 0, sizeof h->x) != 0;
}

// A header of company's number as another posting left it (line counter
// and date given when not blank).
inline void put_header(const std::string &company, const std::string &number, const char *line = "",
                       const char *date = "")
{
    NldochRec h;
    std::memset(&h, 0, sizeof h);
    std::memcpy(h.company, NlDocKey(company.c_str(), number.c_str()), NL_DOC_HEADER_KEY);
    std::strcpy(h.creator, "OTHER");
    std::strcpy(h.poster, "OTHER");
    std::strcpy(h.line_counter, line);
    std::strcpy(h.date_1, date);
    SelectExtensions(TABLE_NLDOCH, -1);
    NldochX x;
    std::memset(&x, 0, sizeof x);
    ASSERT_TRUE(FileWriteX(TABLE_NLDOCH, 2, -1, &h, &x, 0, sizeof h, sizeof x)) << number;
}

// Ledger documents in use (DA1169), with the journal calendar.
class DocumentCompany : public JournalCompany {
protected:
    void SetUp() override
    {
        JournalCompany::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        testco::seed_rows(kJournalCalendar);
        testco::set_key("NL_INSTAL", "YES");
        use({"DA1169"});
    }
    void TearDown() override
    {
        FileCloseAllSlots();
        NominalCompany::TearDown();
    }
};

}  // namespace document_test

#endif
