// The capturing line printer.
#include "print_capture.h"

namespace kxtest {

// Held outside the class because captureLine is a plain function with no object to reach; all
// PrintCapture objects therefore share this list, and a nested one empties it.
static std::vector<std::string> captured;

static void captureLine(char *line) { captured.push_back(line); }

PrintCapture::PrintCapture() : previous(kx_Component::printLineFunction) {
    captured.clear();
    kx_Component::initialize(captureLine);
}

PrintCapture::~PrintCapture() {
    kx_Component::printLineFunction = previous;
    captured.clear();
}

const std::vector<std::string> &PrintCapture::lines() const { return captured; }

void PrintCapture::clear() { captured.clear(); }

}  // namespace kxtest
