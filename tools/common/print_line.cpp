// The programs' line printer.
#include "print_line.h"

#include <stdio.h>

void printLine(char *s) { printf("%s\n", s); }
