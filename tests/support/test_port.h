// Test-port fixtures shared by the tests: the key string that begins every connection,
// a peer script for one plain request/reply exchange, and the form of an insist report.
#ifndef KXTEST_TEST_PORT_H
#define KXTEST_TEST_PORT_H

#include <string>

#include "scripted_peer.h"

namespace kxtest {

// The 41-byte test-port key string as the switches expect it, sent without a NUL.
inline const std::string TEST_PORT_KEY = "KX test port v1: workstation diagnostics.";

// One test-port connection: read the key and a framed request of requestSize bytes
// (length word included), answer with reply, then read on (the farewell byte) until the
// client closes.
inline void answerRequest(ScriptedPeer &peer, size_t requestSize, const std::string &reply) {
    peer.connection().readBytes(TEST_PORT_KEY.size() + requestSize).write(reply).readUntilEof();
}

// Whether line is an insist report of unit: the unit's name, a colon and a line number,
// nothing else.
inline bool isInsistReport(const std::string &line, const std::string &unit = "kx_TestClient") {
    if (line.compare(0, unit.size() + 1, unit + ":") != 0 || line.size() == unit.size() + 1)
        return false;
    return line.find_first_not_of("0123456789", unit.size() + 1) == std::string::npos;
}

}  // namespace kxtest

#endif
