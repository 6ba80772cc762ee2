// A switch's flash loader (TCP 4001). After the key string it reads, in order: the flag
// (0: no identity; 1: Ethernet address, IP address and netmask follow; 2: those and the
// extended values), the 6 + 4 + 4 identity bytes, the count (1 to 57) and the 32-bit
// extended values, the 32-bit base and size, and size image bytes. Then it answers:
//
//   flash loader: <size> bytes at <base, 8 hex digits>
//   new identity: ethernet <xx:xx:xx:xx:xx:xx>, ip <a.b.c.d>, netmask <a.b.c.d>   (flag 1, 2)
//   extended values: <count>                                                      (flag 2)
//   erasing flash
//   programming flash
//   flash programmed; restart the switch to run it
//
// A flag other than 0 to 2, a count outside 1 to 57 or a size outside 1 to 64 MiB is
// answered with one line ("flash loader: bad flag 7") and the end of the connection.
// What arrived is in the connection's record file.
#ifndef SWSIM_FLASHLOADER_H
#define SWSIM_FLASHLOADER_H

#include <memory>

#include "Service.h"

namespace swsim {

std::unique_ptr<Service> makeFlashLoader(ServiceContext &context, Switch &sw);

}  // namespace swsim

#endif
