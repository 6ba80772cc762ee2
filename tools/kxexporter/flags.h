// The command line, in the style of Prometheus exporters: long flags written --name=value
// or --name value. One table gives each flag's parsing, its default and its line of
// --help.
#ifndef KXEXPORTER_FLAGS_H
#define KXEXPORTER_FLAGS_H

#include <string>

#include "settings.h"

// Reads argv into settings, defaults first. False with a message (one line, no newline)
// for an unknown flag, a flag given twice, a value that is missing or wrong, or a word
// that is no flag.
bool parseFlags(int argc, char **argv, Settings *settings, std::string *error);

// The --help text: the usage line and one entry per flag.
std::string helpText();

#endif
