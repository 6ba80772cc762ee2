// One connection to a switch's test port (TCP 4002), from the key string to the close:
//
//   1. the 41-byte key string; a wrong key ends the connection unanswered;
//   2. one framed request: a 4-byte big-endian length (1 to 8192), then the record;
//   3. one framed reply of the size the client expects for that request code, or for
//      the jw port states a length word and n 60-byte records; an unsupported code ends
//      the connection unanswered;
//   4. then whatever the client sends (its farewell byte) is dropped until it closes.
//
// A request of type 12 with a length from 20 to 8192 starts the link test instead: that
// length is the message size, and every message of that size is echoed back without a
// length word, its received field holding the count of messages received so far.
//
// The switch's faults for the test port bend these steps (see Fault.h); wrong-length
// has no effect on the link test, whose echoes carry no length word.
#ifndef SWSIM_TESTPORTSESSION_H
#define SWSIM_TESTPORTSESSION_H

#include <functional>
#include <string>

#include "Connection.h"
#include "Fault.h"
#include "Switch.h"

namespace swsim {

class TestPortSession : public Connection {
public:
    TestPortSession(EventLoop &loop, int fd, std::string label, int recordFd, Switch &sw,
                    std::string key, std::function<void()> onReboot);

protected:
    void received() override;

private:
    enum class State { key, length, request, linkTest, done };

    bool takeKey();
    bool takeLength();
    bool takeRequest();
    void echoLinkMessages();
    void answer(const std::string &request, int code);
    void startLinkTest(std::string firstMessage);
    void sendLinkEcho(char *message);
    void sendReply(std::string reply, const Fault *fault);
    void endWithoutReply(const char *why);

    Switch &sw_;
    std::string key_;
    std::function<void()> onReboot_;
    State state_ = State::key;
    int length_ = 0;
    int linkReceived_ = 0;
};

}  // namespace swsim

#endif
