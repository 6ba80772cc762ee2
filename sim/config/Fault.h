// Fault modes a switch's service can be told to show, for testing how clients cope with a
// switch that misbehaves. Every fault is deterministic: it acts the same way on every
// connection (or every request of the given code, or every rollcall query) and never
// depends on timing. Each kind belongs to one or more services.
#ifndef SWSIM_FAULT_H
#define SWSIM_FAULT_H

#include <string>
#include <vector>

namespace swsim {

enum class FaultKind {
    refuse,            // the service is not listened on: connect is refused
    closeAfterKey,     // after the key string: half-close, drain until the client closes
    closeBeforeReply,  // after the whole request: half-close without answering
    closeMidReply,     // the length word and half the reply, then half-close
    wrongLength,       // a length word other than the expected size; that many bytes follow
    extraBytes,        // the correct reply followed by extra bytes
    stall,             // read the request, never answer, keep the connection open
    // Loader services only (see LoaderSession.h):
    closeMidImage,     // close once half the image has arrived
    splitText,         // send the closing text in pieces of N bytes, 100 ms apart
    // Every TCP service, at a point given as a byte count (see Connection.h):
    closeAfterReceived,  // once N bytes of the connection arrived: half-close, drain
    stallAfterReceived,  // once N bytes of the connection arrived: read no more, stay open
    closeAfterSent,      // after N bytes of the answer: half-close, drain
    stallAfterSent,      // after N bytes of the answer: send no more, stay open

    // rollcall (wrongLength above serves it too: an answer of N bytes, default 12)
    silent,         // never answers
    wrongInstance,  // answers with the query's instance + 1
    wrongType,      // answers with type 2 instead of 1
    wrongPort,      // answers from another port of its address, not 4004
    repeat,         // answers N times per query (default 2), acknowledged or not
};

// The most bytes wrong-length=N or extra-bytes=N may ask for.
const int maxFaultBytes = 1 << 20;
// The farthest point close-after-received=N and the like may name: past the largest flash
// image a loader takes.
const int maxFaultPoint = 1 << 28;

struct Fault {
    static const int anyCode = -1;

    FaultKind kind = FaultKind::refuse;
    int argument = -1;   // the N of KIND=N; -1 when not given
    int code = anyCode;  // the request code it is restricted to

    std::string text() const;  // as written in a scenario: "wrong-length=8 2"
    // Whether the fault acts before any request is read, so it cannot be tied to a code.
    bool actsBeforeRequest() const;
    // Whether it cuts a connection at a byte count (close-after-sent=N and the like).
    bool cutsBytes() const;
};

// Whether faults can be set for the service (test-port, rollcall).
bool hasFaults(const std::string &service);

// Parses one fault word of the service ("stall", "wrong-length=8"); false with a message
// otherwise.
bool parseFaultKind(const std::string &service, const std::string &word, Fault *fault,
                    std::string *error);

// The faults of one service of one switch.
class FaultList {
public:
    void add(const Fault &fault) { faults_.push_back(fault); }
    bool empty() const { return faults_.empty(); }
    // The fault for a request of this code: one tied to the code wins over one for any
    // code; null when there is none.
    const Fault *forCode(int code) const;
    // The fault that acts on a connection before any request is read, or null.
    const Fault *beforeRequest() const;
    // The first fault of this kind, or null.
    const Fault *find(FaultKind kind) const;
    const std::vector<Fault> &all() const { return faults_; }

private:
    std::vector<Fault> faults_;
};

}  // namespace swsim

#endif
