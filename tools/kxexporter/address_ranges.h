// IPv4 address ranges written as CIDR blocks ("10.1.0.0/16", "127.0.0.2" for one address),
// for --targets.allow.
#ifndef KXEXPORTER_ADDRESS_RANGES_H
#define KXEXPORTER_ADDRESS_RANGES_H

#include <cstdint>
#include <string>
#include <vector>

class AddressRanges {
public:
    // An empty list holds every address.
    bool holdsEverything() const { return blocks_.empty(); }
    // address in network byte order, as the library keeps it.
    bool holds(int address) const;

    // Reads "CIDR[,CIDR...]"; false with a message naming the block that is wrong.
    bool parse(const std::string &text, std::string *error);

    std::string text() const;  // as given, "10.1.0.0/16,127.0.0.2/32"

private:
    struct Block {
        uint32_t network;  // host byte order, masked
        int prefix;        // 0 to 32
    };
    std::vector<Block> blocks_;
};

#endif
