// The control channel (--control PATH): a Unix-domain stream socket on which tests and
// operators act on the running switches. Each line received is one command of
// Command.h; each is answered with one reply line of CommandRunner.h, in order. Any
// number of clients may be connected; `swsim --tell PATH COMMAND ...` is a client.
#ifndef SWSIM_CONTROLCHANNEL_H
#define SWSIM_CONTROLCHANNEL_H

#include <string>

#include "CommandRunner.h"
#include "ConnectionPool.h"
#include "EventLoop.h"

namespace swsim {

class ControlChannel {
public:
    ControlChannel(EventLoop &loop, ConnectionPool &pool, CommandRunner &runner)
        : loop_(loop), pool_(pool), runner_(runner) {}
    ~ControlChannel();
    ControlChannel(const ControlChannel &) = delete;
    ControlChannel &operator=(const ControlChannel &) = delete;

    // Listens on path; a socket left there by an earlier run is replaced. False with a
    // message otherwise. The socket file is removed again when the channel goes.
    bool open(const std::string &path, std::string *error);

private:
    void acceptAll();

    EventLoop &loop_;
    ConnectionPool &pool_;
    CommandRunner &runner_;
    std::string path_;
    int fd_ = -1;
    int sessions_ = 0;
};

}  // namespace swsim

#endif
