// The test port's protocol on one connection.
#include "TestPortSession.h"

#include <cstddef>
#include <cstring>

#include "Log.h"
#include "TestRequests.h"
#include "kx_defines.h"

namespace swsim {

namespace {

// Speaks the test port's protocol on one connection: a key string, a length word and a request of
// that length, then normally one reply with its own length word. received() drives a state machine
// over the bytes that have arrived, and its steps wait until their item is complete. On a kx
// switch a large enough link-test request starts an echo mode instead. The switch's faults can
// cut, change or withhold what is sent.
std::string lengthWord(size_t length) {
    kx_int word = (int)length;
    return std::string(reinterpret_cast<const char *>(&word), sizeof word);
}

int intAt(const char *data) {
    kx_int value;
    // Copied because the bytes may not be aligned for an int. The value is read in the host's byte
    // order.
    memcpy(&value, data, sizeof value);
    return value;
}

const char extraByte = '\xee';  // what the extra-bytes fault appends

}  // namespace

TestPortSession::TestPortSession(EventLoop &loop, int fd, std::string label, int recordFd,
                                 Switch &sw, std::string key, std::function<void()> onReboot)
    : Connection(loop, fd, std::move(label), recordFd),
      sw_(sw),
      key_(std::move(key)),
      onReboot_(std::move(onReboot)) {
    cutAt(sw_.faults(testPortService).beforeRequest());
}

void TestPortSession::received() {
    bool progress = true;
    // One read may bring key, length and request together, so steps repeat while they make
    // progress. A step may also close the connection, hence the second test.
    while (progress && !isClosed()) {
        switch (state_) {
        case State::key: progress = takeKey(); break;
        case State::length: progress = takeLength(); break;
        case State::request: progress = takeRequest(); break;
        case State::linkTest:
            echoLinkMessages();
            // The echo function has already used up the complete messages; looping again would
            // find nothing to do.
            progress = false;
            break;
        case State::done: progress = false; break;
        }
    }
}

bool TestPortSession::takeKey() {
    if (inputSize() < key_.size())
        return false;
    bool matches = memcmp(inputData(), key_.data(), key_.size()) == 0;
    consume(key_.size());
    if (!matches) {
        endWithoutReply("wrong key string");
        return false;
    }
    // Looked up afresh, since the control channel may have changed the faults after the connection
    // opened.
    const Fault *fault = sw_.faults(testPortService).beforeRequest();
    if (fault != nullptr && fault->kind == FaultKind::closeAfterKey) {
        Log::event("%s fault %s", label().c_str(), fault->text().c_str());
        endWithoutReply("closing after the key string");
        return false;
    }
    state_ = State::length;
    return true;
}

bool TestPortSession::takeLength() {
    if (inputSize() < 4)
        return false;
    length_ = intAt(inputData());
    consume(4);
    // Checked before the length is used as a size_t, where a negative one would turn into a huge
    // number.
    if (length_ < 1 || length_ > KX_TEST_MAX_MESSAGE) {
        endWithoutReply(("bad request length " + std::to_string(length_)).c_str());
        return false;
    }
    state_ = State::request;
    return true;
}

bool TestPortSession::takeRequest() {
    if (inputSize() < (size_t)length_)
        return false;
    std::string request(inputData(), (size_t)length_);
    consume((size_t)length_);
    // Shorter requests are padded with zeros so that reading the 4-byte code stays inside the
    // string. The log line still shows the received length.
    request.resize(std::max(request.size(), (size_t)4), '\0');
    int code = intAt(request.data());
    Log::event("%s request %d %s, %d bytes", label().c_str(), code, testRequestName(code), length_);
    // A link test that is too short, or sent to a jw switch, goes through answer() like other
    // requests.
    if (code == KX_TEST_LINK && sw_.family() == Family::kx && length_ >= KX_LINK_MIN_MTU) {
        startLinkTest(std::move(request));
        // True keeps received() going, so link messages already in the buffer are echoed at once.
        return true;
    }
    answer(request, code);
    return false;
}

void TestPortSession::answer(const std::string &request, int code) {
    TestAnswer answer = answerTestRequest(sw_, request);
    if (!answer.answered) {
        endWithoutReply("unsupported request, closing");
        return;
    }
    // The switch goes down before the reply leaves, so a client that has the reply can
    // count on the port being closed.
    if (answer.reboot)
        onReboot_();
    sendReply(answer.reply, sw_.faults(testPortService).forCode(code));
}

void TestPortSession::sendReply(std::string reply, const Fault *fault) {
    state_ = State::done;
    size_t size = reply.size();
    if (fault == nullptr) {
        Log::event("%s reply %zu bytes", label().c_str(), size);
        // The length word does not count itself: a 100-byte reply puts 104 bytes on the wire.
        send(lengthWord(size) + reply);
        discardInput();
        return;
    }
    if (fault->cutsBytes()) {
        // The cut must be set before the send it is meant to shorten.
        cutAt(fault);
        send(lengthWord(size) + reply);
        discardInput();
        return;
    }
    Log::event("%s fault %s", label().c_str(), fault->text().c_str());
    switch (fault->kind) {
    case FaultKind::closeMidReply:
        // The full length is announced but half the reply follows: for 101 bytes, the word says
        // 101 and 50 are sent.
        send(lengthWord(size) + reply.substr(0, size / 2));
        halfClose();
        break;
    case FaultKind::wrongLength:
        // The body is resized along with the word, so both agree and only the expected size is
        // missed. Without an argument, 100 bytes become 96 and 2 become 6, padded with zeros.
        reply.resize(fault->argument >= 0 ? (size_t)fault->argument
                     : size >= 4          ? size - 4
                                          : size + 4,
                     '\0');
        send(lengthWord(reply.size()) + reply);
        discardInput();
        break;
    case FaultKind::extraBytes:
        // The added bytes, 4 unless the fault gives a number, are left out of the length word.
        send(lengthWord(size) + reply +
             std::string(fault->argument >= 0 ? fault->argument : 4, extraByte));
        discardInput();
        break;
    // Nothing is sent, and the connection is not closed here.
    case FaultKind::stall: discardInput(); break;
    default:  // close-before-reply
        halfClose();
        break;
    }
}

void TestPortSession::endWithoutReply(const char *why) {
    Log::event("%s %s", label().c_str(), why);
    // Ends the loop in received(), so remaining input is not read as another request.
    state_ = State::done;
    halfClose();
}

// ---- Link test ----------------------------------------------------------------------

void TestPortSession::startLinkTest(std::string firstMessage) {
    state_ = State::linkTest;
    sendWithoutDelay();
    Log::event("%s link test, message size %d", label().c_str(), length_);
    // Looked up here and used only here: the control channel may change faults later.
    const Fault *linkFault = sw_.faults(testPortService).forCode(KX_TEST_LINK);
    // Echoes carry no length word of their own, so this fault is treated as none.
    if (linkFault != nullptr && linkFault->kind == FaultKind::wrongLength)
        linkFault = nullptr;
    if (linkFault != nullptr && linkFault->cutsBytes()) {
        cutAt(linkFault);  // the echoes are the answer: cut where it says
        // Cleared so that the normal echo below runs, with the cut already in place.
        linkFault = nullptr;
    }
    if (linkFault == nullptr) {
        sendLinkEcho(&firstMessage[0]);
        return;
    }
    Log::event("%s fault %s", label().c_str(), linkFault->text().c_str());
    switch (linkFault->kind) {
    case FaultKind::closeMidReply:
        linkReceived_++;
        send(firstMessage.substr(0, firstMessage.size() / 2));
        state_ = State::done;
        halfClose();
        break;
    case FaultKind::extraBytes:
        sendLinkEcho(&firstMessage[0]);
        // Follows the first echo only. The state stays linkTest, so later messages are echoed
        // normally.
        send(std::string(linkFault->argument >= 0 ? linkFault->argument : 4, extraByte));
        break;
    case FaultKind::stall:
        state_ = State::done;
        discardInput();
        break;
    default:  // close-before-reply
        state_ = State::done;
        halfClose();
        break;
    }
}

// Counts the message and sends it back with the count in its received field, written
// into the message where it lies.
void TestPortSession::sendLinkEcho(char *message) {
    linkReceived_++;
    kx_int received = linkReceived_;
    memcpy(message + offsetof(kx_test_link_header_t, received), &received, sizeof received);
    send(message, (size_t)length_);
}

void TestPortSession::echoLinkMessages() {
    // Messages have no length word here; each is taken to be as long as the first. State and
    // connection are tested again because sending can end either.
    while (!isClosed() && state_ == State::linkTest && inputSize() >= (size_t)length_) {
        sendLinkEcho(inputData());
        // Consumed after the send, because the echo is built in the input buffer itself.
        consume((size_t)length_);
    }
}

}  // namespace swsim
