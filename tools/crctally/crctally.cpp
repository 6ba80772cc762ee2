// crctally: collects the good-packet and bad-CRC counters of every port of the named jw
// switches and prints them in one table, the port with the most bad CRCs first, after a
// chart that maps crossbar and port numbers onto the connectors of a jw chassis.
#include <stdio.h>
#include <stdlib.h>

#include "kx_TestClient.h"
#include "print_line.h"

struct row_t {
    int _switch;
    int xbar;
    int port;
    unsigned long long good;
    unsigned long long bad;
};

static const char *const portChart[] = {
    "\n\n       JW Clos / Spine Port Number Chart\n",
    "\n",
    "       Clos front (lan ports):\n",
    "\n",
    " xbar  xbar  xbar  xbar  xbar  xbar  xbar  xbar\n",
    "   7     6     5     4     3     2     1     0\n",
    " ----  ----  ----  ----  ----  ----  ----  ----\n",
    "12  8 12  8 12  8 12  8 12  8 12  8 12  8 12  8\n",
    "13  9 13  9 13  9 13  9 13  9 13  9 13  9 13  9\n",
    "14 10 14 10 14 10 14 10 14 10 14 10 14 10 14 10\n",
    "15 11 15 11 15 11 15 11 15 11 15 11 15 11 15 11\n",
    "\n",
    "       Clos back (san ports):\n",
    "\n",
    " xbar  xbar  xbar  xbar  xbar  xbar  xbar  xbar\n",
    "   8     9    10    11    12    13    14    15\n",
    " ----  ----  ----  ----  ----  ----  ----  ----\n",
    "13  9 13  9 13  9 13  9 13  9 13  9 13  9 13  9 \n",
    "12  8 12  8 12  8 12  8 12  8 12  8 12  8 12  8 \n",
    "\n",
    "15 11 15 11 15 11 15 11 15 11 15 11 15 11 15 11 \n",
    "14 10 14 10 14 10 14 10 14 10 14 10 14 10 14 10 \n",
    "\n",
    "       Spine back (san \"A\" link on even xbars):\n",
    "\n",
    "   xbar          xbar          xbar          xbar\n",
    "   0+1           2+3           4+5           6+7\n",
    "   ----          ----          ----          ----\n",
    "14 12 10  8   14 12 10  8   14 12 10  8   14 12 10  8\n",
    "15 13 11  9   15 13 11  9   15 13 11  9   15 13 11  9\n",
    " 7  5  3  1    7  5  3  1    7  5  3  1    7  5  3  1   \n",
    " 6  4  2  0    6  4  2  0    6  4  2  0    6  4  2  0\n",
    "\n",
};


static unsigned long long counterValue(const kx_int64 &c) {
    return ((unsigned long long)(unsigned)c.high.get() << 32) | (unsigned)c.low.get();
}

static int byBad(const void *a, const void *b) {
    unsigned long long x = ((const row_t *)a)->bad, y = ((const row_t *)b)->bad;
    return x < y ? -1 : x > y ? 1 : 0;
}

// Queries one switch and appends a row per port it reports: their number, or -1 when the
// switch cannot be opened or read (the failure lines have no line end, on purpose).
static int collect(kx_TestClient &client, const char *name, int index, row_t *rows) {
    printf("get-port-states for switch %s\n", name);
    fflush(stdout);
    if (!client.open(name)) {
        printf("open failed for switch %s", name);
        return -1;
    }
    kx_int64 good[JW_MAX_PORTS], bad[JW_MAX_PORTS];
    int numPorts = client.jw_getPacketCounters(good, bad);
    if (numPorts == 0) {
        printf("getPacketCounters failed for switch %s", name);
        return -1;
    }
    for (int k = 0; k < numPorts; k++) {
        row_t *r = &rows[k];
        r->_switch = index;
        r->xbar = k / JW_PORTS_PER_XBAR;
        r->port = k % JW_PORTS_PER_XBAR;
        r->good = counterValue(good[k]);
        r->bad = counterValue(bad[k]);
    }
    return numPorts;
}

int main(int argc, char **argv) {
    kx_Component::initialize(printLine);
    kx_TestClient client;
    if (argc < 2) {
        // The word <good | bad> is never read (every argument is a switch name); the usage
        // line keeps it on purpose.
        printf("usage: %s <good | bad> <jw switch names>\n", argv[0]);
        return 1;
    }
    int numSwitches = argc - 1;
    printf("good packet / bad crc counts for %d kx switch%s sorted by bad crcs\n", numSwitches,
           numSwitches == 1 ? "" : "es");
    row_t *rows = (row_t *)malloc((size_t)numSwitches * JW_MAX_PORTS * sizeof(row_t));
    if (rows == 0) {
        printf("malloc failed\n");
        return 1;
    }
    int numRows = 0;
    for (int s = 0; s < numSwitches; s++) {
        int added = collect(client, argv[1 + s], s, rows + numRows);
        if (added < 0) {
            free(rows);
            return 1;
        }
        numRows += added;
    }

    for (const char *text : portChart)
        printf("%s", text);
    qsort(rows, (size_t)numRows, sizeof(row_t), byBad);
    for (int i = numRows - 1; i >= 0; i--)  // each row ends in a blank, on purpose
        printf("%s xbar %d port %d %llu / %llu \n", argv[1 + rows[i]._switch], rows[i].xbar,
               rows[i].port, rows[i].good, rows[i].bad);
    free(rows);
    return 0;
}
