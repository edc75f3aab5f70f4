// Typed column values of the report language, registered with core as the
// program starts.
#include "colio.h"
#include "coreupcalls.h"
#include "paramentry.h"
#include "rslvalue.h"

namespace {

static_assert(int(core_up::RSL_KIND_TEXT) == int(VK_STRING), "core names the text kind as rsl does");

int column_write_text(const ColumnDescription *column, char *record, const char *text, int kind)
{
    Rval cell;
    int status = strtorslval(text, kind, &cell);
    if (status == 0) col_write(column, record, &cell);
    return status;
}

const CoreRslCalls calls = {NormaliseDateText, rsl_column_kind, column_write_text};

const struct Register {
    Register() { core_register_rsl_calls(&calls); }
} register_rsl;

} // namespace
