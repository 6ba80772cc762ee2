// Test entry point: refuses to run anything unless the process sits in a private network
// namespace whose only interface is loopback, so no test can reach a real network.
#include <gtest/gtest.h>
#include <net/if.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

static int onlyLoopback() {
    struct if_nameindex *interfaces = if_nameindex();
    if (interfaces == 0)
        return 0;
    int isolated = 1;
    for (struct if_nameindex *i = interfaces; i->if_index != 0; i++)
        if (strcmp(i->if_name, "lo") != 0)
            isolated = 0;
    if_freenameindex(interfaces);
    return isolated;
}

int main(int argc, char **argv) {
    const char *bed = getenv("KX_NETNS");
    if (bed == 0 || strcmp(bed, "isolated") != 0 || !onlyLoopback()) {
        fprintf(stderr, "%s: refusing to run outside the isolated test bed; "
                        "run it through scripts/netns-run\n", argv[0]);
        return 2;
    }
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
