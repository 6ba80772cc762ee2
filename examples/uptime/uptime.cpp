// uptime: prints the uptime of the switch named on the command line, read through the
// switch's test port with the kx client library.
//
//   uptime <switch>
#include <stdio.h>

#include "kx_TestClient.h"

// The library reports every failure through the printer a program installs. getUptime
// returns 0 both for a switch just started and for a failed request; only a report tells
// the two apart, so the printer counts them.
static int reports;
static void printLine(char *line) {
    reports++;
    fprintf(stderr, "%s\n", line);
}

int main(int argc, char **argv) {
    if (argc != 2) {
        fprintf(stderr, "usage: %s <switch>\n", argv[0]);
        return 2;
    }
    kx_Component::initialize(printLine);  // before any library object is made
    kx_TestClient client;
    if (!client.open(argv[1]))
        return 1;
    int seconds = client.getUptime();
    if (reports != 0)
        return 1;
    printf("%s is up %d second%s\n", argv[1], seconds, seconds == 1 ? "" : "s");
    return 0;
}
