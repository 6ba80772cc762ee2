// The protocol frame shared by the two loader services.
#include "LoaderSession.h"

#include <cstring>

#include "Log.h"
#include "kx_defines.h"

namespace swsim {

namespace {

// Cuts the incoming byte stream into fields of known size and sends the closing text. A subclass
// names a size and a handler through expect or expectImage; received runs the handler once that
// many bytes are buffered, and the handler either sets up the next field or answers. The
// constructor queues the key string as the first field, so keyAccepted runs only after a match.
const std::chrono::milliseconds piecePause(100);

}  // namespace

LoaderSession::LoaderSession(EventLoop &loop, int fd, std::string label, int recordFd,
                             std::string key, const FaultList &faults)
    : Connection(loop, fd, std::move(label), recordFd),
      loop_(loop),
      key_(std::move(key)),
      faults_(faults) {
    expect(key_.size(), [this](const std::string &bytes) { checkKey(bytes); });
    for (const Fault &fault : faults_.all())
        cutAt(&fault);
}

// The timer's callback holds this, so it must not outlive the session.
LoaderSession::~LoaderSession() { loop_.cancel(timer_); }

int LoaderSession::intField(const std::string &bytes, size_t at) {
    kx_int value;
    memcpy(&value, bytes.data() + at, sizeof value);
    return value;
}

void LoaderSession::expect(size_t size, FieldHandler then) {
    need_ = size;
    then_ = std::move(then);
    waiting_ = true;
    image_ = false;
}

void LoaderSession::expectImage(size_t size, FieldHandler then) {
    // expect clears image_, so the flag has to be set after this call.
    expect(size, std::move(then));
    image_ = true;
}

void LoaderSession::received() {
    while (waiting_ && !isClosed()) {
        // Tested before the full-size check, so the cut happens even if the whole image is already
        // buffered: a 65536-byte image triggers it from 32768 bytes on.
        if (image_ && faults_.find(FaultKind::closeMidImage) != nullptr &&
            inputSize() >= need_ / 2) {
            close("fault close-mid-image: closed in the middle of the image");
            return;
        }
        if (inputSize() < need_)
            return;
        std::string bytes(inputData(), need_);
        consume(need_);
        waiting_ = false;
        // Moved out before the call, since the handler usually calls expect, which overwrites
        // then_ and would destroy the function while it runs. For the same reason waiting_ is
        // cleared first, so a new expect can set it again.
        FieldHandler then = std::move(then_);
        then(bytes);
    }
}

void LoaderSession::checkKey(const std::string &bytes) {
    if (bytes != key_) {
        Log::event("%s wrong key string", label().c_str());
        halfClose();
        return;
    }
    if (faults_.find(FaultKind::closeAfterKey) != nullptr) {
        close("fault close-after-key: closed after the key string");
        return;
    }
    keyAccepted();
}

void LoaderSession::answer(const std::vector<std::string> &strings) {
    std::string text;
    for (const std::string &s : strings)
        text += s + '\0';
    if (faults_.find(FaultKind::stall) != nullptr && !strings.empty()) {
        Log::event("%s fault stall: first string sent, never closing", label().c_str());
        send(strings[0] + '\0');
        discardInput();
        return;
    }
    const Fault *split = faults_.find(FaultKind::splitText);
    if (split == nullptr || split->argument <= 0) {
        send(text);
        halfClose();
        return;
    }
    pending_ = text;
    pieceSize_ = (size_t)split->argument;
    discardInput();
    sendPiece();
}

void LoaderSession::refuse(const char *prefix, const std::string &why) {
    Log::event("%s %s", label().c_str(), why.c_str());
    answer({std::string(prefix) + ": " + why});
}

// Sends one piece and schedules itself until pending_ is empty: 10 bytes in pieces of 4 leave as
// 4, 4 and 2, and the half close follows the last piece directly.
void LoaderSession::sendPiece() {
    timer_ = 0;
    if (isClosed())
        return;
    send(pending_.substr(0, pieceSize_));
    pending_.erase(0, pieceSize_);
    if (pending_.empty())
        halfClose();
    else
        timer_ = loop_.after(piecePause, [this] { sendPiece(); });
}

}  // namespace swsim
