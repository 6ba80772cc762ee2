// An Ethernet address typed on a command line, with colons (0:a0:c9:1:2:3) or with dots
// (00.a0.c9.01.02.03), read by the library's parser.
#ifndef KX_TOOLS_ETHERNET_ARGUMENT_H
#define KX_TOOLS_ETHERNET_ARGUMENT_H

// Stores the six bytes and returns 1, or returns 0 when text is neither form.
int parseEthernetArgument(const char *text, char address[6]);

#endif
