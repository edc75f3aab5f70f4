// A configured enquiry in a real terminal: enquiry argv[2] of the company in
// argv[1]; writes what RunEnquiry answered to argv[3] when it ends.
#include <string>

#include "audit_services.h"
#include "cwin.h"
#include "../../../support/tmux_program.h"

int main(int argc, char **argv)
{
    if (argc < 4) return 2;
    tmuxprog::work_in(argv[1]);
    blkscn();
    EnquiryCall call{};
    call.name = argv[2];
    call.mode = 'E';
    call.wait = 1;
    const int answer = RunEnquiry(&call);
    tmuxprog::finish(argv[3], "done " + std::to_string(answer));
    return 0;
}
