// The library's only channel for messages, and the object validity guard.
#include "kx_Component.h"

#include <stdarg.h>
#include <stdio.h>

#define CREATED_MARKER 0x12345678

kx_PrintLineFunction kx_Component::printLineFunction = 0;

// One pair per thread, so that objects used in separate threads report side by side.
static thread_local char formatBuffer[KX_PRINT_BUFFER_SIZE];
static thread_local char insistBuffer[KX_PRINT_BUFFER_SIZE];

void kx_Component::initialize(kx_PrintLineFunction function) {
    if (function == 0)
        fputs("kx_Component::initialize: programer error. no printLineFunction\n", stdout);
    printLineFunction = function;
}

kx_Component::kx_Component() : destroyed(0), created(CREATED_MARKER) {
    if (printLineFunction == 0)
        fputs("Programmer error.\nkx_Component::initialize() not called.\n", stdout);
}

kx_Component::~kx_Component() {
    validComponent();
    destroyed++;
}

// The guard reads memory that may hold no live object, which is what it reports; the
// sanitizer's check of the dynamic type (vptr) would stop it first, so it is off here.
__attribute__((no_sanitize("vptr"))) int kx_Component::validComponent() const {
    if (created != CREATED_MARKER)
        printInsist("kx_Component::validComponent: programmer error. using uncreated object.");
    if (destroyed != 0)
        printInsist("kx_Component::validComponent: programmer error. using destroyed object.");
    return 1;
}

// vsnprintf never writes past the buffer: a longer message is cut to 1999 characters.
static void printInto(char *buffer, const char *fmt, va_list args) {
    if (fmt == 0 || kx_Component::printLineFunction == 0)
        return;
    vsnprintf(buffer, KX_PRINT_BUFFER_SIZE, fmt, args);
    kx_Component::printLineFunction(buffer);
}

void kx_Component::printFormat(const char *fmt, ...) {
    va_list args;
    va_start(args, fmt);
    printInto(formatBuffer, fmt, args);
    va_end(args);
}

void kx_Component::printInsist(const char *fmt, ...) {
    va_list args;
    va_start(args, fmt);
    printInto(insistBuffer, fmt, args);
    va_end(args);
}
