// A card microcontroller (a 68HC908GP32) behind one of a switch's serial ports, as the
// serial pass-through of the test port and the microcontroller loader reach it. Its 64 KiB
// address space starts erased (0xFF everywhere); the loader replaces it with an image.
// It understands a small command set:
//
//   0  status            result 0; reply: "<type> ok" (the card type, then " ok")
//   1  echo              result txlen; reply: the transmitted bytes
//   2  firmware version  result: length of the text; reply: the firmware version text,
//                        "Type: <type> \nCompiled on:\n<date>\n<time>"; after a loaded
//                        image that carries a version text, that text
//   3  read memory       transmit the address as 2 bytes, high byte first; result: the
//                        number of images loaded so far; reply: the bytes from that
//                        address on, up to 0xFFFF (the caller's rxlen takes what it needs)
//   other                result -1 (unknown command); reply empty
//
// A port without a card answers every command with result -2 (no device); a read-memory
// command without its two address bytes gets result -3.
#ifndef SWSIM_MICROCONTROLLER_H
#define SWSIM_MICROCONTROLLER_H

#include <string>

namespace swsim {

struct SerialAnswer {
    int result;
    std::string reply;  // the device's reply bytes
};

class Microcontroller {
public:
    static constexpr int statusCommand = 0;
    static constexpr int echoCommand = 1;
    static constexpr int firmwareVersionCommand = 2;
    static constexpr int readMemoryCommand = 3;
    static constexpr int unknownCommand = -1;
    static constexpr int noDevice = -2;
    static constexpr int badArguments = -3;
    static constexpr size_t memorySize = 65536;

    explicit Microcontroller(std::string type);

    SerialAnswer execute(int command, const std::string &transmitted) const;
    const std::string &firmwareVersion() const { return firmwareVersion_; }
    const std::string &type() const { return type_; }

    // Programs a whole image of the address space (memorySize bytes; a shorter one is
    // padded with 0xFF). Its version text, if it holds one, becomes the firmware version.
    void load(const std::string &image);
    const std::string &memory() const { return memory_; }
    int loads() const { return loads_; }

private:
    std::string type_;
    std::string firmwareVersion_;
    std::string memory_;
    int loads_ = 0;
};

// The version text an image carries: the NUL-terminated string that holds "Type: ",
// from the marker on, and the three strings after it, joined by newlines; "" if none.
std::string imageVersionText(const std::string &image);

}  // namespace swsim

#endif
