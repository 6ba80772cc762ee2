// The microcontroller loader's fields and what it does with the image.
#include "McuLoader.h"

#include "LoaderService.h"
#include "LoaderSession.h"
#include "Log.h"
#include "kx_defines.h"

namespace swsim {

namespace {

// Takes a fixed 12-byte header of flag, serial port and size, then an image, and loads that image
// into the card on the chosen port. The header is checked in full before any image byte is
// awaited, and port_ carries the port over to load, which finds the card and composes the answer.
const char *const answerPrefix = "uc loader";

const int maxSerialPort = 63;

class McuLoaderSession : public LoaderSession {
public:
    explicit McuLoaderSession(const SessionSetup &s)
        : LoaderSession(s.loop, s.fd, s.label, s.recordFd, s.key, s.faults), sw_(s.sw) {}

protected:
    void keyAccepted() override {
        expect(12, [this](const std::string &b) {
            takeHeader(intField(b, 0), intField(b, 4), intField(b, 8));
        });
    }

private:
    void takeHeader(int flag, int port, int size) {
        if (flag != 0)
            return refuse(answerPrefix, "bad flag " + std::to_string(flag));
        if (port < 0 || port > maxSerialPort)
            return refuse(answerPrefix, "bad serial port " + std::to_string(port));
        // Only the exact memory size passes, so load always receives a full image and the answer
        // can give its byte count as fixed text.
        if (size != (int)Microcontroller::memorySize)
            return refuse(answerPrefix, "bad size " + std::to_string(size));
        port_ = port;
        Log::event("%s serial port %d, size %d", label().c_str(), port, size);
        expectImage((size_t)size, [this](const std::string &image) { load(image); });
    }
    void load(const std::string &image) {
        // The card is looked up once the image is complete, so a client naming an empty port gets
        // its refusal only after sending everything.
        Microcontroller *card = sw_.card(port_);
        if (card == nullptr)
            return refuse(answerPrefix, "no card on serial port " + std::to_string(port_));
        card->load(image);
        Log::event("%s card on serial port %d loaded", label().c_str(), port_);
        answer({"uc loader: serial port " + std::to_string(port_) + ", card " + card->type(),
                "erasing", "programming 65536 bytes", "card programmed"});
    }

    Switch &sw_;
    int port_ = 0;
};

}  // namespace

std::unique_ptr<Service> makeMcuLoader(ServiceContext &context, Switch &sw) {
    return std::unique_ptr<Service>(new LoaderService(
        context, sw, mcuLoaderService, KX_MCU_PORT, kx_mcuKey,
        [](const SessionSetup &s) { return new McuLoaderSession(s); }));
}

}  // namespace swsim
