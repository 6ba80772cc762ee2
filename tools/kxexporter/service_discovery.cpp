// HTTP service discovery.
#include "service_discovery.h"

#include "web_text.h"

// Builds the /sd answer as text, one object per entry of a single snapshot, so the targets and the
// rollcall time on them belong together.
const char *const serviceDiscoveryContentType = "application/json";

std::string serviceDiscoveryJson(const BookSnapshot &book) {
    const std::vector<SwitchEntry> &switches = book.switches;
    std::string json = "[";
    for (size_t i = 0; i < switches.size(); i++) {
        const SwitchEntry &s = switches[i];
        // The comma comes before each entry but the first, since JSON allows no trailing one.
        json += i == 0 ? "\n" : ",\n";
        json += "  {\"targets\": [" + jsonString(addressText(s.address)) + "], \"labels\": {";
        json += "\"__meta_kx_discovered_at\": " + jsonString(rfc3339(book.rollcall.when));
        if (!s.ethernetAddress.empty())
            json += ", \"__meta_kx_ethernet_address\": " + jsonString(s.ethernetAddress);
        json += "}}";
    }
    return json + (switches.empty() ? "]\n" : "\n]\n");
}
