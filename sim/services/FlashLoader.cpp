// The flash loader's fields, in the order and sizes the clients send them.
#include "FlashLoader.h"

#include <cstdio>
#include <cstring>

#include "LoaderService.h"
#include "LoaderSession.h"
#include "Log.h"
#include "kx_defines.h"
#include "kx_net.h"

namespace swsim {

namespace {

// Reads the client's upload as a chain of fields, where each handler checks its own field and then
// asks for the next one, so progress is held in whichever handler is waiting. Flag 0 goes straight
// to the base and size, flag 1 goes through the identity first, and flag 2 through the identity
// and the extended values. All three routes meet in expectBase and end in programmed. The values
// the answer needs wait in members until then; the image itself is only counted.
const char *const answerPrefix = "flash loader";

const int maxExtendedValues = 57;
const int maxImageSize = 64 << 20;

// The line for the 14 identity bytes: Ethernet address, IP address, netmask.
std::string identityText(const std::string &bytes) {
    // Copied with memcpy because offsets 6 and 10 in a string's bytes need not be aligned for an
    // int.
    char ethernet[KX_ETHERNET_TEXT_SIZE], ip[KX_ADDRESS_TEXT_SIZE], netmask[KX_ADDRESS_TEXT_SIZE];
    int address, mask;
    memcpy(&address, bytes.data() + 6, sizeof address);
    memcpy(&mask, bytes.data() + 10, sizeof mask);
    return std::string("new identity: ethernet ") + kx_ethernetText(ethernet, bytes.data()) +
           ", ip " + kx_addressText(ip, address) + ", netmask " + kx_addressText(netmask, mask);
}

class FlashLoaderSession : public LoaderSession {
public:
    explicit FlashLoaderSession(const SessionSetup &s)
        : LoaderSession(s.loop, s.fd, s.label, s.recordFd, s.key, s.faults) {}

protected:
    void keyAccepted() override {
        expect(4, [this](const std::string &b) { takeFlag(intField(b)); });
    }

private:
    void takeFlag(int flag) {
        flag_ = flag;
        // Refusing without a further expect ends the chain: no handler is waiting, so later input
        // is not parsed.
        if (flag < 0 || flag > 2)
            return refuse(answerPrefix, "bad flag " + std::to_string(flag));
        if (flag == 0)
            return expectBase();
        expect(14, [this](const std::string &b) {
            identity_ = identityText(b);
            if (flag_ == 1)
                return expectBase();
            expect(4, [this](const std::string &c) { takeCount(intField(c)); });
        });
    }
    void takeCount(int count) {
        if (count < 1 || count > maxExtendedValues)
            return refuse(answerPrefix, "bad extended count " + std::to_string(count));
        count_ = count;
        // The values are read only to step over them, 228 bytes at the maximum count of 57; the
        // answer reports just their number.
        expect(4 * (size_t)count, [this](const std::string &) { expectBase(); });
    }
    void expectBase() {
        expect(8, [this](const std::string &b) {
            base_ = (unsigned)intField(b, 0);
            int size = intField(b, 4);
            // Checked before the cast to size_t, where a negative size would become a huge one.
            if (size < 1 || size > maxImageSize)
                return refuse(answerPrefix, "bad size " + std::to_string(size));
            Log::event("%s flag %d, base %x, size %d", label().c_str(), flag_, base_, size);
            expectImage((size_t)size, [this](const std::string &image) { programmed(image); });
        });
    }
    void programmed(const std::string &image) {
        char head[64];
        // The longest line has an 8-digit size (67108864) and 8 hex digits, 40 characters in all,
        // so it fits in head.
        snprintf(head, sizeof head, "flash loader: %zu bytes at %08x", image.size(), base_);
        std::vector<std::string> text = {head};
        if (flag_ > 0)
            text.push_back(identity_);
        if (flag_ == 2)
            text.push_back("extended values: " + std::to_string(count_));
        text.insert(text.end(), {"erasing flash", "programming flash",
                                 "flash programmed; restart the switch to run it"});
        answer(text);
    }

    int flag_ = 0;
    int count_ = 0;
    unsigned base_ = 0;
    std::string identity_;
};

}  // namespace

std::unique_ptr<Service> makeFlashLoader(ServiceContext &context, Switch &sw) {
    return std::unique_ptr<Service>(new LoaderService(
        context, sw, flashLoaderService, KX_FLASH_PORT, kx_flashKey,
        [](const SessionSetup &s) { return new FlashLoaderSession(s); }));
}

}  // namespace swsim
