// A list of switch addresses kept in a text file, one dotted quad per line, so that a list
// found once (by rollcall, say) can be saved and used again instead of a new discovery.
// Addresses are ints whose first byte in memory is the first octet of the dotted quad.
#ifndef KX_SWITCHFILE_H
#define KX_SWITCHFILE_H

#include "kx_Component.h"

class kx_SwitchFile : private kx_Component {
public:
    kx_SwitchFile();
    virtual ~kx_SwitchFile();

    // Reads every address line of filename into an array that belongs to this object
    // (valid until the next fromFile or the object's end) and stores it through addresses.
    // Returns the number of addresses, 0 on failure or when the file holds none.
    int fromFile(const char *filename, int **addresses);

    // Replaces filename with the list, one "%d.%d.%d.%d" line per address. The new list
    // is written to a temporary file beside it and renamed over it, so the file always
    // holds either the old list or the whole new one. 1 on success, 0 on failure.
    int toFile(const char *filename, int numAddresses, int *addresses);

private:
    int read(const char *filename, int *addresses, int capacity);
    int write(const char *filename, int numAddresses, int *addresses);

    int *addresses;
    int numAddresses;
};

#endif
