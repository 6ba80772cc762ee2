// CIDR blocks.
#include "address_ranges.h"

#include <arpa/inet.h>

namespace {

// Prefix 0 is handled apart because shifting a 32-bit value by 32 is undefined. Prefix 16 gives
// 0xffff0000, and 32 shifts by nothing and keeps every bit.
uint32_t maskOf(int prefix) { return prefix == 0 ? 0 : ~uint32_t(0) << (32 - prefix); }

// A dotted quad of exactly four decimal fields 0 to 255, no blanks, no leading '+'.
bool parseDottedQuad(const std::string &text, uint32_t *address) {
    struct in_addr parsed;
    if (inet_pton(AF_INET, text.c_str(), &parsed) != 1)
        return false;
    *address = ntohl(parsed.s_addr);
    return true;
}

// The prefix length: 0 to 32, decimal digits only.
bool parsePrefix(const std::string &text, int *prefix) {
    // Limiting the text to one or two digits keeps std::stoi from throwing; a value such as 99
    // gets past this and is refused by the comparison with 32.
    if (text.empty() || text.size() > 2 || text.find_first_not_of("0123456789") != std::string::npos)
        return false;
    *prefix = std::stoi(text);
    return *prefix <= 32;
}

}  // namespace

bool AddressRanges::holds(int address) const {
    if (blocks_.empty())
        return true;
    // The blocks are kept in host byte order, so the address has to be converted before masking.
    uint32_t host = ntohl((uint32_t)address);
    for (const Block &block : blocks_)
        if ((host & maskOf(block.prefix)) == block.network)
            return true;
    return false;
}

// Collects the blocks in a local list and stores it only at the end, so a bad item leaves the
// earlier ranges in force. Empty text or a trailing comma yields an empty item, which is refused.
bool AddressRanges::parse(const std::string &text, std::string *error) {
    std::vector<Block> blocks;
    size_t start = 0;
    for (;;) {
        size_t comma = text.find(',', start);
        std::string item = text.substr(start, comma == std::string::npos ? comma : comma - start);
        size_t slash = item.find('/');
        Block block;
        uint32_t address;
        block.prefix = 32;
        // Without a slash, substr(0, npos) is the whole item and the prefix stays 32, a single
        // address.
        if (!parseDottedQuad(item.substr(0, slash), &address) ||
            (slash != std::string::npos && !parsePrefix(item.substr(slash + 1), &block.prefix))) {
            *error = "bad address block '" + item + "': expected a.b.c.d or a.b.c.d/n";
            return false;
        }
        block.network = address & maskOf(block.prefix);
        blocks.push_back(block);
        if (comma == std::string::npos)
            break;
        start = comma + 1;
    }
    blocks_ = blocks;
    return true;
}

std::string AddressRanges::text() const {
    std::string out;
    for (const Block &block : blocks_) {
        struct in_addr network = {htonl(block.network)};
        char dotted[INET_ADDRSTRLEN];
        inet_ntop(AF_INET, &network, dotted, sizeof dotted);
        out += (out.empty() ? "" : ",") + std::string(dotted) + "/" + std::to_string(block.prefix);
    }
    return out;
}
