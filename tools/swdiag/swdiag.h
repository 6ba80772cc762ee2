// swdiag: the operator's tool for the test port of one named switch or of every switch
// that answers a rollcall. Shared state and helpers of its units.
#ifndef SWDIAG_H
#define SWDIAG_H

#include "kx_TestClient.h"
#include "number.h"

extern kx_TestClient *client;
extern int *switches;
extern int numSwitches;

// Print the usage text (after "unknown option %s" when s is given) and exit with status 1.
[[noreturn]] void usage(const char *s);
// Print "%s failed" naming the failed step and exit with status 1.
[[noreturn]] void fail(const char *s);

// The word after option i, or else the option's own complaint and the usage text.
const char *argumentOf(int argc, char **argv, int i, const char *complaint);

// The word read strictly as a number in the notation from low to high, or else the
// complaint and the usage text.
long long numberOf(const char *word, NumberNotation notation, long long low, long long high,
                   const char *complaint);

// -notify's two mask words, read before anything is sent; returns the index after them.
int checkNotify(int argc, char **argv, int i);
// -notify: registers with the switch or every switch, then prints each notification.
int notify(int argc, char **argv, int i);

// An option runs against client. It receives the whole command line and the index of its
// own word, and returns the index of the word after the arguments it consumed.
typedef int (*OptionFunction)(int argc, char **argv, int i);

struct Option {
    const char *name;
    OptionFunction run;
    // Reads the option's own words before the switch is opened, refusing a bad number with
    // the usage text, and returns the index of the word after them; 0 when it takes none.
    OptionFunction check;
};

// Every option, in the order of the usage text.
extern const Option options[];
extern const int numOptions;

#endif
