// What the fixed-asset sources share among themselves: table paths and
// handles that close themselves, the locked reads, and the work a document
// leaves for after its transaction (text audit lines, log lines).
#ifndef ASSETS_FA_INTERNAL_H
#define ASSETS_FA_INTERNAL_H

#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "defs.h"
#include "farecs.h"
#include "fixedassets.h"
#include "xstructs.h"

namespace fa {

// The table at the FA directory (or another module directory) of the run.
std::string path_in(const char *dir, const char *descriptor);

// A handle opened by AOpen, closed when it goes out of scope.
struct Table {
    int handle = -1;
    Table() = default;
    Table(const Table &) = delete;
    Table &operator=(const Table &) = delete;
    bool open(const std::string &path, int mode);
    void close();
    ~Table() { close(); }
};

// A locked read of a row another process may hold: asked at a terminal with
// the message, waited for a second at a time and given up unattended (or at
// once inside a transaction holding the write lock). The status word tells.
int read_locked(int file, const char *key_text, const char *message_id, const char *arg1, const char *arg2,
                const std::function<int()> &read);

// The template with its extension by code, locked; 1 when read.
int read_template(int handle, const char *code, FatempRec &rec, FatempX &x, bool with_extension, int lock);

// Work kept or dropped whole, retried while a row was held elsewhere.
// Inside a caller's transaction (a document's) the caller decides: a
// refusal noted before anything was written (note_refusal) leaves the
// caller's writes standing, any other failure fails the caller's work.
bool run_whole(const std::function<bool()> &work);
void note_refusal();
bool refused();

// The first row at or after key of a walk: the row itself, else the next one.
template <typename Read>
bool read_first_at(Read read)
{
    if (read('D')) return true;
    return *Geterrcode() == MISSING && read('N');
}

// The template codes linked to a sales-order line ("opdettp.m"), in order.
std::vector<std::string> line_templates(const std::string &line_key);

// The nominal category of the code from faDir ("fanlcat.m"); 1 when read.
int read_category(const char *dir, const char *category, FanlcatRec &rec);

// Something done only once the writes it speaks of are kept: at once outside
// a transaction, else when the outermost document commits (flush_after) or
// never (drop_after).
void after_commit(std::function<void()> step);
void flush_after();
void drop_after();

// Appends one line to a text audit file of the FA directory ("faauda.m",
// "faaudd.m"); a file that cannot be written is logged, the asset stands.
void append_audit_line(const FaIntegrationCtx *ctx, const char *file, const char *asset_key);

// The state of one template entry that its forms share (reset per run).
struct EntryState {
    bool values_copied = false;    // asset values already copied into the template
    bool capital_read = false;     // an asset with a capital cost was copied in
    bool suppress_date = false;    // no transaction date or period is entered
    bool first_lookup = true;      // the first asset look-up is still to come
    bool offer_f5 = false;         // the next linked template is offered
    bool capital_entered = false;  // the capital cost may be entered
    bool enquiry = false;
    bool have_posting_default = false;
    std::string posting_default;   // "nlpost_yes_no" of the main form
};
EntryState &entry_state();

// The asset number of a template as the forms take it: with automatic
// numbers widened to ten digits (and a four-digit add-on with template
// extensions). 0 taken, -1 not a number ("asset_not_num" shown).
int normalise_asset_number(FatempRec &t, bool auto_numbers, bool extensions);

// Numbered print fields of the next block printed; the texts live until the
// block prints (and the addresses stay put while fields are added).
class PrintFields {
public:
    void add(const char *field, int row, const std::string &text, const char *picture);
    int print(const char *block) const;
    void clear() { texts_.clear(); }

private:
    std::deque<std::string> texts_;
};

}  // namespace fa

#endif
