// The /sd answer: Prometheus HTTP service discovery. One target group per switch of the
// latest rollcall, in the order the switches answered, each labelled with the time of that
// rollcall (__meta_kx_discovered_at) and, where known, the switch's Ethernet address
// (__meta_kx_ethernet_address). Before the first rollcall has ended the list is empty.
#ifndef KXEXPORTER_SERVICE_DISCOVERY_H
#define KXEXPORTER_SERVICE_DISCOVERY_H

#include <string>

#include "switch_book.h"

extern const char *const serviceDiscoveryContentType;

std::string serviceDiscoveryJson(const BookSnapshot &book);

#endif
