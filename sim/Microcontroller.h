// A card microcontroller behind one of a switch's serial ports, as the serial
// pass-through of the test port reaches it. It understands a small command set:
//
//   0  status            result 0; reply: "<type> ok" (the card type, then " ok")
//   1  echo              result txlen; reply: the transmitted bytes
//   2  firmware version  result: length of the text; reply: the firmware version text,
//                        "Type: <type> \nCompiled on:\n<date>\n<time>"
//   other                result -1 (unknown command); reply empty
//
// A port without a card answers every command with result -2 (no device).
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
    static const int statusCommand = 0;
    static const int echoCommand = 1;
    static const int firmwareVersionCommand = 2;
    static const int unknownCommand = -1;
    static const int noDevice = -2;

    explicit Microcontroller(std::string type);

    SerialAnswer execute(int command, const std::string &transmitted) const;
    const std::string &firmwareVersion() const { return firmwareVersion_; }
    const std::string &type() const { return type_; }

private:
    std::string type_;
    std::string firmwareVersion_;
};

}  // namespace swsim

#endif
