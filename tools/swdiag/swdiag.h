// swdiag: the operator's tool for the test port of one named switch or of every switch
// that answers a rollcall. Shared state and helpers of its units.
#ifndef SWDIAG_H
#define SWDIAG_H

#include "kx_TestClient.h"
#include "number.h"

extern kx_TestClient *client;
extern int *switches;
extern int numSwitches;

// What an option returns in place of the index of the word after its arguments when the
// run goes no further.
enum OptionEnd {
    OPTION_FAILED = -1,  // it has printed why (the usage text or "%s failed"): status 1
    RUN_OVER = -2,       // it has finished the run (-notify turning notifications off): status 0
};

// Prints the usage text, after "unknown option %s" when unknown is given; OPTION_FAILED.
int usage(const char *unknown);
// Prints "%s failed" naming the failed step; OPTION_FAILED.
int fail(const char *step);

// The word after option i, or else 0 after the option's own complaint and the usage text.
const char *argumentOf(int argc, char **argv, int i, const char *complaint);

// Reads word strictly as a number in the notation from low to high into *value: 1, or 0
// after the complaint and the usage text.
int numberOf(const char *word, NumberNotation notation, long long low, long long high,
             const char *complaint, long long *value);

// -notify's two mask words, read before anything is sent; returns the index after them.
int checkNotify(int argc, char **argv, int i);
// -notify: registers with the switch or every switch, then prints each notification.
int notify(int argc, char **argv, int i);

// An option runs against client. It receives the whole command line and the index of its
// own word, and returns the index of the word after the arguments it consumed, or an
// OptionEnd.
typedef int (*OptionFunction)(int argc, char **argv, int i);

// One option: the table of these gives both the usage text and the parsing.
struct Option {
    const char *name;
    const char *arguments;  // its words as the usage text shows them; "" for none
    OptionFunction run;
    // Reads the option's own words before the switch is opened, refusing a bad number with
    // the usage text (OPTION_FAILED), and returns the index of the word after them; 0 when
    // it takes none.
    OptionFunction check;
};

// Every option, in the order of the usage text.
extern const Option options[];
extern const int numOptions;

#endif
