// mockstatus: prints, for one jw switch, a status page in the text layout of a kx switch's
// status page: one key and value per line, in blocks per slot and per port. Only the
// per-port CRC counters come from the switch; the slot and port numbering follows from its
// port count, the addresses come from the command line, everything else is fixed text.
#include <stdio.h>

#include "kx_TestClient.h"
#include "print_line.h"

// Turns one set of counters read from a switch into a complete status page on standard output.
// main checks the arguments, fills the two arrays below and stops with status 1 before any of the
// page is written if the switch can't be opened or reports no ports. printSwitch then picks a
// small or a full chassis from the crossbar count and walks the slots in ascending order. It hands
// each printer that shows crossbar ports a crossbar number for the labels and an offset for
// finding that crossbar's counters. The printers share no other state, so the order of the calls
// is the order of the page.
static kx_int64 good[JW_MAX_PORTS];
static kx_int64 bad[JW_MAX_PORTS];


// Writes the strings as they stand: fputs adds no newline and interprets no percent sign, so each
// entry must carry its own line end.
static void printLines(FILE *fp, const char *const *lines, int count) {
    for (int i = 0; i < count; i++)
        fputs(lines[i], fp);
}

// Takes the count from sizeof, so the argument must be a real array in scope. A pointer or an
// array parameter would compile but give a wrong count.
#define PRINT_LINES(fp, lines) printLines(fp, lines, (int)(sizeof lines / sizeof lines[0]))

static void printFiberPort(FILE *fp, int slot, int i) {
    static const char *const rest[] = {
        "overrunsForShortwaveFiberPort 0\n",
        "sanFaultForShortwaveFiberPort 0\n",
        "sanFaultCountForShortwaveFiberPort 0\n",
        "serdesFaultForShortwaveFiberPort 0\n",
        "serdesFaultCountForShortwaveFiberPort 0\n",
        "notInSyncForShortwaveFiberPort 0\n",
        "notInSyncCountForShortwaveFiberPort 0\n",
        "signalLost 0\n",
        "signalLostCount 0\n",
        "selfTestResultForShortwaveFiberPort 0\n",
        "controlForShortwaveFiberPort 0\n",
    };
    // Slots count from 1, so slot 1 labels its ports 8 to 15 and slot 2 labels them 16 to 23. The
    // factor 8 matches the eight ports the callers print per slot, which keeps labels from
    // overlapping.
    fprintf(fp, "ShortwaveFiberPort %d\n", slot * 8 + i);
    fprintf(fp, "portNumber %d\n", i);
    PRINT_LINES(fp, rest);
}

// xbar sets only the printed label, while offset selects the counters. Callers must keep them in
// step, with offset equal to 16 * (xbar - 1). The good and bad parameters hide the file-level
// arrays of the same names.
static void printXbarPort(FILE *fp, int xbar, int i, kx_int64 *good, kx_int64 *bad,
                          int offset) {
    static const char *const tests[] = {
        "portNumber i\n",
        "selfTestResultForXbarPort 0\n",
        "invalidRoutes 0\n",
        "illegalSymbols 0\n",
        "missedBeats 0\n",
        "deadPorts 0\n",
    };
    // Kept apart from the list above because the two measured CRC lines have to come between them.
    static const char *const rest[] = {
        "dataIn 0\n",
        "dataOut 0\n",
        "portDownOnIllegalSymbol 0\n",
        "portDownOnIllegalSymbolCount 0\n",
        "portDownOnMissedBeat 0\n",
        "portDownOnMissedBeatCount 0\n",
        "portDown 0\n",
        "portUpCount 0\n",
        "receiveTimeout 0\n",
        "receiveTimeoutCount 0\n",
        "transmitTimeout 0\n",
        "transmitTimeoutCount 0\n",
        "controlForXbarPort 0\n",
    };
    // Numbering runs on across crossbars from 1: crossbar 1 covers 1 to 16, crossbar 2 covers 17
    // to 32.
    fprintf(fp, "XbarPort %d\n", (xbar - 1) * 16 + 1 + i);
    PRINT_LINES(fp, tests);
    // Just the low half of each 64-bit counter is printed; the high half is ignored.
    fprintf(fp, "goodCrcs %d\n", good[offset + i].low.get());
    fprintf(fp, "badCrcs %d\n", bad[offset + i].low.get());
    PRINT_LINES(fp, rest);
}

// The part every slot block shares: its own head lines, its microcontroller, then its own
// firmware lines, and the reboot and core-dump lines around its monitor cause.
static void printSlotStatus(FILE *fp, const char *const *head, int numHead, int uc,
                            const char *const *firmware, int numFirmware, int monitorCause) {
    printLines(fp, head, numHead);
    fprintf(fp, "Uc %d\n", uc);
    fputs("state 4\n", fp);
    fputs("overTemperatureCount 0\n", fp);
    printLines(fp, firmware, numFirmware);
    fputs("scratchPad 0\n", fp);
    fputs("reboot 0\n", fp);
    fprintf(fp, "monitorCause %d\n", monitorCause);
    fputs("firstCoreDumpID 0\n", fp);
    fputs("lastCoreDumpID 0\n", fp);
}

// Counts both arrays here, where their sizes are still known; inside printSlotStatus they are
// plain pointers.
#define SLOT_STATUS(fp, head, uc, firmware, monitorCause)                            \
    printSlotStatus(fp, head, (int)(sizeof head / sizeof head[0]), uc, firmware, \
                    (int)(sizeof firmware / sizeof firmware[0]), monitorCause)

static const char *const plexaTail[] = {
    "timeoutForPlexa 63\n",
    "selfTestResultForPlexa 0\n",
};

// Prints only the body of a Plexa block. The caller must already have written the "Plexa" heading
// line.
static void printPlexa(FILE *fp, int xbar) {
    // Crossbar 1 gives 1 and 17, crossbar 2 gives 17 and 33, so one block's last number equals the
    // next block's first.
    fprintf(fp, "firstXbarPort %d\n", (xbar - 1) * 16 + 1);
    fprintf(fp, "lastXbarPort %d\n", (xbar - 1) * 16 + 17);  // 16 past the first, on purpose
    PRINT_LINES(fp, plexaTail);
}

// Takes no counters: a spine slot has fiber ports but no crossbar ports, so its block depends on
// the slot number alone.
static void printSpine(FILE *fp, int slot) {
    static const char *const head[] = {
        "serialNumber 68319 KX-TRUNK-6G\n",
        "lostCommunicationCount 0\n",
        "reestablishCommunicationCount 0\n",
        "changeCount 0\n",
        "slotState 57\n",
    };
    static const char *const firmware[] = {
        "resetCount 0\n",
        "firmwareFaultCount 0\n",
        "serialNumber 68319 KX-TRUNK-6G\n",
        "engineeringDateCode 0046 0102\n",
        "firmwareVersion KX Switch Firmware v0.99\n",
        "Type: PX6G Compiled on: Apr 19 2001 15:12:23\n",
        "monitorFirmwareVersion KX Monitor v1.0 Last compiled on: Jan 18 2001 10:04:36\n",
    };
    static const char *const voltages[] = {
        "voltageAForLinecard 232\n",
        "voltageBForLinecard 231\n",
        "shutdownForLinecard 0\n",
    };
    fprintf(fp, "Slot %d (px6g)\n", slot);
    SLOT_STATUS(fp, head, slot, firmware, 0);
    fprintf(fp, "Linecard %d\n", slot);
    PRINT_LINES(fp, voltages);
    for (int i = 0; i < 8; i++)
        printFiberPort(fp, slot, i);
}

static void printLinecard(FILE *fp, int slot, int xbar, kx_int64 *good, kx_int64 *bad,
                          int offset) {
    static const char *const head[] = {
        "serialNumber\n",
        "lostCommunicationCount 0\n",
        "reestablishCommunicationCount 0\n",
        "changeCount 0\n",
        "slotState 300\n",
    };
    // The monitor version fills two output lines here, because its first entry ends in a newline;
    // the other slot kinds keep it on one.
    static const char *const firmware[] = {
        "resetCount 28\n",
        "firmwareFaultCount 0\n",
        "serialNumber\n",
        "engineeringDateCode\n",
        "firmwareVersion KX Switch Firmware v0.95 Type: PX6GV Compiled on: Mar 19 2001 10:41:55\n",
        "monitorFirmwareVersion KX\n",
        "Monitor v1.0 Last compiled on: Jan 18 2001 10:04:36\n",
    };
    static const char *const linecard[] = {
        "Linecard 1\n",
        "voltageAForLinecard 233\n",
        "voltageBForLinecard 233\n",
        "shutdownForLinecard 0\n",
        "Plexa 1\n",
    };
    fprintf(fp, "Slot %d (px6gv)\n", slot);
    // Line cards are the one slot kind that passes a monitor cause of 1; the others pass 0.
    SLOT_STATUS(fp, head, slot, firmware, 1);
    PRINT_LINES(fp, linecard);
    printPlexa(fp, xbar);
    for (int i = 0; i < 16; i++)
        printXbarPort(fp, xbar, i, good, bad, offset);
    for (int i = 0; i < 8; i++)
        printFiberPort(fp, slot, i);
}

static void printBackplane(FILE *fp, int slot, int xbar, int uc, kx_int64 *good,
                           kx_int64 *bad, int offset) {
    static const char *const head[] = {
        "Slot 33 (chassis primary)\n",
        "serialNumber\n",
        "lostCommunicationCount 1\n",
        "reestablishCommunicationCount 1\n",
        "changeCount 0\n",
        "slotState 263\n",
    };
    // The adjacent literals in the firmwareVersion entry join into one string, so they count as
    // one entry and print as one line.
    static const char *const firmware[] = {
        "resetCount 0\n",
        "firmwareFaultCount 0\n",
        "serialNumber\n",
        "engineeringDateCode\n",
        "firmwareVersion KX Switch Firmware v0.95 Type: CHASSIS PRIMARY Compiled on: Mar 19 "
        "2001 14:38:38\n",
        "monitorFirmwareVersion KX Monitor v1.0 Last compiled on: Jan 18 2001 10:04:36\n",
    };
    static const char *const voltages[] = {
        "voltageAForChassisPrimary 229\n",
        "voltageBForChassisPrimary 230\n",
        "shutdownForChassisPrimary 0\n",
        "backplaneStatus 4\n",
    };
    SLOT_STATUS(fp, head, uc, firmware, 0);
    // Backplane slots start at 33, so slots 33 to 40 become backplanes 1 to 8.
    fprintf(fp, "Backplane %d\n", slot - 32);
    fputs("shutdownForBackplane 0\n", fp);
    fprintf(fp, "ChassisPrimary %d\n", slot - 32);
    PRINT_LINES(fp, voltages);
    fprintf(fp, "Plexa %d\n", xbar);
    printPlexa(fp, xbar);
    for (int i = 0; i < 16; i++)
        printXbarPort(fp, xbar, i, good, bad, offset);
}

static void printWideCtl(FILE *fp, const char *ipAddress, const char *ethernetAddress,
                         int numXbars) {
    static const char *const head[] = {
        "Slot 56 (wide ctl)\n",
        "serialNumber\n",
        "lostCommunicationCount 0\n",
        "reestablishCommunicationCount 0\n",
        "changeCount 0\n",
        "slotState 22\n",
    };
    static const char *const firmware[] = {
        "resetCount 0\n",
        "firmwareFaultCount 0\n",
        "serialNumber\n",
        "engineeringDateCode\n",
        "firmwareVersion KX Switch Firmware v0.99 Type: WIDE CTL Compiled on: Jul 30 2001 "
        "14:53:36\n",
        // No blank before "Last", on purpose: the line as the wide ctl writes it.
        "monitorFirmwareVersion KX-M Monitor v1.0Last compiled on: Jan 18 2001 10:04:46\n",
    };
    // Must agree with the chassis choice in printSwitch, or the backplaneType printed below would
    // contradict the slots already listed.
    int single = numXbars == 1;
    // With 24 crossbars this gives 41, one past the last backplane slot, 40; the small chassis
    // uses 3, one past its two slots.
    SLOT_STATUS(fp, head, single ? 3 : numXbars + 17, firmware, 0);
    fprintf(fp, "Linecard %d\n", single ? 3 : 17);
    fputs("WideCtl 1\n", fp);
    fprintf(fp, "backplaneType %d\n", single ? 2 : 16);
    fputs("versionForWideCtl release-0.9.9.6 Oct 16 2001 15:00:28\n", fp);
    fprintf(fp, "ethernetAddress %s\n", ethernetAddress);
    fprintf(fp, "ipAddress %s\n", ipAddress);
}

// A single crossbar makes a two-slot chassis; anything else the full sixteen-slot one.
static void printSwitch(FILE *fp, const char *ipAddress, const char *ethernetAddress,
                        kx_int64 *good, kx_int64 *bad, int numXbars) {
    int backplaneType = numXbars == 1 ? 2 : 16;
    // Half the slots are spines and half line cards: 1 of each in the small chassis, 8 of each in
    // the full one.
    int n = backplaneType / 2;
    for (int s = 1; s <= n; s++)
        printSpine(fp, s);
    // Line cards follow the spines. In the full chassis k = 0 is slot 9, crossbar 1, offset 0, and
    // k = 7 is slot 16, crossbar 8, offset 112.
    for (int k = 0; k < n; k++)
        printLinecard(fp, n + 1 + k, k + 1, good, bad, 16 * k);
    // Backplane crossbars continue after the eight on line cards: k = 0 is crossbar 9 at offset
    // 128, k = 7 is crossbar 16 at offset 240. The last port read is index 255, so the counter
    // arrays must hold at least 256 entries.
    if (backplaneType == 16)
        for (int k = 0; k < 8; k++)
            printBackplane(fp, 33 + k, 9 + k, 17, good, bad, 128 + 16 * k);
    printWideCtl(fp, ipAddress, ethernetAddress, numXbars);
}

int main(int argc, char **argv) {
    kx_Component::initialize(printLine);
    kx_TestClient client;
    if (argc != 3) {
        printf("usage: mockstatus <jw-ip-address> <jw-ethernet address>\n");
        return 1;
    }
    if (!client.open(argv[1]))
        return 1;
    // A return of 0 means failure here, so no page is printed from unfilled arrays.
    int numPorts = client.jw_getPacketCounters(good, bad);
    if (numPorts == 0)
        return 1;
    // Integer division drops a partial crossbar: 16 ports give 1 and the small chassis, 384 give
    // 24 and the full one. Both address arguments are printed exactly as typed.
    printSwitch(stdout, argv[1], argv[2], good, bad, numPorts / 16);
    return 0;
}
