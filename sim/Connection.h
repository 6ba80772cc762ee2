// One accepted TCP connection of an emulated service, non-blocking and buffered both
// ways. A service derives from it and reads its protocol out of the input buffer in
// received(); what it sends is queued and written as the socket takes it. Every byte
// received is also written to the connection's record file, when there is one.
//
// Ways to end a connection:
//   close()          at once;
//   halfClose()      once the output is written: shut down the sending side, then drop
//                    whatever arrives until the client closes (so the client reads a
//                    clean end of data, never a reset);
//   discardInput()   keep the connection open, dropping (and recording) whatever
//                    arrives until the client closes.
//
// A byte-count fault (close-after-received=N and the like, see Fault.h) cuts the
// connection at a point of its own, whatever the protocol: once N bytes have arrived the
// protocol is handed no more (close: half-close as above; stall: nothing more is read,
// the connection stays open), or once N bytes have been queued to send nothing more goes
// out (close: half-close; stall: the connection stays open, input is dropped). What was
// queued before the cut is still sent. Each acts the same way on every connection.
#ifndef SWSIM_CONNECTION_H
#define SWSIM_CONNECTION_H

#include <deque>
#include <functional>
#include <memory>
#include <string>

#include "EventLoop.h"
#include "Fault.h"

namespace swsim {

class Connection {
public:
    // label names the connection in event lines ("127.0.0.2 test-port #1"); recordFd is
    // the open record file, or -1. The connection owns both descriptors.
    Connection(EventLoop &loop, int fd, std::string label, int recordFd);
    virtual ~Connection();
    Connection(const Connection &) = delete;
    Connection &operator=(const Connection &) = delete;

    void start();
    // Reads and records what the client has already sent, without waiting, then closes:
    // used when the simulator stops, so the record files hold every byte sent so far.
    void finishNow();
    void close(const char *why);
    bool isClosed() const { return fd_ < 0; }
    const std::string &label() const { return label_; }

    std::function<void(Connection *)> onClosed;  // called once, from close()

    // Arms a byte-count fault on this connection; other faults (and null) are ignored.
    // The received side counts from the connection's first byte, the sent side from the
    // first byte of the answer, which is the first byte sent by every service.
    void cutAt(const Fault *fault);

protected:
    // New bytes are in the input buffer.
    virtual void received() = 0;

    const char *inputData() const { return input_.data() + inputStart_; }
    char *inputData() { return &input_[inputStart_]; }
    size_t inputSize() const { return input_.size() - inputStart_; }
    void consume(size_t count);

    // Queues bytes to send; what the socket takes at once goes straight to it.
    void send(const std::string &bytes);
    void send(const char *bytes, size_t size);
    // Sends a block that stays unchanged, in place: a large reply goes out without a copy.
    void send(std::shared_ptr<const std::string> block);
    void halfClose();
    void discardInput();
    // Small writes leave at once instead of waiting for the client's acknowledgement of
    // what went before (no Nagle): for traffic of messages echoed one by one.
    void sendWithoutDelay();

private:
    // Bytes queued to send: a copy of what send() was given, or a shared block.
    struct OutputPiece {
        std::shared_ptr<const std::string> block;  // null: the bytes are in copy
        std::string copy;
        size_t start = 0;  // bytes before it are sent
        size_t end = 0;    // bytes from it on are never sent (a cut)
        const char *data() const { return (block ? block->data() : copy.data()) + start; }
        size_t size() const { return end - start; }
    };

    void handle(uint32_t events);
    bool readAvailable();
    size_t queueRoom(size_t wanted);
    void queued(size_t taken, size_t pending);
    size_t writeSome(const char *data, size_t size);
    void writePending();
    void updateInterest();
    void record(const char *data, size_t size);
    size_t pendingOutput() const { return pendingOutput_; }
    size_t readLimit(size_t wanted);
    void cutInput();
    void cutOutput();

    // A byte-count fault waiting for its point.
    struct Cut {
        bool armed = false;
        size_t at = 0;
        bool stall = false;
        std::string text;  // the fault as written, for the event line
    };

    EventLoop &loop_;
    int fd_;
    std::string label_;
    int recordFd_;
    std::string input_;
    size_t inputStart_ = 0;
    std::deque<OutputPiece> output_;
    size_t pendingOutput_ = 0;  // bytes of output_ still to send
    bool discarding_ = false;
    bool halfClosePending_ = false;
    uint32_t interest_ = 0;
    Cut inputCut_, outputCut_;
    size_t receivedCount_ = 0;  // bytes taken from the client so far
    size_t queuedCount_ = 0;    // bytes queued to send so far
    bool readingStopped_ = false;  // stall-after-received acted
    bool sendingStopped_ = false;  // close- or stall-after-sent acted
    bool staysOpen_ = false;       // a stall acted: the sending side is never shut
};

}  // namespace swsim

#endif
