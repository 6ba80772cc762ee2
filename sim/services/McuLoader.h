// A switch's microcontroller loader (TCP 4003). After the key string it reads the flag
// (0), the serial port (0 to 63), the size (65536) and the 64 KiB image, loads the image
// into the card microcontroller on that port (its memory and, when the image carries
// one, its firmware version text, both readable through the serial pass-through) and
// answers:
//
//   uc loader: serial port <port>, card <type>
//   erasing
//   programming 65536 bytes
//   card programmed
//
// A port without a card is answered with "uc loader: no card on serial port <port>"; a
// flag other than 0, a port outside 0 to 63 or another size with one line of its own
// ("uc loader: bad size 4096"). What arrived is in the connection's record file.
#ifndef SWSIM_MCULOADER_H
#define SWSIM_MCULOADER_H

#include <memory>

#include "Service.h"

namespace swsim {

std::unique_ptr<Service> makeMcuLoader(ServiceContext &context, Switch &sw);

}  // namespace swsim

#endif
