// A sign of life for discovery: a rollcall listens for late answers until ten seconds pass
// without one, and an operator at a terminal should not take that silence for a hang.
#ifndef KX_TOOLS_DISCOVERY_NOTICE_H
#define KX_TOOLS_DISCOVERY_NOTICE_H

// When standard error is a terminal, says there that a discovery is under way and how
// long it takes; otherwise does nothing, so scripts and logs see no change.
void announceDiscovery();

#endif
