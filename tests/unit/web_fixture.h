// Common ground of the web client tests: a client whose printer is captured, a scratch
// directory for replies read from files, and the words of the last reply.
#ifndef KXTEST_WEB_FIXTURE_H
#define KXTEST_WEB_FIXTURE_H

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "hex.h"
#include "kx_WebClient.h"
#include "kx_defines.h"
#include "print_capture.h"
#include "scoped_env.h"
#include "scripted_peer.h"
#include "temp_dir.h"
#include "test_port.h"

namespace kxtest {

typedef std::vector<std::string> Lines;

class WebClientTest : public testing::Test {
protected:
    static constexpr const char *SERVER = "127.0.0.2";
    PrintCapture printed;  // before the client, so that the client finds a printer
    TempDir dir;
    kx_WebClient web;

    Lines lines() const { return printed.lines(); }

    // Fetches content as if it were a reply, from a file.
    char *fromFile(const std::string &content) {
        std::string path = dir.path("reply");
        EXPECT_TRUE(writeFile(path, content));
        return web.get(path.c_str());
    }

    // The words that token() still hands out.
    Lines words() {
        Lines result;
        for (char *w = web.token(); w != 0; w = web.token())
            result.push_back(w);
        return result;
    }
};

// A peer on the web port that reads a request of requestSize bytes, answers with reply
// and ends its side; it reads on until the client closes, so anything the client sent
// beyond the request shows in received(0).
inline void answerWebRequest(ScriptedPeer &peer, size_t requestSize, const std::string &reply) {
    peer.connection().readBytes(requestSize).write(reply).halfClose().readUntilEof();
}

}  // namespace kxtest

#endif
