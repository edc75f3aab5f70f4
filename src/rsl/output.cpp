// Print outputs: the output contexts and their streams, rows staged for a
// sorted output, the events a row raises, the line buffer of each event and
// the writing of lines and pages (page length, trailer room, margins, page
// headers and trailers, need, newpage, retain).
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "dbihdr.h"
#include "ddict.h"
#include "defs.h"
#include "colio.h"
#include "korel.h"
#include "korprint.h"
#include "rslstages.h"
#include "rsldict.h"
#include "rsleval.h"
#include "rslio.h"
#include "rslrun.h"
// After the report headers: <fcntl.h> defines O_TRUNC, one of the opcodes' names.
#include <fcntl.h>
#include <sys/file.h>

namespace {

// One entry of a line. A column of -1 means no place of its own: the text follows whatever was
// printed before it.
struct PrintItem {
    int kind = 0;                // 0 text, 1 need mark, 2 new-page mark
    int column = -1;
    int need = 0;
    std::string text;
    bool null = false;
    int width = 0;
};

// The number counts from the next line to be printed, not from the top of the event, and drops by
// one with each line written. The current index is the item added last, after which an item
// without a column goes.
struct PrintLine {
    int number = 1;
    std::vector<PrintItem> items;
    int current = -1;
};

// Collects what an event prints until flush_event writes it. The lines list holds only lines that
// have items; gaps in the numbers come out as blank lines or as fixed text of the form.
struct LineBuffer {
    int next = 1;
    int retain = 0;
    int before = 0, after = 0;
    std::vector<PrintLine> lines;   // in increasing line number
    int current = -1;
    const Subform *form = nullptr;  // the event's subform: its fixed text around the values
    int printed = 0;                // lines of the event written
};

// Shared by all contexts with the same kind, name and title, so their lines and page position run
// on together. The line is the one to be written next, counted from 1.
struct Stream {
    int kind = 0;                // 0 file, 1 printer
    std::string name, title;
    int line = 1;
    int page_length = 0;
    FILE *file = nullptr;
    bool is_null = false;
    std::string path;
    std::string temp;            // a file stream's lines until it is closed whole
};

mode_t current_umask()
{
    // The mask can only be read by setting it, so the old value is put back at once.
    const mode_t m = umask(0);
    umask(m);
    return m;
}

// One output declaration writing to one name and title. It frees its saved record itself, which is
// why copying is ruled out: two copies would free the same record.
struct Context {
    OutputDecl *output = nullptr;
    std::string name, title;
    long rows = 0;
    RecFile *staging = nullptr;
    PrintLayout layout{};
    Rval *saved = nullptr;            // the record as the last row left it, of saved_type
    const RslType *saved_type = nullptr;
    LineBuffer body, headtrail;
    bool in_headtrail = false;
    int trailer_reserve = 0;
    Stream *stream = nullptr;

    Context() = default;
    Context(const Context &) = delete;
    Context &operator=(const Context &) = delete;
    ~Context() { rval_free(saved, saved_type); }
};

// Owns the contexts and streams through pointers, so the plain pointers kept to them stay valid
// when the vectors grow. It is replaced whole by ou_init and at the end of ou_end.
struct OutputState {
    std::vector<std::unique_ptr<Context>> contexts;
    std::vector<std::unique_ptr<Stream>> streams;
    Context *current = nullptr;
    const EventEntry *entry = nullptr;
    int event = -1;
    bool tiretain = false;
    bool pending_break = false;
    bool immediate = false;
    bool after_group_ran = false;   // page trailers show the previous row
    bool in_after_group = false;
    std::map<std::string, std::string> user_papers;   // RWMAP: each printer name asked, as mapped
};
thread_local OutputState t_out;
// Kept outside OutputState so that ou_init and ou_end do not clear an opener that was set earlier.
thread_local FILE *(*t_printer_opener)(const char *, const char *, int *) = nullptr;

struct SpoolJob {
    FILE *file;
    int channel, id;
};
thread_local std::vector<SpoolJob> t_spools;

// The spool job of a printer stream, taken off the list while its file is
// still open: the file pointer is the job's only name.
bool take_spool(FILE *file, SpoolJob &job)
{
    for (size_t i = 0; i < t_spools.size(); i++)
        if (t_spools[i].file == file) {
            job = t_spools[i];
            t_spools.erase(t_spools.begin() + (long)i);
            return true;
        }
    return false;
}

// The spool job of a printer stream is recorded once its lines are closed.
void ou_closespool(const SpoolJob &job, const std::string &name)
{
    if (spoolcl(job.channel, job.id) != 0)
        rsl_runerror(0, "print spooler: close failure for `%s' (%s)", name.c_str(), prt_last_failure());
}

// A printed report goes to a spool file, not the terminal: the user is
// told where it is (on stderr: standard output is the report's own).
void tell_spool_file(int id)
{
    char path[1024];
    if (spool_path(id, path, sizeof path) == 0) std::fprintf(stderr, "rsl: report printed to %s\n", path);
}

// Side 0 is the top margin and side 1 the bottom one; a negative value counts as no margin.
int margin(const Context &c, int side) { return c.layout.margins[side] < 0 ? 0 : c.layout.margins[side]; }

int lines_left(const Context &c)
{
    return c.stream->page_length - c.trailer_reserve - margin(c, 1) - c.stream->line;
}

void stream_write(Context &c, const std::string &text)
{
    // Nothing is written for a null output, but the callers go on counting its lines.
    if (c.stream->is_null || !c.stream->file) return;
    if (std::fwrite(text.data(), 1, text.size(), c.stream->file) != text.size())
        rsl_runerror(0, "output file : write failure for `%s' (%s)", c.stream->name.c_str(), std::strerror(errno));
}

// Page headers and trailers have a buffer of their own, because they can run in the middle of
// writing a body event whose lines are still waiting.
LineBuffer &buffer_of(Context &c) { return c.in_headtrail ? c.headtrail : c.body; }

void put_newlines(Context &c, int count)
{
    // flush_event can pass a count that a page end has reduced to nothing.
    if (count <= 0) return;
    buffer_of(c).next += count;
    c.stream->line += count;
    stream_write(c, std::string((size_t)count, '\n'));
}

void run_event(Context &c, int event, const EventEntry *e, bool previous_view);
void raise_event(Context &c, int event, bool force);

void page_head(Context &c)
{
    const bool was = c.in_headtrail;
    // Sends the header's lines to the other buffer and keeps flush_event from breaking the page
    // while a header is being written. The old value is put back rather than false.
    c.in_headtrail = true;
    put_newlines(c, margin(c, 0));
    raise_event(c, 1, true);
    c.in_headtrail = was;
    if (lines_left(c) < 0 && c.stream->page_length > 0) c.stream->line = c.stream->line % c.stream->page_length;
}

void page_foot(Context &c)
{
    const bool was = c.in_headtrail;
    c.in_headtrail = true;
    raise_event(c, 6, true);
    c.in_headtrail = was;
    stream_write(c, "\f");
    c.stream->line = 1;
}

// Ends the page with its trailer and starts the next with its header; the final break of a stream
// has no next page and leaves the header out.
void new_page(Context &c, bool final)
{
    t_out.pending_break = false;
    t_out.immediate = false;
    // Blank lines push the trailer down to the foot of the page; without a trailer the form feed
    // alone ends it.
    if (c.trailer_reserve > 0) {
        const int left = lines_left(c);
        if (left > 0) put_newlines(c, left);
    }
    page_foot(c);
    if (!final) page_head(c);
}

bool printer(const Context &c) { return c.stream->kind == 1; }

// The files of streams not yet closed whole. Kept outside the thread's
// output state and never destroyed: the exit handler that removes them runs
// after the thread's own objects are gone.
std::mutex g_unfinished_lock;
std::vector<std::string> &unfinished()
{
    static std::vector<std::string> *files = new std::vector<std::string>();
    return *files;
}

void forget_unfinished(const std::string &path)
{
    std::lock_guard<std::mutex> hold(g_unfinished_lock);
    std::vector<std::string> &files = unfinished();
    // A printer stream passes an empty path, which matches no entry.
    for (size_t i = 0; i < files.size(); i++)
        if (files[i] == path) {
            files.erase(files.begin() + (long)i);
            break;
        }
}

// A run that ends before its files are closed (a run-time error) leaves no
// unfinished file behind.
void remove_unfinished()
{
    std::lock_guard<std::mutex> hold(g_unfinished_lock);
    // Files already renamed into place were taken off the list by forget_unfinished and are not
    // touched.
    for (const std::string &f : unfinished()) unlink(f.c_str());
    unfinished().clear();
}

// The name at a place of a list of names of 10 characters, without its
// trailing blanks.
std::string trimmed_slot(const std::string &list, int place)
{
    // Slots have a fixed width: place 2 covers characters 20 to 29. A place beyond the end gives
    // an empty name.
    const size_t at = (size_t)place * 10;
    std::string name = at < list.size() ? list.substr(at, 10) : std::string();
    while (!name.empty() && (name.back() == ' ' || name.back() == '\0')) name.pop_back();
    return name;
}

// The temporaries are named apart from anything else beside the output (a
// plain "<name>.XXXXXX" would take the user's "<name>.backup" for one).
constexpr char kTemporaryMark[] = ".unfinished-";

// A stream's temporary holds a lock on itself while it is written (taken
// from the system with its descriptor, so a run killed by any signal lets go
// of it): one whose lock can be taken belongs to no live run and is what a
// killed run of the same output left.
bool temporary_of(const std::string &entry, const std::string &base)
{
    const std::string prefix = base + kTemporaryMark;
    // For "sales" this accepts "sales.unfinished-aB3xYz": the mark and then exactly the six
    // characters that mkostemp fills in.
    if (entry.size() != prefix.size() + 6 || entry.compare(0, prefix.size(), prefix) != 0) return false;
    return std::all_of(entry.begin() + (long)prefix.size(), entry.end(), [](char ch) { return std::isalnum((unsigned char)ch) != 0; });
}

// A name can be given to another file in the meantime; device and inode together tell whether it
// is still the same one.
bool same_file(const struct stat &a, const struct stat &b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

void remove_abandoned(const std::string &path)
{
    const size_t slash = path.rfind('/');
    // The directory of "out/a" is "out", of "/a" it is "/", and a bare name stands for the current
    // directory.
    const std::string dir = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    const std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
    DIR *d = opendir(dir.c_str());
    if (!d) return;
    while (const dirent *e = readdir(d)) {
        if (!temporary_of(e->d_name, base)) continue;
        const std::string file = dir + "/" + e->d_name;
        // A symbolic link is refused, and O_NONBLOCK keeps the open from waiting on a pipe with no
        // writer; fstat then lets only regular files through.
        const int fd = open(file.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
        if (fd < 0) continue;
        struct stat held{}, named{};
        // A live run holds the lock, so the attempt fails at once and its file stays. The name is
        // compared after the lock is held, since the file may have been renamed or replaced
        // between the open and the lock; only then is it removed.
        if (fstat(fd, &held) == 0 && S_ISREG(held.st_mode) && flock(fd, LOCK_EX | LOCK_NB) == 0 &&
            stat(file.c_str(), &named) == 0 && same_file(held, named))
            unlink(file.c_str());
        close(fd);
    }
    closedir(d);
}

// A temporary made and locked; made again when another run's clearing took
// it between the two.
int make_temporary(const std::string &path, std::string &temp)
{
    // The name is built anew each time because mkostemp overwrites the X characters.
    for (int attempt = 0; attempt < 8; attempt++) {
        temp = path + kTemporaryMark + "XXXXXX";
        const int fd = mkostemp(temp.data(), O_CLOEXEC);   // a command the report runs holds no lock of it
        if (fd < 0) return -1;
        struct stat held{}, named{};
        // The descriptor is returned open: the lock lasts only as long as it does.
        if (flock(fd, LOCK_EX) == 0 && fstat(fd, &held) == 0 && stat(temp.c_str(), &named) == 0 && same_file(held, named))
            return fd;
        close(fd);
    }
    // open_stream reports errno, and the last failed comparison need not have set one.
    errno = EEXIST;
    return -1;
}

// The fixed text of a form line from column `from` (1..), `count` columns or
// to its end (trailing blanks dropped).
std::string fixed_part(const std::string *fixed, int from, int count)
{
    // A negative count means the rest of the line. Outside the text a counted part is all blanks,
    // so the columns still line up; "ab" from column 2 for 4 gives "b" and three blanks.
    if (!fixed || from < 1 || (size_t)from > fixed->size()) return count < 0 ? "" : std::string((size_t)count, ' ');
    std::string part = fixed->substr((size_t)from - 1, count < 0 ? std::string::npos : (size_t)count);
    if (count < 0) {
        while (!part.empty() && part.back() == ' ') part.pop_back();
    } else if ((int)part.size() < count) {
        part.append((size_t)count - part.size(), ' ');
    }
    return part;
}

// Writes one line from left to right. The counter is the next free column; a page break in the
// middle sets it back to 1 and the remaining items go on from there on the new page.
void print_items(Context &c, PrintLine &line, const std::string *fixed)
{
    int counter = 1;
    bool wrote = false;
    std::string out;
    auto flush_out = [&]() {
        stream_write(c, out);
        out.clear();
    };
    for (size_t i = 0; i < line.items.size(); i++) {
        PrintItem &item = line.items[i];
        if (item.kind == 1) {
            t_out.immediate = true;
            // One line fits when lines_left is 0, hence the minus one: a need of 3 is met by 2.
            // Outputs that are not printers have no pages and skip the mark.
            if (lines_left(c) >= item.need - 1 || !printer(c)) continue;
            // Ends the current line before the break and counts it, so that new_page works out the
            // trailer's place from the right line.
            out += "\n";
            flush_out();
            c.stream->line++;
            buffer_of(c).next++;
            new_page(c, false);
            counter = 1;
            wrote = false;
            continue;
        }
        if (item.kind == 2) {
            if (!printer(c)) continue;
            // Text already on the line is ended first; a mark at the start of a line adds no blank
            // line.
            if (wrote) {
                out += "\n";
                flush_out();
                c.stream->line++;
                buffer_of(c).next++;
            }
            wrote = false;
            // Immediate is set once a need mark was met or a group changed. Otherwise the break
            // waits for the next body event, where flush_event carries it out.
            if (t_out.immediate) new_page(c, false);
            else t_out.pending_break = true;
            counter = 1;
            continue;
        }
        // The gap up to the item's column is filled from the form's fixed text, or with blanks. An
        // item whose column was already passed simply follows on.
        if (item.column > 0 && item.column > counter) {
            out += fixed_part(fixed, counter, item.column - counter);
            counter = item.column;
        }
        int next_column = -1;
        // Looks past need and new-page marks for the next text, whose column limits the width of
        // this one.
        for (size_t j = i + 1; j < line.items.size(); j++)
            if (line.items[j].kind == 0) {
                next_column = line.items[j].column;
                break;
            }
        // With the counter at 5 and the next text at column 10, a width of 5 fits exactly and 7
        // does not. The marker is printed whole, so the counter moves by its 8 characters. When
        // the next text has no column of its own there is no limit.
        if (next_column > 0 && next_column < counter + item.width) {
            out += "**OVFL**";
            counter += 8;
        } else {
            out += item.null ? "**NULL**" : item.text;
            counter += item.null ? 8 : item.width;
        }
        wrote = true;
    }
    // The form's text after the last value; trailing blanks are dropped, so an empty rest does not
    // make a line by itself.
    const std::string rest = fixed_part(fixed, counter, -1);
    if (!rest.empty()) {
        out += rest;
        wrote = true;
    }
    // A line that held nothing but marks gets no line end and is not counted.
    if (wrote) {
        out += "\n";
        flush_out();
        c.stream->line++;
        buffer_of(c).next++;
    } else {
        flush_out();
    }
}

void print_line(Context &c, LineBuffer &b)
{
    const std::string *fixed = b.form && b.printed < (int)b.form->text.size() ? &b.form->text[(size_t)b.printed] : nullptr;
    b.printed++;
    if (b.lines.empty() || b.lines.front().number != 1) {
        PrintLine none;
        if (fixed && !fixed_part(fixed, 1, -1).empty()) print_items(c, none, fixed);
        else put_newlines(c, 1);
    } else {
        PrintLine line = std::move(b.lines.front());
        b.lines.erase(b.lines.begin());
        print_items(c, line, fixed);
    }
    for (PrintLine &l : b.lines) l.number--;
    b.current = -1;
}

// Writes the event's blank lines before, its own lines and the blank lines after, breaking the
// page where needed. Lines held back by retain stay in the buffer, renumbered from 1, and the next
// event adds to them.
void flush_event(Context &c)
{
    if (t_out.pending_break && printer(c) && !c.in_headtrail) new_page(c, false);
    LineBuffer &b = buffer_of(c);
    // A block with a subform is at least as high as the subform.
    const int e = std::max(b.lines.empty() ? 0 : b.lines.back().number, b.form ? b.form->height - b.printed : 0);
    // With 5 lines and a retain of 2, three are written now. A retain larger than the block holds
    // back all of it.
    int n = e - std::min(b.retain, e);
    int before = b.before, after = b.after;
    while (before + n + after > 0) {
        int g = 0;
        if (printer(c) && !c.in_headtrail) {
            // The body is full: the trailer goes out, the line falls back to 1, and the test
            // further down then writes the next header.
            if (lines_left(c) == -1) {
                page_foot(c);
                t_out.pending_break = false;
            } else {
                // Blank lines do not run over the page end: g is the number that would, and they
                // are dropped. If the last body line is 61 and the current one is 60, then 5
                // blanks give g = 5 + 60 - 62 = 3, and two are written.
                const int blank = before > 0 ? before : (n == 0 ? after : 0);
                g = std::max(0, blank + c.stream->line - (c.stream->page_length - c.trailer_reserve - margin(c, 1) + 1));
            }
            if (c.stream->line == 1) page_head(c);
        }
        if (before > 0) {
            put_newlines(c, before - g);
            before = 0;
        } else if (n == 0) {
            if (after < 1) break;
            put_newlines(c, after - g);
            after = 0;
        } else {
            print_line(c, b);
            n--;
        }
    }
    if (!t_out.tiretain) b.retain = 0;
    b.before = b.after = 0;
}

// Sets up the buffer for an event but leaves its lines alone: they are what the previous event
// retained.
void start_buffer(Context &c, const EventEntry *e)
{
    LineBuffer &b = buffer_of(c);
    b.next = 1;
    b.printed = 0;
    b.form = e && e->form && e->subform ? find_subform(e->form, e->subform) : nullptr;
    if (!t_out.tiretain) b.retain = 0;
}

// Runs an event's action, which fills the buffer, and then writes the buffer. It can be nested, as
// the writing may raise page headers and trailers, so the context, entry and event in force are
// saved and put back.
void run_event(Context &c, int event, const EventEntry *e, bool previous_view)
{
    if (!e || !e->action) return;
    Context *was_context = t_out.current;
    const EventEntry *was_entry = t_out.entry;
    const int was_event = t_out.event;
    t_out.current = &c;
    t_out.entry = e;
    t_out.event = event;
    start_buffer(c, e);
    RslSymbol *record = c.output->record;
    RslType *type = record->type;
    Rval *keep_current = nullptr, *keep_old = nullptr;
    if (previous_view) {
        keep_current = rval_dup(record->current, type);
        keep_old = rval_dup(record->old, type);
        // Shows the action the row before: current takes old, and only then does old take the one
        // saved earlier. The other order would lose the old record before it was copied.
        rval_copy(record->current, record->old, type);
        rval_copy(record->old, c.saved, type);
    }
    ex_stmt(e->action, event);
    // Restored before the flush, because a page break there runs header and trailer events that
    // choose their own view of the record.
    if (previous_view) {
        rval_copy(record->current, keep_current, type);
        rval_copy(record->old, keep_old, type);
    }
    flush_event(c);
    t_out.current = was_context;
    t_out.entry = was_entry;
    t_out.event = was_event;
}

bool group_changed(Context &c, const EventEntry *e)
{
    if (!e->group) return false;
    ValueHeap *heap = heap_current();
    HeapMark *mark = heap_mark(heap);
    // Wraps the group's expression in an O_OLD node made on the stack and compares that value with
    // the current one. Whatever the evaluation puts on the heap is released at once, so the check
    // costs no lasting memory per row.
    Rtree old{};
    old.op = O_OLD;
    old.type = e->group->type;
    old.pos = e->group->pos;
    old.u.kids.left = e->group;
    old.u.kids.right = nullptr;
    const bool differ = ev_differ(ev_expr(&old), ev_expr(e->group)) != 0;
    heap_release(heap, mark);
    (void)c;
    return differ;
}

// Numbers in the order of a report: 0 at the first row, 1 page header, 2 before group, 3 each row,
// 4 after group, 5 at the end and 6 page trailer. With force, group events run for all their
// entries whether or not a value changed.
void raise_event(Context &c, int event, bool force)
{
    if (event < 0 || event > 6) rsl_badcase("raise_event");
    if (t_out.tiretain && event != 0) c.body.retain = 0;
    const EventEntry *list = c.layout.events[event];
    if (event != 2 && event != 4) {
        if (!list) return;
        // These events belong to rows already passed. The last row's end event, a header raised
        // during an after-group event and a trailer raised after one ran would otherwise show the
        // new row's values.
        bool previous = event == 5 || (event == 1 && t_out.in_after_group) || (event == 6 && t_out.after_group_ran);
        if (event == 3) t_out.after_group_ran = false;
        run_event(c, event, list, previous);
        return;
    }
    // Before-group entries stand outermost first: the first that changed
    // starts the groups. After-group entries stand innermost first: the
    // walk goes on to the outermost that changed, so every group that
    // ended gets its after-group event, not only the innermost.
    int changed = -1, at = 0;
    for (const EventEntry *e = list; e; e = e->next, at++)
        if (group_changed(c, e)) {
            changed = at;
            if (event == 2) break;
        }
    if (changed < 0 && !force) return;
    if (event == 2) {
        t_out.after_group_ran = false;
        // When a group starts, a newpage in its event breaks at once instead of waiting.
        if (changed >= 0) t_out.immediate = true;
    }
    at = 0;
    // With three groups of which the middle one changed, both lists give position 1. After-group
    // runs entries 0 and 1, the innermost and the middle; before-group skips entry 0 and runs 1
    // and 2, the middle and the innermost.
    for (const EventEntry *e = list; e; e = e->next, at++) {
        if (event == 4) {
            if (!force && at > changed) break;
            t_out.in_after_group = true;
            run_event(c, 4, e, true);
            t_out.in_after_group = false;
            t_out.after_group_ran = true;
        } else {
            if (!force && at < changed) continue;
            run_event(c, 2, e, false);
        }
    }
}

std::string output_path(const std::string &name)
{
    // An absolute name is used as it stands. Others go to the directory under RWOUTPUTDD, or under
    // RWTRANSDD when that key is unset or empty.
    if (!name.empty() && name[0] == '/') return name;
    int status = 0;
    const char *dir = syskey("RWOUTPUTDD", 1 + 4, 0, &status);
    const char *key = status == 0 && dir && *dir ? "RWOUTPUTDD" : "RWTRANSDD";
    return rmc(buildpath(key, name.c_str()));
}

// A relative name may not climb out of the output directory.
bool climbs(const std::string &name)
{
    if (!name.empty() && name[0] == '/') return false;
    size_t at = 0;
    for (;;) {
        const size_t slash = name.find('/', at);
        // Compares whole parts: "a/../b" climbs, while "a..b" does not.
        const std::string part = name.substr(at, slash == std::string::npos ? std::string::npos : slash - at);
        if (part == "..") return true;
        if (slash == std::string::npos) return false;
        at = slash + 1;
    }
}

void open_stream(Context &c)
{
    Stream &s = *c.stream;
    prog_report("Spooling", "start");
    if (s.kind == 1) {
        // The opener stores the paper's length through the pointer; the page arithmetic depends on
        // it.
        s.file = t_printer_opener ? t_printer_opener(s.name.c_str(), s.title.c_str(), &s.page_length)
                                  : ou_openspool(s.name.c_str(), s.title.c_str(), &s.page_length);
        if (!s.file) rsl_runerror(0, "print spooler: open failure for (%s, %s)", s.name.c_str(), s.title.c_str());
        return;
    }
    s.page_length = 0;
    if (s.name == "nul" || s.name == "/dev/null") {
        // The mark tells ou_row that the stream is open although it has no file; without it each
        // row would open it again.
        s.is_null = true;
        s.file = nullptr;
        return;
    }
    if (climbs(s.name)) rsl_runerror(0, "output file : open failure for `%s' (a relative name may not contain `..')", s.name.c_str());
    s.path = output_path(s.name);
    // The lines go to a file of its own beside the named one, which takes
    // its name only when closed whole: a run stopped half-way leaves the
    // file of the run before, never half a report.
    remove_abandoned(s.path);
    std::string temp;
    const int fd = make_temporary(s.path, temp);
    s.file = fd >= 0 ? fdopen(fd, "w") : nullptr;
    if (!s.file) {
        // Kept before close, which may change errno.
        const int e = errno;
        if (fd >= 0) close(fd);
        rsl_runerror(0, "output file : open failure for `%s' (%s: %s)", s.name.c_str(), s.path.c_str(), std::strerror(e));
    }
    s.temp = temp;
    // mkostemp makes the file for its owner only. This gives it the rights of an ordinary new
    // file: with a mask of 022 they are 0644.
    fchmod(fd, 0666 & ~current_umask());
    std::lock_guard<std::mutex> hold(g_unfinished_lock);
    unfinished().push_back(s.temp);
    // One flag for the whole process, read and set under the lock, so the handler is registered
    // once even when several threads open files.
    static bool registered = false;
    if (!registered) {
        registered = true;
        std::atexit(remove_unfinished);
    }
}

// The place of a printer name in a list of names of 10 characters (the
// first `places`), or -1.
int place_in_list(const std::string &list, const std::string &name, int places)
{
    for (int i = 0; i < places; i++)
        if (trimmed_slot(list, i) == name) return i;
    return -1;
}

// The user's own paper type for a printer of the installation's list: the
// name at the same place in the user's row of "system_users", when not
// blank. The outcome: 0 mapped, -1 not a printer of the list, -2 the user's
// entry blank, -3 no row "system", -4 no row of the user.
int map_printer(const std::string &paper, std::string *mapped)
{
    constexpr int kPlaces = 26;   // the places of a runtime of one company
    RslDictTable t;
    rsldict_describe(&t, "system_users", "system_users");
    const std::string path = std::string(Get_mdpath()) + "/" + t.desc->descriptor;
    // Without a directory for the table nothing is opened, and the outcome stays -3.
    t.handle = *Get_mdpath() ? dbi_genopen(path.c_str(), t.desc->name, DBI_MODE_ENQUIRY, 0, 1) : -1;
    int outcome = -3;
    if (t.handle >= 0) {
        const ColumnDescription *list = rsldict_col(&t, "printer_names");
        const char *system[] = {"system"};
        if (rsldict_read(&t, system, 1) >= 0) {
            // The place is worked out before the user's row is read, because that read reuses the
            // same table record.
            const int place = place_in_list(rsldict_rawtext(&t, list), paper, kPlaces);
            const char *user[] = {ch_getuser()};
            if (place < 0) outcome = -1;
            else if (rsldict_read(&t, user, 1) < 0) outcome = -4;
            else if ((*mapped = trimmed_slot(rsldict_rawtext(&t, list), place)).empty()) outcome = -2;
            else outcome = 0;
        }
        rsldict_close(&t);
    } else {
        t.handle = -1;
    }
    std::free(t.row);
    db_undescribe(t.desc);
    return outcome;
}

// The paper type a printer stream uses: with RWMAP "y", the user's own one
// for a printer of the installation's list, worked out once per name and run.
std::string user_paper(const std::string &paper)
{
    int status = 0;
    const char *rwmap = syskey("RWMAP", 1, 0, &status);
    if (status != 0 || !rwmap || (*rwmap != 'y' && *rwmap != 'Y')) return paper;
    auto known = t_out.user_papers.find(paper);
    if (known != t_out.user_papers.end()) return known->second;
    std::string mapped;
    if (map_printer(paper, &mapped) != 0) mapped = paper;
    // A name without a mapping is remembered as itself, so the table is not read for it again.
    t_out.user_papers[paper] = mapped;
    return mapped;
}

int event_height(const EventEntry *e) { return e ? e->print_rows + e->header_rows + e->trailer_rows : 0; }

// Finds or makes the context for an output and its target. The name comes from a literal in the
// statement, then from the layout, then it is "normal"; the title is used for printers only.
Context *find_context(RslSymbol *symbol, Rtree *target)
{
    OutputDecl *out = static_cast<OutputDecl *>(symbol->owner);
    const PrintLayout *l = out->layout;
    std::string name, title;
    const Rtree *tname = target && target->op == O_PAPER ? target->u.kids.left : nullptr;
    const Rtree *ttitle = target && target->op == O_PAPER ? target->u.kids.right : nullptr;
    name = tname && tname->op == O_STR ? tname->u.text : l->name ? l->name : "normal";
    if (l->destination == 1) {
        title = ttitle && ttitle->op == O_STR ? ttitle->u.text : l->title ? l->title : "Report Output";
        // Mapped before the search, so two names that lead to the same paper share a context.
        name = user_paper(name);
    }
    for (auto &c : t_out.contexts)
        if (c->output == out && c->name == name && c->title == title) return c.get();
    auto c = std::make_unique<Context>();
    c->output = out;
    c->name = name;
    c->title = title;
    c->layout = *l;
    c->saved = rsl_rval_new(symbol->type, nullptr);
    c->saved_type = symbol->type;
    Stream *stream = nullptr;
    // Looks among the streams of all outputs, so two outputs that name the same file or printer
    // write to one stream.
    for (auto &s : t_out.streams)
        if (s->kind == l->destination && s->name == name && s->title == title) stream = s.get();
    if (!stream) {
        auto s = std::make_unique<Stream>();
        s->kind = l->destination;
        s->name = name;
        s->title = title;
        stream = s.get();
        t_out.streams.push_back(std::move(s));
    }
    c->stream = stream;
    const EventEntry *trailer = l->events[6];
    // The room kept free at the foot of each page: the trailer's own rows plus the blank lines
    // before and after it. A negative row count is taken as 0.
    c->trailer_reserve = trailer ? std::max<int>(trailer->print_rows, 0) + trailer->header_rows + trailer->trailer_rows : 0;
    (void)event_height;
    t_out.contexts.push_back(std::move(c));
    return t_out.contexts.back().get();
}

bool sorted_output(const PrintLayout &l) { return l.sort_flag || (l.order && !l.is_flag); }

// Takes one row through its events. The groups that ended come first, still showing the previous
// row, then the groups that start, then the row itself.
void ou_row(Context &c)
{
    RslSymbol *record = c.output->record;
    if (++c.rows % 10 == 0) {
        char text[32];
        std::snprintf(text, sizeof text, "%5ld", c.rows);
        prog_report("Records written", text);
    }
    // Opened by the first row, so an output that receives no rows creates no file and no spool
    // job.
    if (!c.stream->file && !c.stream->is_null) open_stream(c);
    // The first row has no group before it to end. It raises event 0 instead, and the forced event
    // 2 below starts every group.
    if (c.rows == 1) raise_event(c, 0, true);
    else raise_event(c, 4, false);
    raise_event(c, 2, c.rows == 1);
    t_out.after_group_ran = false;
    raise_event(c, 3, false);
    // Moves the history on by one row. The old record must be saved before it is overwritten; the
    // saved one is what previous_view shows as old.
    rval_copy(c.saved, record->old, record->type);
    rval_copy(record->old, record->current, record->type);
}

PrintLine &line_numbered(LineBuffer &b, int row)
{
    if (row < 0) {
        if (b.current >= 0) return b.lines[(size_t)b.current];
        row = 1;
    }
    size_t at = 0;
    while (at < b.lines.size() && b.lines[at].number < row) at++;
    // A new line is inserted in its place, which keeps the numbers increasing; print_line looks
    // only at the first one and flush_event takes the height from the last.
    if (at == b.lines.size() || b.lines[at].number != row) {
        PrintLine l;
        l.number = row;
        b.lines.insert(b.lines.begin() + (long)at, std::move(l));
    }
    b.current = (int)at;
    return b.lines[at];
}

void add_item(Context &c, int row, int column, PrintItem item)
{
    LineBuffer &b = buffer_of(c);
    PrintLine &line = line_numbered(b, row);
    item.column = column;
    size_t at;
    // Without a column the item goes right after the one added last. With a column it goes before
    // the first item that stands further right, so at an equal column the later item follows the
    // earlier one.
    if (column < 0) {
        at = line.current < 0 ? line.items.size() : (size_t)line.current + 1;
    } else {
        at = 0;
        while (at < line.items.size() && (line.items[at].column < 0 || line.items[at].column <= column)) at++;
    }
    line.items.insert(line.items.begin() + (long)at, std::move(item));
    line.current = (int)at;
}

int position_value(Rtree *node)
{
    if (!node) return -1;
    RslValue v = ev_expr(node);
    if (val_isnull(v)) return -1;
    const int32_t n = val_toint(v);
    // A position that is missing, null or below 1 means "not given", and line_numbered and
    // add_item read -1 that way.
    return n < 1 ? -1 : n;
}

int count_value(RslValue v)
{
    if (val_isnull(v)) return 0;
    const int32_t n = val_toint(v);
    return n < 1 ? 0 : n;
}

// Guards the statements that make sense only in a body event and returns that event's context.
Context &page_statement(const char *word)
{
    if (!t_out.current) rsl_runerror(0, "cannot use `%s' outside output events", word);
    if (t_out.current->in_headtrail) rsl_runerror(0, "cannot use `%s' in header or trailer events", word);
    return *t_out.current;
}

} // namespace

int page_length_of(int first, int second)
{
    // The second count wins when it is positive, so 60 and 72 give 72. Otherwise the two are
    // added: 70 and -4 give 66. A result below 1 is replaced by 66.
    const int n = second >= 1 ? second : first + second;
    return n < 1 ? 66 : n;
}

void ou_set_printer_opener(FILE *(*open)(const char *paper, const char *title, int *page_length)) { t_printer_opener = open; }

void ou_init(RslProgram *)
{
    t_out = OutputState{};
}

void ou_write(RslSymbol *stream, Rtree *target)
{
    OutputDecl *out = static_cast<OutputDecl *>(stream->owner);
    if (!out) rsl_badcase("ou_write");
    if (out->kind == 1) {
        tr_write(stream);
        rval_copy(stream->old, stream->current, stream->type);
        return;
    }
    if (out->kind != 0) rsl_badcase("ou_write");
    t_out.tiretain = std::getenv("TIRETAIN") != nullptr;
    Context *c = find_context(stream, target);
    // Rows of a sorted output are only staged here and raise their events in ou_end; the others
    // are printed at once.
    if (sorted_output(c->layout)) {
        if (!c->staging) c->staging = rf_open(stream->type);
        rf_write(c->staging, stream->current);
    } else {
        ou_row(*c);
    }
    // The next row's group checks compare with this copy.
    rval_copy(stream->old, stream->current, stream->type);
}

// Prints the staged rows, ends the groups and the report of each context, and then closes the
// streams. Closing waits for a loop of its own because several contexts can share a stream.
void ou_end(void)
{
    for (auto &cp : t_out.contexts) {
        Context &c = *cp;
        RslSymbol *record = c.output->record;
        if (c.staging) {
            rf_sort(c.staging, c.layout.order);
            // The records still hold the last row staged; cleared, the first sorted row does not
            // see it as its previous one.
            rval_tonull(record->current, record->type);
            rval_tonull(record->old, record->type);
            ValueHeap *heap = heap_current();
            while (!rf_eof(c.staging)) {
                // Frees after each row what its events put on the heap, so memory does not grow
                // with the number of rows.
                HeapMark *mark = heap_mark(heap);
                rf_read(c.staging, record->current);
                ou_row(c);
                heap_release(heap, mark);
            }
            rf_close(c.staging);
            c.staging = nullptr;
        }
        if (c.rows > 0) {
            raise_event(c, 4, true);
            raise_event(c, 5, true);
        }
    }
    for (auto &cp : t_out.contexts) {
        Context &c = *cp;
        Stream &s = *c.stream;
        // Skips a null output, a stream that was never opened, and one already closed through
        // another context.
        if (!s.file) continue;
        if (s.kind == 1) new_page(c, true);
        FILE *file = s.file;
        SpoolJob job{};
        // Taken before fclose, as the file pointer is the only way to find the job.
        const bool spooled = s.kind == 1 && take_spool(file, job);
        // The lines must have reached the disk before the file gets its final name. The tests stop
        // at the first failure, but the file is closed in either case.
        const bool failed = std::fflush(file) != 0 || std::ferror(file) || fsync(fileno(file)) != 0;
        const int closed = std::fclose(file);
        s.file = nullptr;
        if (failed || closed != 0) {
            if (!s.temp.empty()) unlink(s.temp.c_str());
            // Taken off the list once removed, so the exit handler does not delete that name
            // again.
            forget_unfinished(s.temp);
            rsl_runerror(0, "output file : write failure for `%s' (%s)", s.name.c_str(), s.path.c_str());
        }
        // The rename puts the new report in place of the former file in one step.
        if (!s.temp.empty() && std::rename(s.temp.c_str(), s.path.c_str()) != 0) {
            const int e = errno;
            unlink(s.temp.c_str());
            forget_unfinished(s.temp);
            rsl_runerror(0, "output file : write failure for `%s' (%s: %s)", s.name.c_str(), s.path.c_str(), std::strerror(e));
        }
        forget_unfinished(s.temp);
        s.temp.clear();
        // The job is closed after its file, when all lines are in it.
        if (spooled) {
            ou_closespool(job, s.name);
            tell_spool_file(job.id);
        }
        prog_report("Spooling", "done");
    }
    t_out = OutputState{};
    tr_closeall();
}

void ou_print_item(Rtree *statement, RslValue value, int)
{
    // Outside an output event the value goes straight to standard output, one per line.
    if (!t_out.current) {
        prval(stdout, &value.cell, value.type);
        std::fputc('\n', stdout);
        std::fflush(stdout);
        return;
    }
    Context &c = *t_out.current;
    Rtree *position = statement->u.kids.left;
    if (position && position->op == O_FIELD) {
        // The value goes to every place of the field in the event's subform;
        // without a subform (or such a field) it prints nothing.
        const Subform *form = buffer_of(c).form;
        if (!form) return;
        std::string text;
        if (value.type->kind != VK_VOID && !val_isnull(value)) {
            RslValue t = value.type->kind == VK_STRING ? value : ev_clip(value);
            text = val_isnull(t) ? "" : t.cell.text;
        }
        for (const FormField &f : form->fields) {
            if (f.name != position->u.kids.left->u.text) continue;
            PrintItem item;
            item.text = form_value(f, text);
            // Counted in display columns, as the form's places are, so a character of several
            // bytes takes up only the room it shows.
            item.width = (int)utf8_columns(item.text.data(), item.text.size());
            add_item(c, f.line, f.column, std::move(item));
        }
        return;
    }
    if (!position) return;
    if (position->op != O_ROWCOL) rsl_badcase("ou_print");
    const int row = position_value(position->u.kids.left);
    const int column = position_value(position->u.kids.right);
    PrintItem item;
    if (value.type->kind == VK_VOID || val_isnull(value)) {
        // A width of 0 keeps print_items from reporting an overflow for a null; the marker's own 8
        // columns are counted when it is printed.
        item.null = true;
        item.width = 0;
    } else {
        RslValue text = value.type->kind == VK_STRING ? value : ev_clip(value);
        item.text = val_isnull(text) ? "" : text.cell.text;
        item.width = (int)item.text.size();
    }
    add_item(c, row, column, std::move(item));
}

void ou_headtrail(int op, RslValue value)
{
    if (op != O_HEADER && op != O_TRAILER) rsl_badcase("ou_headtrail");
    if (!t_out.current) rsl_runerror(0, "cannot use `%s' outside output events", op == O_HEADER ? "header" : "trailer");
    // Allowed in header and trailer events too, where it sets that buffer. A second call in the
    // same event replaces the count.
    LineBuffer &b = buffer_of(*t_out.current);
    (op == O_HEADER ? b.before : b.after) = count_value(value);
}

void ou_retain(RslValue value) { page_statement("retain").body.retain = count_value(value); }

// Adds a mark, not a break: only when print_items reaches it is the room on the page known.
void ou_need(RslValue value)
{
    Context &c = page_statement("need");
    PrintItem item;
    item.kind = 1;
    item.need = count_value(value);
    // Without row and column the mark follows the item added last, so it takes effect at that
    // point of the line.
    add_item(c, -1, -1, std::move(item));
}

void ou_newpage(void)
{
    Context &c = page_statement("newpage");
    PrintItem item;
    item.kind = 2;
    add_item(c, -1, -1, std::move(item));
}

// Reads the page length of the paper, opens a spool job and returns the file for its lines. An
// unknown paper type ends in a run-time error before any job is opened.
FILE *ou_openspool(const char *paper, const char *title, int *page_length)
{
    RslDictTable t;
    t.desc = db_describe("rw_paper_type", 0);
    if (!t.desc) rsl_fatal(1, "failed to open the paper-type file");
    t.row = db_recfor(t.desc);
    rsldict_open(&t);
    const char *parts[] = {paper};
    const int status = rsldict_read(&t, parts, 1);
    auto count = [&](const char *column) {
        Rval cell{};
        col_read_value(rsldict_col(&t, column), t.row, &cell);
        return cell.number == RSL_NULL_NUMBER ? 0 : (int)cell.number;
    };
    // Read while the row is still there; the table is closed and the row freed just below, before
    // the status is reported.
    const int first = status < 0 ? 0 : count("lines_1");
    const int second = status < 0 ? 0 : count("lines_2");
    rsldict_close(&t);
    std::free(t.row);
    db_undescribe(t.desc);
    if (status < 0) rsl_runerror(0, "print spooler: unknown paper type `%s'", paper);
    *page_length = page_length_of(first, second);
    int channel = -1, id = 0;
    if (spoolopn(0, title, &channel, &id, rsl_report_name() ? rsl_report_name() : "") != 0)
        rsl_runerror(0, "print spooler: open failure for (%s, %s)", paper, title);
    char path[1024];
    FILE *file = spool_path(id, path, sizeof path) == 0 ? std::fopen(path, "w") : nullptr;
    if (!file) rsl_runerror(0, "print spooler: open failure for (%s, %s)", paper, title);
    // Remembered until ou_end, which finds the job by this file pointer to close it.
    t_spools.push_back(SpoolJob{file, channel, id});
    return file;
}
