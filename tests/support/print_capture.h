// Captures what the library prints through its line printer. While a PrintCapture lives,
// the library's printer is one that records each call as one line; the destructor puts
// back the printer that was installed before. Text the library writes to standard output
// directly (printBuffer, "wrote %d, expected %d") does not come through here: capture it
// with testing::internal::CaptureStdout().
#ifndef KXTEST_PRINT_CAPTURE_H
#define KXTEST_PRINT_CAPTURE_H

#include <string>
#include <vector>

#include "kx_Component.h"

namespace kxtest {

class PrintCapture {
public:
    PrintCapture();
    ~PrintCapture();
    PrintCapture(const PrintCapture &) = delete;
    PrintCapture &operator=(const PrintCapture &) = delete;

    // Every text handed to the printer so far, one entry per call, in order.
    const std::vector<std::string> &lines() const;
    void clear();

private:
    kx_PrintLineFunction previous;
};

}  // namespace kxtest

#endif
