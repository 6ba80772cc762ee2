// The switch's side of the test port's request/reply requests: which request codes a
// switch of each family answers, and the reply record each request gets. Pure functions
// of the switch's state, with no socket in sight; the session (TestPortSession) frames
// and sends what these build. The link test is a stream, not a request, and lives in the
// session.
#ifndef SWSIM_TESTREQUESTS_H
#define SWSIM_TESTREQUESTS_H

#include <string>

#include "Fault.h"
#include "Switch.h"

namespace swsim {

// The request code's name ("KX_TEST_GET_UPTIME"), or "unknown request".
const char *testRequestName(int code);

// Whether a switch of the family answers the code: kx 0-16, jw 0-4, 9-11 and 36.
bool answersTestRequest(Family family, int code);

// Restricts a test-port fault to requests of code, as `fault test-port KIND CODE` asks:
// false with a message when the fault acts before any request is read or a switch of the
// family does not answer the code.
bool tieFaultToCode(Family family, int code, Fault *fault, std::string *error);

struct TestAnswer {
    bool answered = false;  // false: unsupported code, the connection closes unanswered
    std::string reply;      // the reply record(s), without the length word
    bool reboot = false;    // the switch reboots once the reply is on its way
};

// Answers one request record (its framed bytes, 1 to 8192 of them; missing fields read
// as 0) and applies what it changes to the switch. A reboot is left to the caller.
TestAnswer answerTestRequest(Switch &sw, const std::string &request);

}  // namespace swsim

#endif
