// The purchase tests' company: the test binary's shared company, with the
// purchase settings read afresh for every test.
#ifndef PO_FIXTURE_H
#define PO_FIXTURE_H

#include "company_rows.h"
#include "posettings.h"

namespace pofix {

using testco::clear_table;
using testco::drop_key;
using testco::erase_row;
using testco::key_value;
using testco::put_row;
using testco::row_exists;
using testco::set_key;
using testco::table_path;

inline testco::TempCompany &temp_company() { return testco::shared_company(); }
inline const std::string &root() { return temp_company().root(); }
inline void make_company() { testco::use_shared_company(); }

// The purchase settings go with the rest of the run's state (ResetRunState).
using Company = testco::CompanyTest;

}  // namespace pofix

#endif
