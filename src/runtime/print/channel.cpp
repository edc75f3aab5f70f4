// A print channel: the forms in use on one output and its page position.
// Pages break before a block that would pass the page end; the page header
// is written when a page receives its first line, so a report never ends
// with a header alone on an empty page.
#include "print_internal.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <unistd.h>

namespace prt {

Channel::Channel(int id, FILE *out, std::string path, bool system)
    : id_(id), out_(out), path_(std::move(path)), system_(system)
{
    if (system_) page_length_ = 0; // the system log is one endless page
}

Channel::~Channel()
{
    if (out_) std::fclose(out_);
}

void Channel::select(const Form &form)
{
    forms_.erase(std::remove(forms_.begin(), forms_.end(), &form), forms_.end());
    forms_.push_back(&form);
    if (page_length_ < 0 && form.page_length > 0) page_length_ = form.page_length;
}

bool Channel::drop(const std::string &name)
{
    auto it = std::find_if(forms_.begin(), forms_.end(),
                           [&](const Form *f) { return f->name == name; });
    if (it == forms_.end()) return false;
    if (repeat_) {
        for (const Block &b : (*it)->blocks)
            if (&b == repeat_) end_repeat();
    }
    forms_.erase(it);
    return true;
}

const Block *Channel::find_block(const std::string &name, const Form **owner) const
{
    for (auto it = forms_.rbegin(); it != forms_.rend(); ++it) {
        if (const Block *b = (*it)->find(name)) {
            if (owner) *owner = *it;
            return b;
        }
    }
    return nullptr;
}

void Channel::set_header(const Block &block, FieldValues values)
{
    header_ = block;
    header_values_ = std::move(values);
}

void Channel::fail(const std::string &why)
{
    if (failed_) return;
    failed_ = true;
    failure_ = "cannot write " + path_ + ": " + why;
    report_failure(failure_);
}

void Channel::write_line(const std::string &text)
{
    if (failed_ || !out_) return;
    if (form_feed_due_) {
        std::fputc('\f', out_);
        form_feed_due_ = false;
    }
    std::fputs(text.c_str(), out_);
    std::fputc('\n', out_);
    ++lines_;
    if (std::ferror(out_)) fail(std::strerror(errno));
}

bool Channel::flush()
{
    if (!failed_ && out_ && std::fflush(out_) != 0) fail(std::strerror(errno));
    return !failed_;
}

void Channel::start_page()
{
    if (page_started_) return;
    if (pages_ > 0) form_feed_due_ = true;
    page_started_ = true;
    ++pages_;
    lines_ = 0;
    if (header_)
        for (const std::string &line : render(*header_, header_values_, pages_)) write_line(line);
}

void Channel::end_page()
{
    end_repeat();
    page_started_ = false;
    lines_ = 0;
}

void Channel::end_repeat()
{
    if (!repeat_) return;
    int rest = repeat_->repeat - repeat_used_;
    repeat_ = nullptr;
    repeat_used_ = 0;
    for (int i = 0; i < rest; ++i) write_line("");
}

int Channel::print(const Block &block, const FieldValues &values, bool &page_full)
{
    page_full = false;
    if (repeat_ && repeat_ != &block) end_repeat();
    if (block.repeat > 0 && repeat_ == &block && repeat_used_ + block.height() > block.repeat) {
        page_full = true;
        return -1;
    }
    int length = page_length();
    if (page_started_ && length > 0 && lines_ + block.height() > length) {
        page_full = true;
        end_page();
    }
    start_page();
    if (block.repeat > 0 && repeat_ != &block) {
        repeat_ = &block;
        repeat_used_ = 0;
    }
    for (const std::string &line : render(block, values, pages_)) write_line(line);
    if (repeat_ == &block) repeat_used_ += block.height();
    return 0;
}

void Channel::blank_lines(int count)
{
    end_repeat();
    int length = page_length();
    for (int i = 0; i < count; ++i) {
        if (page_started_ && length > 0 && lines_ >= length) break; // never carried to a new page
        start_page();
        write_line("");
    }
}

bool Channel::close()
{
    end_page();
    bool ok = flush();
    // A report said to be written is on the disk: a write the kernel could
    // not carry out shows here, not later.
    if (ok && out_ && ::fsync(fileno(out_)) != 0 && errno != EINVAL) {
        fail(std::strerror(errno));
        ok = false;
    }
    if (out_ && std::fclose(out_) != 0 && ok) fail(std::strerror(errno));
    out_ = nullptr;
    return !failed_;
}

} // namespace prt
