// The print calls: channels, forms, blocks and numbered fields.
#include <cerrno>
#include <cstdarg>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

#include "defs.h"
#include "korel.h"
#include "rtfiles.h"
#include "korprint.h"
#include "print_internal.h"

namespace prt {
namespace {

// One entry of the numbered field table, filled by usefield and read by numbered_values. An entry
// with an empty name counts as unset and is skipped when printing.
struct NumberedField {
    std::string name;
    int row = 1;
    // The caller's own memory, not a copy: it is read again at each printout, so it must stay
    // valid for as long as the number is in use. Null prints as an empty text.
    const char *buffer = nullptr;
    std::string format;
};

// Bounds how far usefield can grow the table, since one high number allocates all the entries
// below it.
constexpr int kMaxNumberedFields = 4096;

// What the print calls share between them. Channel ids start at 1, so 0 in current or system_id
// means there is none.
struct PrintState {
    std::map<int, std::unique_ptr<Channel>> channels;
    std::map<int, int> spool_ids;         // channel -> spool id
    std::map<int, std::string> descriptions;
    std::map<int, std::string> spool_failures;  // spool id -> why it is not whole
    int current = 0;
    int next_id = 1;
    int system_id = 0;
    // sysopen calls not yet matched by a sysclose; the log is closed when this falls to 0.
    int system_nest = 0;
    int before_system = 0;                // current channel when the log opened
    // -1 when the last print filled a page, else 0. It is separate from the status word, because a
    // full page is not a failure.
    int printerr = 0;
    std::vector<NumberedField> numbered;  // [0] unused
};

PrintState &state()
{
    static PrintState s;
    return s;
}

Channel *channel(int id)
{
    PrintState &s = state();
    // An id of 0 or less stands for the current channel. With no channel open that looks up 0,
    // which is never given out, so the result is nullptr.
    auto it = s.channels.find(id > 0 ? id : s.current);
    return it == s.channels.end() ? nullptr : it->second.get();
}

int succeed()
{
    Seterrcode(NOERROR);
    return 0;
}

int failure(const std::string &text)
{
    report_failure(text);
    return -1;
}

// A channel that failed was reported when it failed; later calls on it
// still answer ERROR.
int channel_result(bool ok)
{
    if (ok) return succeed();
    Seterrcode(ERROR);
    return -1;
}

// After a channel goes, the one opened last becomes current.
void forget_channel(int id)
{
    PrintState &s = state();
    s.channels.erase(id);
    s.spool_ids.erase(id);
    s.descriptions.erase(id);
    // Ids only grow and the map is ordered by id, so its last entry is the newest channel: with 1,
    // 2 and 4 open and current, closing 4 makes 2 current. Closing a channel that is not current
    // leaves the choice alone.
    if (s.current == id) s.current = s.channels.empty() ? 0 : s.channels.rbegin()->first;
}

int print_values(const std::string &block_name, const FieldValues &values)
{
    PrintState &s = state();
    // Cleared ahead of the checks, so a call that fails early does not leave the page-full mark of
    // an earlier print standing.
    s.printerr = 0;
    Channel *ch = channel(0);
    if (!ch) return failure("block " + block_name + ": no print channel open");
    const Block *block = ch->find_block(block_name);
    if (!block) return failure("block " + block_name + " is on no form in use on " + ch->path());
    bool page_full = false;
    int result = ch->print(*block, values, page_full);
    if (page_full) s.printerr = -1;
    // Reports reach the disk a page (or a printflush) at a time; the system
    // log line by line.
    const bool written = page_full || ch->system() ? ch->flush() : !ch->failed();
    // A failed write takes precedence over the result of print, but printerr keeps its page-full
    // mark.
    if (!written) return channel_result(false);
    Seterrcode(NOERROR);
    return result;
}

// count texts: field, value, ...; a null field name ends them early (an old
// caller's end mark) and a null or missing value is blank.
FieldValues pairs_to_values(const char *const *pairs, int count)
{
    FieldValues values;
    // count is the number of texts, not of pairs: "A", "1", "B" with count 3 gives A the value 1
    // and B a blank. A field named twice keeps its last value.
    for (int i = 0; pairs && i < count && pairs[i]; i += 2) {
        const char *value = i + 1 < count ? pairs[i + 1] : nullptr;
        values[field_key(pairs[i])] = value ? value : "";
    }
    return values;
}

FieldValues numbered_values(int count)
{
    PrintState &s = state();
    FieldValues values;
    // A count above the highest number set is cut to the table: with fields up to 3 set, the table
    // has 4 entries and a count of 10 reads 1 to 3.
    for (int n = 1; n <= count && n < static_cast<int>(s.numbered.size()); ++n) {
        const NumberedField &f = s.numbered[n];
        // Numbers that were skipped when the table grew have no name and print nothing.
        if (f.name.empty()) continue;
        // The buffer is read and formatted here, at print time, so a caller can bind its fields
        // once and just change the buffers between printouts.
        values[field_key(f.name, f.row)] = apply_format(f.buffer ? f.buffer : "", f.format);
    }
    return values;
}

int add_channel(FILE *out, const std::string &path, bool system)
{
    PrintState &s = state();
    // Ids are not handed out again after a close, so an old id finds no channel instead of
    // somebody else's.
    int id = s.next_id++;
    s.channels[id] = std::make_unique<Channel>(id, out, path, system);
    s.current = id;
    return id;
}

} // namespace
} // namespace prt

using namespace prt;

extern "C" {

int sysopen(void)
{
    PrintState &s = state();
    // The log is already open: count one more user and make it current again. before_system keeps
    // the channel noted by the outermost open.
    if (s.system_id) {
        ++s.system_nest;
        s.current = s.system_id;
        succeed();
        return s.system_id;
    }
    std::string company = company_dir(), error;
    if (company.empty()) return failure("system log: no company directory");
    if (!ensure_dir(company + "/log", error)) return failure("system log: " + error);
    std::string path = company + "/log/system.log";
    const int fd = rt_open_file(path.c_str(), O_WRONLY | O_APPEND);
    FILE *out = fd < 0 ? nullptr : ::fdopen(fd, "a");
    // When fdopen fails the descriptor still belongs to this function, so it has to be closed
    // here.
    if (!out && fd >= 0) ::close(fd);
    if (!out) return failure("cannot open " + path + ": " + std::strerror(errno));
    // Must come before add_channel, which makes the log the current channel.
    s.before_system = s.current;
    s.system_id = add_channel(out, path, true);
    s.system_nest = 1;
    succeed();
    return s.system_id;
}

int sysclose(void)
{
    PrintState &s = state();
    if (!s.system_id) return succeed();
    // After two sysopen calls the first sysclose brings the count from 2 to 1 and returns, with
    // the log still open.
    if (--s.system_nest > 0) return succeed();
    Channel *ch = channel(s.system_id);
    bool ok = ch->close();
    int back = s.before_system;
    forget_channel(s.system_id);
    s.system_id = 0;
    // The earlier channel may have been closed while the log was open; then the choice made by
    // forget_channel stands.
    if (s.channels.count(back)) s.current = back;
    return channel_result(ok);
}

int syscloseex(int flag)
{
    (void)flag;
    return sysclose();
}

int spoolopn(int spool_class, const char *title, int *channel_out, int *spool_id,
             const char *report_def)
{
    // Both results are set before anything can fail, so a failed open leaves channel -1 and spool
    // 0.
    if (channel_out) *channel_out = -1;
    if (spool_id) *spool_id = 0;
    SpoolRow row;
    row.spool_class = spool_class;
    row.title = title ? title : "";
    row.report_def = report_def ? report_def : "";
    row.program = getprog() ? getprog() : "";
    row.user = ch_getuser() ? ch_getuser() : "";
    std::string path, error;
    FILE *out = spool_create(row, path, error);
    if (!out) return failure("spool not opened: " + error);
    int id = add_channel(out, path, false);
    // This entry is what makes a channel a spool: spoolcl and printspc refuse a channel without
    // one.
    state().spool_ids[id] = row.id;
    if (channel_out) *channel_out = id;
    if (spool_id) *spool_id = row.id;
    return succeed();
}

int spoolcl(int channel_id, int spool_id)
{
    PrintState &s = state();
    int id = channel_id > 0 ? channel_id : s.current;
    auto sp = s.spool_ids.find(id);
    // A spool_id of 0 or less skips the match, so the channel alone decides; a positive one must
    // belong to that channel.
    if (sp == s.spool_ids.end() || (spool_id > 0 && sp->second != spool_id))
        return failure("spoolcl: channel " + std::to_string(channel_id) + " is not spool " +
                       std::to_string(spool_id));
    Channel *ch = channel(id);
    // Copied because forget_channel erases the map entry sp points to, while the number is still
    // needed for the messages after it.
    const int spool = sp->second;
    bool ok = ch->close();
    if (!ok) s.spool_failures[spool] = ch->failure();
    std::string error;
    // The index is updated even when the close failed, with !ok passed on to tell so. This must
    // precede forget_channel, which destroys the channel and drops the description.
    bool indexed = spool_finish(spool, ch->pages(), s.descriptions[id], !ok, error);
    forget_channel(id);
    if (!indexed) {
        // A cause recorded by the failed close is kept, as it came first.
        if (ok) s.spool_failures[spool] = "spool index: " + error;
        return failure("spool index: " + error);
    }
    return channel_result(ok);
}

int spoolfailed(int spool_id, char *cause, int size)
{
    PrintState &s = state();
    std::string why;
    auto done = s.spool_failures.find(spool_id);
    if (done != s.spool_failures.end()) why = done->second;
    // A spool still open has no recorded failure yet, so its channel is asked. A spool that is
    // neither open nor recorded answers 0, as not failed.
    for (const auto &open : s.spool_ids) {
        if (open.second != spool_id || !why.empty()) continue;
        Channel *ch = channel(open.first);
        if (ch && ch->failed()) why = ch->failure();
    }
    if (cause && size > 0) std::snprintf(cause, (size_t)size, "%s", why.c_str());
    return why.empty() ? 0 : 1;
}

int spoolready(char *cause, int size)
{
    std::string why;
    const std::string dir = prt::spool_dir();
    if (prt::company_dir().empty()) {
        why = "no company directory";
    } else if (std::string made; !prt::ensure_dir(dir, made)) {
        // The cause leads with the directory, as the file's does below.
        why = dir + ": " + made;
    } else {
        // The permission bits do not bind every user: a file made there does.
        const std::string probe = dir + "/.probe." + std::to_string(::getpid());
        // O_EXCL refuses a name that already exists, so the unlink below removes a file made by
        // this very call. The process id in the name keeps processes probing at the same time
        // apart.
        const int fd = ::open(probe.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0) {
            why = dir + ": " + std::strerror(errno);
        } else {
            ::close(fd);
            ::unlink(probe.c_str());
        }
    }
    if (cause && size > 0) std::snprintf(cause, (size_t)size, "%s", why.c_str());
    // The sense is the reverse of spoolfailed: 1 means ready and 0 means there is a cause.
    return why.empty() ? 1 : 0;
}

int printspc(int channel_id, const char *description)
{
    PrintState &s = state();
    int id = channel_id > 0 ? channel_id : s.current;
    if (!s.spool_ids.count(id)) return failure("printspc: channel " + std::to_string(id) + " is not a spool");
    // Held until spoolcl passes it to the index; a later call replaces it.
    s.descriptions[id] = description ? description : "";
    return succeed();
}

int useprint(const char *form, int channel_id)
{
    std::string name = form ? form : "";
    Channel *ch = channel(channel_id);
    if (!ch) return failure("form " + name + ": no print channel " + std::to_string(channel_id));
    std::string error;
    const Form *f = load_form(name, error);
    if (!f) return failure(error);
    ch->select(*f);
    // Choosing a form on a given channel also makes that channel current for the prints that
    // follow. A form that fails to load returns earlier and changes neither.
    state().current = ch->id();
    return succeed();
}

int prt_useform(const char *form)
{
    return useprint(form, 0);
}

int endprint(const char *form)
{
    std::string name = form ? form : "";
    PrintState &s = state();
    Channel *ch = channel(0);
    // The current channel is tried first, then the others in id order, stopping at the first one
    // that drops the form.
    if (ch && ch->drop(name)) return succeed();
    for (auto &entry : s.channels)
        if (entry.second->drop(name)) return succeed();
    return succeed(); // a form never selected has nothing to end
}

int prt_fieldwidth(const char *form, const char *field)
{
    std::string error;
    const Form *f = load_form(form ? form : "", error);
    const FieldSlot *slot = f && field ? f->field(field) : nullptr;
    // A null argument, an unknown form and an unknown field all give width 0, and the load error
    // is not passed on.
    return slot ? static_cast<int>(slot->width) : 0;
}

int printfld_texts(const char *block, const char *const *pairs, int count)
{
    FieldValues values = pairs_to_values(pairs, count);
    return print_values(block ? block : "", values);
}

int printhdx_texts(const char *block, const char *const *pairs, int count)
{
    FieldValues values = pairs_to_values(pairs, count);
    std::string name = block ? block : "";
    state().printerr = 0;
    Channel *ch = channel(0);
    if (!ch) return failure("page header " + name + ": no print channel open");
    const Block *b = ch->find_block(name);
    if (!b) return failure("page header " + name + " is on no form in use on " + ch->path());
    ch->set_header(*b, std::move(values));
    return succeed();
}

int usefield(int number, const char *field, int row, const char *buffer, const char *format)
{
    if (number < 1 || number > kMaxNumberedFields || !field)
        return failure("usefield: bad field number " + std::to_string(number));
    std::vector<NumberedField> &table = state().numbered;
    // One more than number, as entry 0 is unused: binding 7 in an empty table makes 8 entries,
    // with 1 to 6 unnamed.
    if (static_cast<int>(table.size()) <= number) table.resize(number + 1);
    table[number] = NumberedField{field, row < 1 ? 1 : row, buffer, format ? format : ""};
    return succeed();
}

int printout(const char *block, int count)
{
    return print_values(block ? block : "", numbered_values(count));
}

int newprintout(const char *block, int count)
{
    return printout(block, count);
}

// The arguments after count are accepted but not read.
int printblk(int channel_id, int count, ...)
{
    state().printerr = 0;
    Channel *ch = channel(channel_id);
    if (!ch) return failure("printblk: no print channel " + std::to_string(channel_id));
    ch->blank_lines(count);
    return channel_result(ch->flush());
}

int printflush(int channel_id)
{
    Channel *ch = channel(channel_id);
    if (!ch) return failure("printflush: no print channel " + std::to_string(channel_id));
    return channel_result(ch->flush());
}

int printpg(int channel_id)
{
    Channel *ch = channel(channel_id);
    if (!ch) return failure("printpg: no print channel " + std::to_string(channel_id));
    // The page is ended before the flush, so that whatever ending it puts out is written by this
    // same call.
    ch->end_page();
    return channel_result(ch->flush());
}

int scrollcr(void)
{
    Channel *ch = channel(0);
    if (!ch) return failure("scrollcr: no print channel open");
    ch->end_repeat();
    return channel_result(ch->flush());
}

int Getprinterr(void)
{
    return state().printerr;
}

int spool_list(SpoolEntry *out, int max)
{
    std::vector<SpoolRow> rows;
    std::string error;
    if (company_dir().empty()) return failure("spool list: no company directory");
    if (!spool_read_index(rows, error)) return failure("spool list: " + error);
    int n = 0;
    for (const SpoolRow &r : rows) {
        if (n >= max) break;
        SpoolEntry &e = out[n++];
        std::memset(&e, 0, sizeof e);
        e.spool_id = r.id;
        e.spool_class = r.spool_class;
        e.pages = r.pages;
        // incomplete is tested first, so a spool that was closed but is not whole shows 2, not 1.
        e.closed = r.incomplete ? 2 : r.closed ? 1 : 0;
        auto copy = [](char *dest, size_t size, const std::string &src) {
            // A text too long for its field is cut and still ends in a zero byte.
            std::snprintf(dest, size, "%s", src.c_str());
        };
        copy(e.user, sizeof e.user, r.user);
        copy(e.date, sizeof e.date, r.date);
        copy(e.time, sizeof e.time, r.time);
        copy(e.program, sizeof e.program, r.program);
        copy(e.title, sizeof e.title, r.title);
        copy(e.description, sizeof e.description, r.description);
        copy(e.report_def, sizeof e.report_def, r.report_def);
    }
    succeed();
    // The number of entries filled, at most max; rows beyond that are dropped without a sign to
    // the caller.
    return n;
}

int spool_path(int spool_id, char *buffer, size_t size)
{
    std::string path = spool_file(spool_id);
    // The ending zero needs room too: a path of 20 characters takes a size of 21. When it does not
    // fit, the buffer is left untouched.
    if (!buffer || path.size() + 1 > size) return -1;
    std::memcpy(buffer, path.c_str(), path.size() + 1);
    return 0;
}

} // extern "C"
