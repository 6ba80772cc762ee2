// The simulated card microcontroller: its memory and its serial command set.
#include "Microcontroller.h"

namespace swsim {

// Emulates the card as a 64 KiB memory string and a version text. execute() answers one command
// from that state without changing it; load() replaces the memory, counts the image and adopts the
// version text that imageVersionText() finds. Memory stays exactly memorySize bytes long, so each
// two-byte address lies inside it.
Microcontroller::Microcontroller(std::string type)
    : type_(std::move(type)),
      firmwareVersion_("Type: " + type_ + " \nCompiled on:\nJul 30 2001\n14:53:36"),
      memory_(memorySize, '\xff') {}

SerialAnswer Microcontroller::execute(int command, const std::string &transmitted) const {
    switch (command) {
    case statusCommand: return SerialAnswer{0, type_ + " ok"};
    case echoCommand: return SerialAnswer{(int)transmitted.size(), transmitted};
    case firmwareVersionCommand:
        return SerialAnswer{(int)firmwareVersion_.size(), firmwareVersion_};
    case readMemoryCommand: {
        if (transmitted.size() < 2)
            return SerialAnswer{badArguments, std::string()};
        // The casts keep bytes from 0x80 up from sign-extending; the bytes 0x12 0x34 give address
        // 0x1234.
        size_t address = (size_t)(unsigned char)transmitted[0] << 8 | (unsigned char)transmitted[1];
        return SerialAnswer{loads_, memory_.substr(address)};
    }
    default: return SerialAnswer{unknownCommand, std::string()};
    }
}

void Microcontroller::load(const std::string &image) {
    memory_ = image.substr(0, memorySize);
    memory_.resize(memorySize, '\xff');
    loads_++;
    std::string version = imageVersionText(memory_);
    if (!version.empty())
        firmwareVersion_ = version;
}

std::string imageVersionText(const std::string &image) {
    static const std::string marker = "Type: ";
    // Walks the image one NUL-terminated string at a time; a last string without a NUL ends at the
    // image's end.
    for (size_t at = 0; at < image.size();) {
        size_t end = image.find('\0', at);
        if (end == std::string::npos)
            end = image.size();
        size_t found = image.substr(at, end - at).find(marker);
        if (found != std::string::npos) {
            std::string text;
            size_t from = at + found;
            // An image that ends early yields fewer than four strings, while an empty string
            // between two NULs counts as one and adds an empty line.
            for (int strings = 0; strings < 4 && from < image.size(); strings++) {
                size_t stop = image.find('\0', from);
                if (stop == std::string::npos)
                    stop = image.size();
                text += (strings > 0 ? "\n" : "") + image.substr(from, stop - from);
                from = stop + 1;
            }
            return text;
        }
        at = end + 1;
    }
    return "";
}

}  // namespace swsim
