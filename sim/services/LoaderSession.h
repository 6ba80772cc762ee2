// One connection to a loader service of a switch (the flash loader or the microcontroller
// loader): the key string, then the protocol's fields one after the other, each of a
// known size, then the image; the answer is progress text, strings each ended by a NUL,
// and a clean close (the client reads the end of the text, never a reset). A wrong key
// ends the connection unanswered.
//
// Faults of the loader services (FaultList of the service):
//   close-after-key   close at once after the key string (what the client still sends
//                     meets a closed connection)
//   close-mid-image   close once half the image has arrived
//   stall             take everything, send the first string of the text, then neither
//                     send more nor close
//   split-text=N      send the text in pieces of N bytes, 100 ms apart, so a client reads
//                     strings cut in two
#ifndef SWSIM_LOADERSESSION_H
#define SWSIM_LOADERSESSION_H

#include <functional>
#include <string>
#include <vector>

#include "Connection.h"
#include "Fault.h"

namespace swsim {

class LoaderSession : public Connection {
public:
    LoaderSession(EventLoop &loop, int fd, std::string label, int recordFd, std::string key,
                  const FaultList &faults);
    ~LoaderSession() override;

protected:
    using FieldHandler = std::function<void(const std::string &bytes)>;

    // The key string matched: the protocol's first field is expected from here.
    virtual void keyAccepted() = 0;

    // Waits for the next size bytes and hands them to then.
    void expect(size_t size, FieldHandler then);
    // The same for the image, where close-mid-image acts.
    void expectImage(size_t size, FieldHandler then);
    // Sends the strings as the closing text and ends the connection (bent by the faults).
    void answer(const std::vector<std::string> &strings);
    // Answers a field out of range with one line, "<prefix>: <why>".
    void refuse(const char *prefix, const std::string &why);

    static int intField(const std::string &bytes, size_t at = 0);

    void received() override;

private:
    void checkKey(const std::string &bytes);
    void sendPiece();

    EventLoop &loop_;
    std::string key_;
    const FaultList &faults_;
    size_t need_ = 0;
    FieldHandler then_;
    bool waiting_ = false;
    bool image_ = false;
    std::string pending_;  // text still to send in pieces
    size_t pieceSize_ = 0;
    EventLoop::TimerId timer_ = 0;
};

}  // namespace swsim

#endif
