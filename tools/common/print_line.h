// The line printer every program installs with kx_Component::initialize: the library's
// reports, and nothing else, reach standard output through it.
#ifndef KX_TOOLS_PRINT_LINE_H
#define KX_TOOLS_PRINT_LINE_H

// Writes the text and a newline on standard output.
void printLine(char *s);

#endif
